/*
 * Pins down how TCellTable behaves at its edges, with the column given before the row in each cell
 * call. Two ideas run through the tests: cells past ColCount are hidden but still stored, and an
 * empty cell differs from one holding a space. Faster operations are checked against slower ones
 * that must leave the same cells, such as KeepRows against RemoveRow and FillRowWithSpaces against
 * a round trip through the row's text. The last test fills a table by raw references, which must
 * be written and assigned to rows before they are packed.
 */
#include "table/cell_table.h"
#include "table/table_memory.h"

#include "table_builders.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vimorel;
using vimorel::test::RowCells;
using vimorel::test::TableOf;

namespace {

// `cols` may exceed ColCount, so that hidden cells are compared as well. The ASSERT lines leave
// only this helper when they fail, which keeps the loop off rows that `b` lacks; the calling test
// goes on.
void ExpectSameCells(const TCellTable &a, const TCellTable &b, int cols) {
    ASSERT_EQ(a.RowCount(), b.RowCount());
    ASSERT_EQ(a.ColCount(), b.ColCount());
    for (int r = 0; r < a.RowCount(); ++r)
        EXPECT_EQ(RowCells(a, r, cols), RowCells(b, r, cols)) << "row " << r;
}

} // namespace

TEST(CellTable, NewTableIsOneEmptyCell) {
    TCellTable t;
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.ColCount(), 1);
    EXPECT_EQ(t.Cells(0, 0), "");
    EXPECT_EQ(t.Cells(40, 0), "");
}

TEST(CellTable, ExtentNeverBelowOne) {
    TCellTable t;
    // The last value is the smallest int, written as a subtraction because 2147483648 does not fit
    // in an int.
    for (int value : {0, -1, -2147483647 - 1}) {
        t.SetRowCount(value);
        t.SetColCount(value);
        EXPECT_EQ(t.RowCount(), 1);
        EXPECT_EQ(t.ColCount(), 1);
    }
}

TEST(CellTable, LoweredRowsDoNotComeBack) {
    TCellTable t;
    t.SetColCount(3);
    t.SetRowCount(10);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 3; ++c)
            t.SetCells(c, r, std::string("v").append(std::to_string(r)));
    // Unlike columns, rows cut off lose their texts: rows 4 to 9 held "v4" to "v9" and must read
    // empty once the count is 10 again.
    t.SetRowCount(4);
    t.SetRowCount(10);
    for (int r = 4; r < 10; ++r)
        EXPECT_EQ(RowCells(t, r, 5), std::vector<std::string>(5, "")) << r;
    EXPECT_EQ(t.Cells(2, 3), "v3");
}

TEST(CellTable, CellBeyondColCountIsKeptAndShownWhenWidened) {
    TCellTable t;
    t.SetCells(3, 0, "x");
    EXPECT_EQ(t.ColCount(), 1);
    EXPECT_EQ(t.RowText(0), "\r\n");
    // Widening alone brings the text into view, and RowText gives one line per shown column: three
    // empty ones, then "x".
    t.SetColCount(4);
    EXPECT_EQ(t.Cells(3, 0), "x");
    EXPECT_EQ(t.RowText(0), "\r\n\r\n\r\nx\r\n");
}

TEST(CellTable, RowTextRoundTripFillsEmptyCellsWithSpace) {
    TCellTable t;
    t.SetColCount(3);
    t.SetCells(0, 0, "7");
    t.SetCells(2, 0, "b");
    EXPECT_EQ(t.RowText(0), "7\r\n\r\nb\r\n");
    // The round trip is not neutral: RowText writes an empty cell as an empty line, and SetRowText
    // reads an empty line as a space.
    t.SetRowText(0, t.RowText(0));
    EXPECT_EQ(RowCells(t, 0, 3), (std::vector<std::string>{"7", " ", "b"}));
}

TEST(CellTable, SetRowTextLineBreaks) {
    struct Case {
        const char *name, *text;
        std::vector<std::string> cells;
    };
    // With four columns, an empty line gives " " while a line that never starts leaves "". In
    // "a\n\rb" the LF ends "a" and the CR ends an empty line, so "b" lands in column 2.
    const Case cases[] = {
        {"crlf", "a\r\nb\r\nc", {"a", "b", "c", ""}},
        {"lone cr and lf", "a\rb\nc", {"a", "b", "c", ""}},
        {"lf cr is two breaks", "a\n\rb", {"a", " ", "b", ""}},
        {"empty lines become a space", "\n\r\nx", {" ", " ", "x", ""}},
        {"final crlf starts no line", "a\r\n", {"a", "", "", ""}},
        {"final lone lf starts no line", "a\nb\n", {"a", "b", "", ""}},
        {"lines beyond ColCount dropped", "1\r\n2\r\n3\r\n4\r\n5\r\n6", {"1", "2", "3", "4"}},
        {"empty text", "", {"", "", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCellTable t;
        t.SetColCount(4);
        t.SetCells(6, 0, "hidden");
        t.SetRowText(0, c.text);
        EXPECT_EQ(RowCells(t, 0, 4), c.cells);
        EXPECT_EQ(t.Cells(6, 0), "") << "the row is cleared beyond ColCount too";
    }
}

TEST(CellTable, RemoveRow) {
    TCellTable t = TableOf({{"A"}, {"B"}, {"C"}, {"D"}});
    t.RemoveRow(2);
    EXPECT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.Cells(0, 2), "D");
    TCellTable u = TableOf({{"A"}, {"B"}, {"C"}, {"D"}});
    u.RemoveRow(3);
    EXPECT_EQ(u.RowCount(), 3);
    EXPECT_EQ(u.Cells(0, 2), "C");
}

TEST(CellTable, RemoveRowMovesOnlyShownColumns) {
    TCellTable t = TableOf({{"A"}, {"B"}, {"C"}});
    t.SetCells(2, 1, "hidden B");
    t.SetCells(2, 2, "hidden C");
    t.RemoveRow(1);
    // With one shown column, "C" moves up but column 2 keeps its texts where they were, so row 1
    // now pairs "C" with "hidden B".
    EXPECT_EQ(t.Cells(0, 1), "C");
    EXPECT_EQ(t.Cells(2, 1), "hidden B");
}

// KeepRows must give exactly what one RemoveRow per dropped row gives, hidden
// cells and sort-filled spaces included.
TEST(CellTable, KeepRowsEqualsRepeatedRemoveRow) {
    // The fixed seed gives the same tables on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 rnd(7);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TCellTable t;
        const int rows = 1 + static_cast<int>(rnd() % 12);
        t.SetColCount(1 + static_cast<int>(rnd() % 4));
        t.SetRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            // Six columns are written where at most four are shown, so each table can have hidden
            // cells.
            for (int c = 0; c < 6; ++c)
                if (rnd() % 3 == 0)
                    t.SetCells(c, r, std::to_string(r).append(":").append(std::to_string(c)));
            if (rnd() % 4 == 0)
                t.FillRowWithSpaces(r);
        }
        // Widening after the fills shows a column in which space-filled rows are empty and others
        // may hold a hidden text.
        if (rnd() % 3 == 0)
            t.SetColCount(t.ColCount() + 1);
        std::vector<std::uint8_t> keep(static_cast<std::size_t>(rows));
        keep[0] = 1;
        for (int r = 1; r < rows; ++r)
            keep[static_cast<std::size_t>(r)] = rnd() % 2;
        TCellTable expected = t;
        // From the bottom up, so that the indices in `keep` still match the rows not yet visited.
        for (int r = rows - 1; r >= 1; --r)
            if (!keep[static_cast<std::size_t>(r)])
                expected.RemoveRow(r);
        TCellTable fast = t, wide = t;
        fast.KeepRows(keep);
        wide.KeepRows(keep, wide.ColCount());
        ExpectSameCells(fast, expected, 8);
        ExpectSameCells(wide, expected, 8);
    }
}

TEST(CellTable, FillRowWithSpacesMatchesRowTextRoundTrip) {
    TCellTable t;
    t.SetColCount(5);
    t.SetRowCount(2);
    t.SetCells(1, 1, "a");
    t.SetCells(3, 1, "b");
    t.SetCells(7, 1, "beyond");
    TCellTable viaText = t;
    viaText.SetRowText(1, viaText.RowText(1));
    t.FillRowWithSpaces(1);
    ExpectSameCells(t, viaText, 9);
    // The spaces reach only as far as the width at the time of the fill.
    t.SetColCount(6);
    EXPECT_EQ(t.Cells(5, 1), "") << "columns added later are empty, not spaces";
    t.SetCells(5, 1, "z");
    EXPECT_EQ(RowCells(t, 1, 6), (std::vector<std::string>{" ", "a", " ", "b", " ", "z"}));
}

TEST(CellTable, NumberRows) {
    TCellTable one;
    // Row 0 gets no number, so a table of one row stays as it was.
    NumberRows(one);
    EXPECT_EQ(one.Cells(0, 0), "");
    TCellTable t;
    t.SetRowCount(12);
    t.SetCells(0, 0, "0");
    NumberRows(t);
    EXPECT_EQ(t.Cells(0, 0), "0");
    EXPECT_EQ(t.Cells(0, 1), "1");
    EXPECT_EQ(t.Cells(0, 11), "11");
    // Numbered again and again (the window's load without a file), the
    // numbers share the store's chunks with the other texts.
    t.SetCells(1, 5, "kept");
    // Each round writes 11 numbers, 11000 in all, and the text stored among them must survive.
    for (int round = 0; round < 1000; ++round)
        NumberRows(t);
    EXPECT_EQ(t.Cells(0, 11), "11");
    EXPECT_EQ(t.Cells(1, 5), "kept");
}

TEST(CellTable, CopiesAreIndependentAndClearReleasesAll) {
    TCellTable t;
    t.SetCells(0, 0, "original");
    TCellTable copy = t;
    t.SetCells(0, 0, "changed");
    EXPECT_EQ(copy.Cells(0, 0), "original");
    TCellTable moved = std::move(copy);
    EXPECT_EQ(moved.Cells(0, 0), "original");
    moved.SetColCount(3);
    moved.Clear();
    EXPECT_EQ(moved.RowCount(), 1);
    EXPECT_EQ(moved.ColCount(), 1);
    EXPECT_EQ(moved.Cells(0, 0), "");
}

TEST(CellTable, ManyStoredTextsStayReadable) {
    TCellTable t;
    t.SetRowCount(200000);
    for (int r = 0; r < t.RowCount(); ++r)
        t.SetCells(r % 3, r, std::string("text number ").append(std::to_string(r)));
    // 997 leaves 1 when divided by 3, so the samples take columns 0, 1 and 2 in turn, two of them
    // hidden.
    for (int r = 0; r < t.RowCount(); r += 997)
        EXPECT_EQ(t.Cells(r % 3, r), std::string("text number ").append(std::to_string(r)));
}

// A fill in pieces that leave references unwritten between them: packed, the
// rows read as filled and the table holds only the pieces' references.
TEST(CellTable, PackCellsClosesTheGapsBetweenPieces) {
    TCellTable t;
    t.SetColCount(3);
    const std::size_t first = t.AppendUnwritten(3, 12); // rows 1..3 beside row 0
    const auto text = [&t](std::string_view s) { return t.StoreText(s); };
    // Piece 0: rows 0 and 1 in references 0..3 of 0..5; piece 1: rows 2 and 3 in 6..8 of 6..11.
    t.SetCellAt(first + 0, text("h"));
    t.SetRowCells(0, first + 0, 1);
    // The empty reference holds column 1's place, so "b" stays in column 2. Rows given fewer
    // references than columns read as empty past their last one.
    t.SetCellAt(first + 1, text("a"));
    t.SetCellAt(first + 2, {});
    t.SetCellAt(first + 3, text("b"));
    t.SetRowCells(1, first + 1, 3);
    t.SetCellAt(first + 6, text("c"));
    t.SetRowCells(2, first + 6, 1);
    t.SetCellAt(first + 7, text("d"));
    t.SetCellAt(first + 8, text("e"));
    t.SetRowCells(3, first + 7, 2);
    // Each piece names its rows and its references, both with the end excluded: rows 0 and 1 use
    // references 0 to 3, rows 2 and 3 use 6 to 8, which makes the 7 counted below.
    t.PackCells({{0, 2, first + 0, first + 4}, {2, 4, first + 6, first + 9}});
    EXPECT_EQ(vimorel::test::AllCells(t, 3),
              (vimorel::test::TRows{{"h", "", ""}, {"a", "", "b"}, {"c", "", ""}, {"d", "e", ""}}));
    EXPECT_EQ(TTableMemory::Storage(t).cellBytesUsed, 7 * sizeof(TCellRef));
    // Row 2 has a single reference and no gap left after it, so it must find room for column 1
    // without overwriting the "d" of row 3.
    t.SetCells(1, 2, "f"); // the rows grow as any other
    EXPECT_EQ(t.Cells(1, 2), "f");
    EXPECT_EQ(t.Cells(0, 3), "d");
}
