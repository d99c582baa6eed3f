/*
 * Runs SortRowsByColumn on small hand-made tables and then on random ones, checking row order, the
 * renumbered column 0, the spaces put in empty cells and the fate of hidden cells. The expected
 * results fit one model: a row is sorted as a text made of its key, an "@" and its cells one per
 * line, then rebuilt from what follows the first "@". Ties, stray "@" signs and line breaks inside
 * cells follow from that. The hand-made tests pin a rule or two at a time; the last one compares
 * with SortRowsByColumnLiterally on 300 random tables.
 */
#include "sort/row_sort.h"

#include "literal_steps.h"
#include "table_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace vimorel;
using namespace vimorel::test;
using vimorel::literal::SortRowsByColumnLiterally;

namespace {

// The column's cells in rows 1 .. RowCount-1.
std::vector<std::string> Column(const TCellTable &table, int col) {
    // Row 0 is skipped because the sort leaves it in place, so element 0 is the cell of row 1. A
    // first row alone gives an empty vector.
    std::vector<std::string> cells;
    for (int r = 1; r < table.RowCount(); ++r)
        cells.emplace_back(table.Cells(col, r));
    return cells;
}

// Counted from 0, under the "Nom" heading where it is shown. The hidden-key test uses the same
// index on a table of three columns, where it lies past the last shown one.
constexpr int kLastName = 6;

} // namespace

// Once the names agree apart from case, the row number decides, compared as text: "12" comes
// before "3", so rows 12, 3 and 5 stand in that order. The MARTIN rows run 1, 10, 11, 2, 4 for the
// same reason.
TEST(RowSort, EqualLastNamesFollowTheirRowNumbersAsText) {
    TRows rows = {{"0", "", "Identifiant", "", "", "", "Nom"}};
    for (int r = 1; r <= 12; ++r) {
        const char *name = r == 3 ? "dupont" : r == 5 ? "Dupont" : r == 12 ? "DUPONT" : "MARTIN";
        rows.push_back({"", "", "id" + std::to_string(r), "", "", "", name});
    }
    TCellTable table = TableOf(rows);
    // Column 0 was built empty, so the numbers have to be filled in before the sort for them to
    // break the ties.
    NumberRows(table);
    SortRowsByColumn(table, kLastName);
    EXPECT_EQ(Column(table, 2), (std::vector<std::string>{"id12", "id3", "id5", "id1", "id10", "id11", "id2",
                                                          "id4", "id6", "id7", "id8", "id9"}));
    // The three spellings stand in the order of rows 12, 3 and 5, which shows that case did not
    // order them.
    EXPECT_EQ(Column(table, kLastName),
              (std::vector<std::string>{"DUPONT", "dupont", "Dupont", "MARTIN", "MARTIN", "MARTIN", "MARTIN",
                                        "MARTIN", "MARTIN", "MARTIN", "MARTIN", "MARTIN"}));
}

// The row "3" stops after its third cell, so its last name is empty. It goes ahead even of "007",
// and the digits go ahead of the letters.
TEST(RowSort, EmptyLastNameComesFirst) {
    TCellTable table = TableOf({{"0", "", "", "", "", "", "Nom"},
                                {"1", "", "a", "", "", "", "AARON"},
                                {"2", "", "b", "", "", "", "ZOLA"},
                                {"3", "", "c"},
                                {"4", "", "d", "", "", "", "007"}});
    SortRowsByColumn(table, kLastName);
    EXPECT_EQ(Column(table, 2), (std::vector<std::string>{"c", "d", "a", "b"}));
}

// The numbers 9, 5 and 7 are not kept: the rows get 1, 2 and 3 in their new order. Empty cells of
// data rows come back as one space, while the first row keeps its empty ones.
TEST(RowSort, EmptyCellsHoldASpaceAndRowsAreRenumbered) {
    TCellTable table = TableOf({{"0", "Structure", "", "Code"},
                                {"9", "S", "", "c9", "BERT"},
                                {"5", "", "x", "", "ANNE"},
                                {"7", "S", "y", "c7", "CARL"}});
    SortRowsByColumn(table, 4);
    EXPECT_EQ(ShownCells(table), (TRows{{"0", "Structure", "", "Code", ""},
                                        {"1", " ", "x", " ", "ANNE"},
                                        {"2", "S", " ", "c9", "BERT"},
                                        {"3", "S", "y", "c7", "CARL"}}));
}

// Without a data row nothing is rewritten: the hidden cell survives and the empty heading gets no
// space.
TEST(RowSort, FirstRowAloneIsLeftUnchanged) {
    TCellTable table = TableOf({{"0", "", "Nom"}});
    table.SetCells(5, 0, "hidden");
    SortRowsByColumn(table, 2);
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(AllCells(table, 6), (TRows{{"0", "", "Nom", "", "", "hidden"}}));
}

// One row needs no reordering but is still rebuilt: "5" becomes "1" and the hidden cell at column
// 9 is emptied. Spaces go into the four shown columns only; the cells past them end up truly
// empty.
TEST(RowSort, SingleDataRowGetsItsSpaces) {
    TCellTable table = TableOf({{"0", "", "Nom", ""}, {"5", "", "x", ""}});
    table.SetCells(9, 1, "hidden");
    SortRowsByColumn(table, 2);
    EXPECT_EQ(AllCells(table, 10), (TRows{{"0", "", "Nom", "", "", "", "", "", "", ""},
                                          {"1", " ", "x", " ", "", "", "", "", "", ""}}));
}

// "AAAA" would come before "BOB" if it were compared, so this order shows that row 0 stays out of
// the comparison.
TEST(RowSort, FirstRowStaysOnTop) {
    TCellTable table = TableOf({{"0", "", "AAAA"}, {"1", "b", "ZED"}, {"2", "", "BOB"}});
    SortRowsByColumn(table, 2);
    EXPECT_EQ(ShownCells(table), (TRows{{"0", "", "AAAA"}, {"1", " ", "BOB"}, {"2", "b", "ZED"}}));
}

// The last name comes back whole because it also stands among the row's cells, after the cut; the
// copy in front serves for the ordering.
TEST(RowSort, LastNameWithAtLeavesTheOtherCells) {
    // "DU@PONT@2..." is cut after its first "@": the rest of the key lands in
    // column 0, which the renumbering overwrites.
    TCellTable table = TableOf({{"0", "", "", "", "", "", "Nom"},
                                {"1", "a", "b", "c", "d", "e", "DUPONT"},
                                {"2", "x", "", "y", "", "", "DU@PONT"}});
    SortRowsByColumn(table, kLastName);
    EXPECT_EQ(ShownCells(table), (TRows{{"0", "", "", "", "", "", "Nom"},
                                        {"1", "x", " ", "y", " ", " ", "DU@PONT"},
                                        {"2", "a", "b", "c", "d", "e", "DUPONT"}}));
}

TEST(RowSort, CellWithLineBreakIsWrittenBackThroughTheRowText) {
    TCellTable table = TableOf({{"0", "Nom", "", ""},
                                {"1", "B", "a\r\nb", "z"},
                                {"2", "A"},
                                {"3", "C", "p\nq"},
                                {"4", "D", "r\rs", "t"}});
    SortRowsByColumn(table, 1);
    EXPECT_EQ(ShownCells(table), (TRows{{"0", "Nom", "", ""},
                                        {"1", "A", " ", " "},
                                        {"2", "B", "a", "b"},
                                        {"3", "C", "p", "q"},
                                        {"4", "D", "r", "s"}}));
}

// By lines, the third row's text is "B@x", "y@3", "c1", "c2". After the cut, "x" falls in column 0
// and gives way to the row number, "y@3" and "c1" fill columns 1 and 2, and "c2" lies past the
// last shown column. The hidden keys themselves are gone after the sort.
TEST(RowSort, KeyBeyondTheShownColumnsIsReadFromTheHiddenCell) {
    TCellTable table = TableOf({{"0", "h1", "h2"}, {"1", "z1", "z2"}, {"2", "a1", "a2"}, {"3", "c1", "c2"}});
    table.SetCells(6, 1, "ZED");
    table.SetCells(6, 2, "ADA");
    // The cut after the first "@" falls inside this key, before a line break.
    table.SetCells(6, 3, "B@x\ny");
    SortRowsByColumn(table, kLastName);
    EXPECT_EQ(AllCells(table, 7), (TRows{{"0", "h1", "h2", "", "", "", ""},
                                         {"1", "a1", "a2", "", "", "", ""},
                                         {"2", "y@3", "c1", "", "", "", ""},
                                         {"3", "z1", "z2", "", "", "", ""}}));
}

TEST(RowSort, EntriesEqualApartFromCaseKeepTheirFileOrder) {
    // Both file orders are tried, since a rule that put one case first would still pass one of
    // them. The shared number "7" keeps column 0 from deciding.
    for (const bool lowerFirst : {true, false}) {
        SCOPED_TRACE(lowerFirst ? "lower case first" : "capitals first");
        const std::vector<std::string> lower = {"7", "a", "dupont"}, upper = {"7", "A", "DUPONT"};
        TCellTable table = TableOf(
            {{"0", "", "Nom"}, lowerFirst ? lower : upper, {"7", "b", "ANDRE"}, lowerFirst ? upper : lower});
        SortRowsByColumn(table, 2);
        EXPECT_EQ(Column(table, 1), (lowerFirst ? std::vector<std::string>{"b", "a", "A"}
                                                : std::vector<std::string>{"b", "A", "a"}));
    }
}

TEST(RowSort, AccentCountsLessThanTheRowNumber) {
    // "COTE" alone sorts before "CÔTE", but the entries differ in their row
    // numbers before their accents are looked at.
    for (const bool accentedFirst : {true, false}) {
        SCOPED_TRACE(accentedFirst ? "accented first" : "plain first");
        TCellTable table = TableOf({{"0", "Nom"},
                                    {"1", accentedFirst ? "C\xD4TE" : "COTE"},
                                    {"2", accentedFirst ? "COTE" : "C\xD4TE"}});
        SortRowsByColumn(table, 1);
        EXPECT_EQ(Column(table, 1), (accentedFirst ? std::vector<std::string>{"C\xD4TE", "COTE"}
                                                   : std::vector<std::string>{"COTE", "C\xD4TE"}));
    }
}

// The difference sits after 40 equal letters. A comparison that stopped earlier would fall back on
// the row numbers and put the "Z" row, numbered 1, first.
TEST(RowSort, LongKeysWithTheSameStartAreComparedWhole) {
    const std::string stem(40, 'M');
    TCellTable table = TableOf({{"0", "Nom"}, {"1", stem + "Z"}, {"2", stem + "-A"}, {"3", stem + "A"}});
    SortRowsByColumn(table, 1);
    // The hyphen counts only after the row numbers, which differ first.
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{stem + "-A", stem + "A", stem + "Z"}));
}

TEST(RowSort, MatchesTheLiteralAlgorithm) {
    const std::string stem(36, 'R');
    const std::vector<std::string> names = {"",
                                            "dupont",
                                            "Dupont",
                                            "DUPONT",
                                            "cote",
                                            "c\xF4te",
                                            "cot\xE9",
                                            "C\xD4T\xC9",
                                            "MARTIN",
                                            "MARTIN-DUPONT",
                                            "MARTINDUPONT",
                                            "N'DIAYE",
                                            "NDIAYE",
                                            "LE BON",
                                            "LEBLANC",
                                            "l\xB7o",
                                            "lo",
                                            "@",
                                            "a@b",
                                            "12",
                                            "3",
                                            " ",
                                            "\x9Cuvre",
                                            "oeuvre",
                                            stem + "A",
                                            stem + "a",
                                            stem + "\xC0",
                                            stem + "B",
                                            "A\r\nB",
                                            "x@y\nz"};
    const std::vector<std::string> others = {"",  "",     "1", "2", "10",   "a",
                                             "A", "\xE9", "-", "@", "x\ry", "p\nq"};
    // A fixed seed gives the same tables on each run, so a failing round can be repeated.
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        const int cols = 1 + static_cast<int>(random() % 8);
        const int rows = 1 + static_cast<int>(random() % 60);
        // The key column runs from 0 to cols + 1, so it may be the row number column or one of two
        // hidden columns.
        const int keyColumn = static_cast<int>(random() % static_cast<unsigned>(cols + 2));
        TCellTable table;
        table.SetColCount(cols);
        table.SetRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols + 2; ++c) {
                // Cells beyond ColCount are written now and then, as hidden cells.
                if (c >= cols && random() % 3 != 0)
                    continue;
                const auto &pool = c == keyColumn ? names : others;
                table.SetCells(c, r, pool[random() % pool.size()]);
            }
        }
        // Tables left unnumbered keep random values in column 0, where repeats let the comparison
        // go on to later cells.
        if (random() % 2 == 0)
            NumberRows(table);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << rows << " rows, " << cols
                                        << " columns, key column " << keyColumn);
        // Copied before either sort runs, so that both start from the same cells.
        TCellTable expected = table;
        SortRowsByColumnLiterally(expected, keyColumn);
        SortRowsByColumn(table, keyColumn);
        ASSERT_EQ(table.RowCount(), expected.RowCount());
        ASSERT_EQ(table.ColCount(), expected.ColCount());
        // The filling stops at column cols + 1; reading cols + 3 columns takes in one more, where
        // a rebuilt row could spill over.
        ASSERT_EQ(AllCells(table, cols + 3), AllCells(expected, cols + 3));
    }
}
