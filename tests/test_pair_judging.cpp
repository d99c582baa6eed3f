// The wider search's judging, at its own interface: the candidates of every
// step judged in any order give the same pairs, strongest first, then by
// rows, none with a row without an identifier; judged one strength at a
// time, the same pairs. Texts are Windows-1252.
#include "search/pairs/pair_judging.h"

#include "pair_tables.h"
#include "search/pairs/pair_blockings.h"
#include "search/pairs/pair_edits.h"
#include "search/pairs/pair_swaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

using namespace vimorel;
using namespace vimorel::pairs;

namespace {

// Every field of each pair, to compare lists of pairs.
using TPairFields = std::tuple<TPairStrength, int, int, unsigned, unsigned, bool>;
std::vector<TPairFields> Described(const std::vector<TPair> &pairs) {
    std::vector<TPairFields> out;
    for (const TPair &p : pairs)
        out.emplace_back(p.strength, p.first, p.second, p.reasons, p.evidence, p.inReport);
    return out;
}

} // namespace

TEST(PairJudging, CandidatesInAnyOrderGiveThePairsInOrder) {
    std::mt19937 random(43);
    std::size_t judged = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TCellTable table = test::PairTableOf(test::MixedNames(random, 60));
        // A row without an identifier (blanks alone, as a spreadsheet would trim them).
        const int blank = 1 + static_cast<int>(random() % 60);
        table.SetCells(column::kIdentifier, blank, " \xA0");
        TReadRows rows = ReadRows(table);
        const TBlockingGroups groups = GroupByBlockings(rows.keys, rows.evidence);
        std::vector<TCandidate> candidates;
        FindAgreeingNames(rows.keys, groups, candidates);
        FindSwaps(rows.keys, rows.evidence, candidates);
        FindEdits(table, rows.keys, rows.evidence, kEditedLastName, candidates);
        FindEdits(table, rows.keys, rows.evidence, kEditedFirstName, candidates);

        const std::vector<TPair> pairs = JudgeCandidates(table, rows.keys, rows.evidence, candidates);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const TPair &p = pairs[i];
            EXPECT_TRUE(p.first != blank && p.second != blank) << i;
            EXPECT_LT(p.first, p.second) << i;
            EXPECT_NE(p.reasons, 0u) << i;
            if (i > 0) {
                const TPair &q = pairs[i - 1];
                EXPECT_LT(std::tuple(q.strength, q.first, q.second),
                          std::tuple(p.strength, p.first, p.second))
                    << i;
            }
        }
        std::shuffle(candidates.begin(), candidates.end(), random);
        EXPECT_EQ(Described(JudgeCandidates(table, rows.keys, rows.evidence, candidates)), Described(pairs));
        std::vector<TPair> byStrength;
        for (const TPairStrength strength :
             {TPairStrength::Strong, TPairStrength::Medium, TPairStrength::Weak}) {
            const std::vector<TPair> of =
                JudgeOfStrength(table, rows.keys, rows.evidence, candidates, strength);
            byStrength.insert(byStrength.end(), of.begin(), of.end());
        }
        EXPECT_EQ(Described(byStrength), Described(pairs));
        judged += pairs.size();
    }
    EXPECT_GT(judged, 1000u);
}
