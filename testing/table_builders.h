#pragma once
// Tables written from rows of texts and read back as rows of texts, for the
// tests and the fuzzers to build their inputs and compare their results.

#include "table/cell_table.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vimorel::test {

using TRows = std::vector<std::vector<std::string>>;

// A table holding the given rows (row 0 first), as wide as its widest row.
inline TCellTable TableOf(const TRows &rows) {
    TCellTable table;
    std::size_t cols = 1;
    for (const auto &row : rows)
        cols = std::max(cols, row.size());
    table.SetColCount(static_cast<int>(cols));
    table.SetRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table.SetCells(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    return table;
}

// The cells a row holds in columns 0 .. cols-1, shown or not.
inline std::vector<std::string> RowCells(const TCellTable &table, int row, int cols) {
    std::vector<std::string> cells;
    for (int c = 0; c < cols; ++c)
        cells.emplace_back(table.Cells(c, row));
    return cells;
}

// Every row's cells in columns 0 .. cols-1, shown or not.
inline TRows AllCells(const TCellTable &table, int cols) {
    TRows rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(RowCells(table, r, cols));
    return rows;
}

// Every row's shown cells (columns 0 .. ColCount-1).
inline TRows ShownCells(const TCellTable &table) {
    return AllCells(table, table.ColCount());
}

} // namespace vimorel::test
