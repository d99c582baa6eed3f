// The wider search's candidates of one edit, at their own interface: the
// names one letter apart whose rows agree on the other name, the pairs that a
// blocking joins left to it, and two large groups of spellings joined only
// where their rows share evidence. Texts are Windows-1252.
#include "search/pairs/pair_edits.h"

#include "pair_tables.h"
#include "search/pairs/pair_blockings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vimorel;
using namespace vimorel::pairs;

namespace {

// FindEdits of both names on the table, as the search runs them (the
// blockings' groups first, which drop the values too common to be evidence).
std::vector<test::TCandidateTuple> Edits(const std::vector<test::TPairRow> &rows) {
    const TCellTable table = test::PairTableOf(rows);
    TReadRows read = ReadRows(table);
    GroupByBlockings(read.keys, read.evidence);
    std::vector<TCandidate> candidates;
    FindEdits(table, read.keys, read.evidence, kEditedLastName, candidates);
    FindEdits(table, read.keys, read.evidence, kEditedFirstName, candidates);
    return test::Sorted(candidates);
}

} // namespace

TEST(PairEdits, NamesOneLetterApartJoinTheirRows) {
    struct TCase {
        const char *name;
        test::TPairRow a, b;
        std::vector<test::TCandidateTuple> expected;
    };
    const std::vector<test::TCandidateTuple> none, last = {{1, 2, TJoin::EditLast, 0}},
                                                   first = {{1, 2, TJoin::EditFirst, 0}};
    const TCase cases[] = {
        {"a letter replaced", {"MARTIN", "Paul"}, {"MARTON", "Paul"}, last},
        {"a letter dropped", {"BERNARD", "Paul"}, {"BERNAD", "Paul"}, last},
        {"two letters swapped", {"GIRAUD", "Paul"}, {"GIRUAD", "Paul"}, last},
        {"case aside", {"Giraud", "PAUL"}, {"GIRUAD", "paul"}, last},
        {"in the first name", {"BERNARD", "Aminata"}, {"BERNARD", "Aminta"}, first},
        {"too short for a typo", {"LIN", "Paul"}, {"LUN", "Paul"}, none},
        {"two letters apart", {"MARTIN", "Paul"}, {"MORTAN", "Paul"}, none},
        {"the other name differs", {"MARTIN", "Paul"}, {"MARTON", "Anne"}, none},
        {"a feminine form", {"MARTIN", "Louis"}, {"MARTIN", "Louise"}, none},
        {"left to the sound keys, which join it", {"MARTIN", "Paul"}, {"MARTINE", "Paul"}, none},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Edits({c.a, c.b}), c.expected);
    }
}

// A rare spelling (at most kRareSpellingRows rows) against another group:
// every pair while they make at most kFullCrossPairs. Two large groups: only
// the pairs that share a strong evidence value, a placeholder held by many
// rows not counting.
TEST(PairEdits, GroupsOfSpellingsJoinedWholeOnlyWhenOneIsRare) {
    std::vector<test::TPairRow> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back({"GAILLARD", "Jean", "", "0000000000"});
    for (int i = 0; i < 12; ++i)
        rows.push_back({"MAILLARD", "Jean", "", "0000000000"});
    rows.push_back({"GAILLARD", "Jean", "", "0611111111"}); // 25
    rows.push_back({"MAILLARD", "Jean", "", "0611111111"}); // 26
    EXPECT_EQ(Edits(rows), (std::vector<test::TCandidateTuple>{{25, 26, TJoin::EditLast, 0}}));

    rows.resize(12); // the GAILLARD rows, then three MAILLARD ones: 36 pairs
    rows.insert(rows.end(), 3, {"MAILLARD", "Jean"});
    std::vector<test::TCandidateTuple> every;
    for (int r = 1; r <= 12; ++r)
        for (int m = 13; m <= 15; ++m)
            every.emplace_back(r, m, TJoin::EditLast, 0);
    EXPECT_EQ(Edits(rows), every);
}
