// The wider search built with a sixth kind of evidence, one row more in
// pair_kinds.h (sixth_evidence_kind.inc), nothing else: its values are read,
// kept, dropped when too common, compared, fetched, worded and make a pair
// « fort », as the other kinds'. Texts are Windows-1252: \xE8 is è, \xEA ê,
// \xE9 é.
#include "search/pairs/pair_search.h"

#include "export_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace vimorel;

namespace {

constexpr int kSixthColumn = 7;
constexpr unsigned kSixthBit = 1u << 5;
static_assert(kEvidenceKinds[kPairEvidenceCount - 1].bit == kSixthBit, "the test's row is not the last");

struct TRow {
    std::string last, first, sixth;
};

TCellTable TableOf(const std::vector<TRow> &rows) {
    TCellTable t;
    t.SetColCount(column::kPupilIdentifier + 1);
    t.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        t.SetCells(0, r, std::to_string(r));
        t.SetCells(column::kIdentifier, r, "id" + std::to_string(r));
        t.SetCells(column::kLastName, r, rows[i].last);
        t.SetCells(column::kFirstName, r, rows[i].first);
        t.SetCells(kSixthColumn, r, rows[i].sixth);
    }
    return t;
}

std::vector<std::string> Found(const std::vector<TRow> &rows) {
    std::vector<std::string> found;
    for (const TPair &p : FindLikelyDuplicates(TableOf(rows)))
        found.push_back(std::to_string(p.first) + "-" + std::to_string(p.second) + " " +
                        std::string(StrengthText(p.strength)) + " [" + EvidenceText(p.evidence) + "]");
    return found;
}

} // namespace

TEST(SixthEvidence, IsWordedAfterTheOthers) {
    EXPECT_TRUE(EvidenceText(kAllPairEvidence).ends_with(", sixi\xE8me")) << EvidenceText(kAllPairEvidence);
    EXPECT_EQ(EvidenceText(kSixthBit), "sixi\xE8me");
    EXPECT_NE(kStrongEvidence & kSixthBit, 0u);
}

TEST(SixthEvidence, JoinsAndLiftsPairsAsTheOtherKinds) {
    struct TCase {
        const char *name;
        std::vector<TRow> rows;
        std::vector<std::string> expected;
    };
    // Rows of names two letters apart that sound apart (AMART, BMBRT, ...): they pair with none.
    constexpr std::string_view kLetters = "ABDEFGHIJKLMNOPRSTUVWX";
    static_assert(kLetters.size() > kCommonValueRows);
    std::vector<TRow> common;
    for (std::size_t i = 0; i <= kCommonValueRows; ++i)
        common.push_back({std::string{kLetters[i], 'M', kLetters[i], 'R', 'T'}, "Jean", "commun"});
    common.push_back({"MARTIN", "Paul", "commun"});
    common.push_back({"MARTIN", "Paul", "commun"});
    const TCase cases[] = {
        {"shared, case aside: fort",
         {{"MARTIN", "Jean", "Abc"}, {"MARTIN", "Jean", "aBC"}},
         {"1-2 fort [sixi\xE8me]"}},
        {"another value: moyen", {{"MARTIN", "Jean", "abc"}, {"MARTIN", "Jean", "abd"}}, {"1-2 moyen []"}},
        {"lifts an edit",
         {{"BERNARD", "Aminata", "x1"}, {"BERNARD", "Aminta", "X1"}},
         {"1-2 fort [sixi\xE8me]"}},
        {"a value too common says nothing", common, {"22-23 moyen []"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Found(c.rows), c.expected);
    }
}
