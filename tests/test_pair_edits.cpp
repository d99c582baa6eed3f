// The wider search's candidates of one edit, at their own interface: the
// names one letter apart whose rows agree on the other name, the pairs that a
// blocking joins left to it, two large groups of spellings joined only
// where their rows share evidence, and a small table's candidates kept
// whatever other rows the table holds. Texts are Windows-1252.
#include "search/pairs/pair_edits.h"

#include "pair_tables.h"
#include "search/pairs/pair_blockings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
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

namespace {

// A made-up name of its own for each number (letters from the number), far
// from the names of the tests: rows under it pair with none of theirs.
std::string OtherName(int n) {
    std::string name = "QX";
    for (int i = 0; i < 4; ++i, n /= 26)
        name += static_cast<char>('A' + n % 26);
    return name;
}

// The candidates of `table` found again in `table` with `added` rows put
// among its rows: placed[k] is where row k goes. Returns those of the small
// table that the larger one lacks, in the small table's rows.
std::vector<test::TCandidateTuple> LostAmong(const std::vector<test::TPairRow> &table,
                                             const std::vector<test::TPairRow> &added, std::mt19937 &random) {
    // Each row of the larger table: the small table's row number, or 0.
    std::vector<int> from(added.size(), 0);
    from.insert(from.end(), table.size(), 0);
    for (std::size_t k = 0; k < table.size(); ++k)
        from[added.size() + k] = static_cast<int>(k) + 1;
    std::shuffle(from.begin(), from.end(), random);
    std::vector<test::TPairRow> rows;
    std::size_t next = 0;
    for (const int r : from)
        rows.push_back(r == 0 ? added[next++] : table[r - 1]);
    std::vector<test::TCandidateTuple> found;
    for (auto [a, b, join, blocking] : Edits(rows))
        if (from[a - 1] != 0 && from[b - 1] != 0)
            found.emplace_back(std::min(from[a - 1], from[b - 1]), std::max(from[a - 1], from[b - 1]), join,
                               blocking);
    std::sort(found.begin(), found.end());
    std::vector<test::TCandidateTuple> lost;
    const std::vector<test::TCandidateTuple> alone = Edits(table);
    std::set_difference(alone.begin(), alone.end(), found.begin(), found.end(), std::back_inserter(lost));
    return lost;
}

struct TSpellings {
    const char *one, *other; // one letter apart
    bool first;              // first names, else last names
};
constexpr TSpellings kSpellings[] = {
    {"Suzanne", "Suwanne", true},    {"Aminata", "Aminta", true},       {"Mathilde", "Mathidle", true},
    {"GONZALEZ", "GONWALEZ", false}, {"GUILLAUME", "GUILLAUMR", false}, {"BERNARD", "BERNAD", false},
    {"FONTAINE", "FONTANE", false},  {"Corentin", "Corentim", true},
};

// Rows of the same spellings under other names, as a common name and a
// recurring slip stand in a large export (81 and 4 of « Suzanne » and
// « Suwanne » under other last names), and rows of other names.
std::vector<test::TPairRow> UnrelatedRows(const std::vector<const TSpellings *> &used, std::mt19937 &random) {
    std::vector<test::TPairRow> rows;
    int name = 0;
    const auto under = [&](const TSpellings &s, const char *spelling) {
        const std::string other = OtherName(name++);
        return s.first ? test::TPairRow{other, spelling} : test::TPairRow{spelling, other};
    };
    for (const TSpellings *s : used) {
        for (int i = 0; i < 81; ++i)
            rows.push_back(under(*s, s->one));
        for (int i = 0; i < 4; ++i)
            rows.push_back(under(*s, s->other));
    }
    for (int i = 0; i < 150; ++i)
        rows.push_back({OtherName(name++), OtherName(name++)});
    std::shuffle(rows.begin(), rows.end(), random);
    return rows;
}

} // namespace

// The reviewer's case: « BODIAN Suzanne » and « BODIAN Suwanne », one row each,
// pair alone and still beside 81 « Suzanne » and 4 « Suwanne » under other
// last names; and the same with the edit in the last name.
TEST(PairEdits, TwoRowsPairWhateverTheirSpellingsHoldElsewhere) {
    struct TCase {
        const char *name;
        std::vector<test::TPairRow> rows;
        TJoin join;
    };
    const TCase cases[] = {
        {"first names", {{"BODIAN", "Suzanne"}, {"BODIAN", "Suwanne"}}, TJoin::EditFirst},
        {"last names", {{"GONZALEZ", "Maria"}, {"GONWALEZ", "Maria"}}, TJoin::EditLast},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::TPairRow> rows = c.rows;
        const bool first = c.join == TJoin::EditFirst;
        for (int i = 0; i < 85; ++i) {
            const std::string other = OtherName(i);
            const std::string &spelling =
                (i < 81 ? c.rows[0] : c.rows[1]).*(first ? &test::TPairRow::first : &test::TPairRow::last);
            rows.push_back(first ? test::TPairRow{other, spelling} : test::TPairRow{spelling, other});
        }
        const std::vector<test::TCandidateTuple> found = Edits(rows);
        EXPECT_EQ(std::count(found.begin(), found.end(), test::TCandidateTuple{1, 2, c.join, 0}), 1);
    }
}

// Property: the candidates of a small table of names one letter apart (a
// spelling on one to three rows under one other name, against one to
// three) are all found again once unrelated rows are put before, between
// and after its rows: the bound counts only the rows that can pair.
TEST(PairEdits, SmallTablesCandidatesDoNotHangOnTheOtherRows) {
    const char *others[] = {"BODIAN", "Maria", "PETIT", "Claire", "LEROY", "Yannick"};
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<const TSpellings *> used;
        for (const TSpellings &s : kSpellings)
            if (random() % 2 == 0)
                used.push_back(&s);
        if (used.empty())
            used.push_back(&kSpellings[seed % std::size(kSpellings)]);
        std::vector<test::TPairRow> table;
        for (const TSpellings *s : used) {
            const char *other = others[random() % std::size(others)];
            for (const char *spelling : {s->one, s->other})
                for (unsigned n = 1 + random() % 3; n > 0; --n)
                    table.push_back(s->first ? test::TPairRow{other, spelling}
                                             : test::TPairRow{spelling, other});
        }
        std::shuffle(table.begin(), table.end(), random);
        ASSERT_FALSE(Edits(table).empty());
        EXPECT_EQ(LostAmong(table, UnrelatedRows(used, random), random),
                  std::vector<test::TCandidateTuple>{});
    }
}
