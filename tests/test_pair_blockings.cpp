// The blockings of the wider search, at their own interface: every pair of
// rows whose keys agree in a blocking is the candidate of the first one it
// agrees in, once, and the values too common to be evidence are dropped
// beside the groups. Texts are Windows-1252.
#include "search/pairs/pair_blockings.h"

#include "pair_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

using namespace vimorel;
using namespace vimorel::pairs;

namespace {

int EvidenceKindOf(unsigned bit) {
    for (int kind = 0; kind < kPairEvidenceCount; ++kind)
        if (kEvidenceKinds[kind].bit == bit)
            return kind;
    return -1;
}

} // namespace

// The candidates checked against every pair of rows, the blockings taken
// literally: the first one whose two keys agree joins it, unless its keys are
// empty there (only the coarse keys pair empty names, as the window does).
TEST(PairBlockings, EachAgreeingPairIsTheFirstAgreeingBlockingsCandidateOnce) {
    std::mt19937 random(31);
    std::array<std::size_t, kBlockingCount> joined{};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const TCellTable table = test::PairTableOf(test::MixedNames(random, 50));
        TReadRows rows = ReadRows(table);
        const TBlockingGroups groups = GroupByBlockings(rows.keys, rows.evidence);
        std::vector<TCandidate> candidates;
        FindAgreeingNames(rows.keys, groups, candidates);

        std::vector<test::TCandidateTuple> expected;
        for (int a = 1; a < table.RowCount(); ++a)
            for (int b = a + 1; b < table.RowCount(); ++b) {
                const TPairKeys ka = rows.keys.Keys(a), kb = rows.keys.Keys(b);
                std::size_t c = 0;
                while (c < kBlockingCount && !AgreeIn(kBlockings[c], ka, kb))
                    ++c;
                if (c < kBlockingCount && (c == 0 || (ka.last[kBlockings[c].last] != kEmptyKey &&
                                                      ka.first[kBlockings[c].first] != kEmptyKey)))
                    expected.emplace_back(a, b, TJoin::Agree, static_cast<int>(c));
            }
        EXPECT_EQ(test::Sorted(candidates), expected);
        // In the order of the blockings; their groups' pairs bound them.
        for (std::size_t i = 1; i < candidates.size(); ++i)
            EXPECT_LE(candidates[i - 1].blocking, candidates[i].blocking) << i;
        EXPECT_GE(groups.Pairs(), candidates.size());
        for (const TCandidate &c : candidates)
            ++joined[c.blocking];
    }
    for (std::size_t c = 0; c < kBlockingCount; ++c)
        EXPECT_GT(joined[c], 0u) << "no pair of blocking " << c; // the names pair, in every blocking
}

// A value that more than kCommonValueRows rows hold (a placeholder
// telephone) is no evidence once the rows are grouped; one that exactly
// that many hold still is.
TEST(PairBlockings, ValuesOfTooManyRowsDroppedBesideTheGroups) {
    std::vector<test::TPairRow> rows;
    for (std::size_t i = 0; i <= kCommonValueRows; ++i)
        rows.push_back({"MARTIN", "Jean", "", "0600000000"});
    for (std::size_t i = 0; i < kCommonValueRows; ++i)
        rows.push_back({"DUPONT", "Anne", "c@x.org"});
    rows.push_back({"ROUX", "Paul", "", "0611111111"});
    rows.push_back({"ROUX", "Paul", "", "0611111111"});
    const TCellTable table = test::PairTableOf(rows);
    TReadRows read = ReadRows(table);
    GroupByBlockings(read.keys, read.evidence);
    const int telephone = EvidenceKindOf(kEvidenceTelephone), email = EvidenceKindOf(kEvidenceEmail);
    for (int r = 1; r < table.RowCount(); ++r) {
        SCOPED_TRACE(r);
        const bool placeholder = r <= static_cast<int>(kCommonValueRows) + 1;
        const bool mailed = !placeholder && r <= static_cast<int>(2 * kCommonValueRows) + 1;
        EXPECT_EQ(read.evidence.At(telephone, r) != 0, !placeholder && !mailed);
        EXPECT_EQ(read.evidence.At(email, r) != 0, mailed);
    }
}
