#pragma once
// The memory a cell table keeps its rows and cell references in, for the
// speed helpers that work on it directly: fetching rows ahead of a loop that
// reads them all over the table, and faulting in the pages a bulk load is
// about to fill (table_fill_ahead.h). Nothing here changes a table.

#include "table/cell_table.h"

#include "support/prefetch.h"

#include <cstddef> // byte counts
#include <cstdint>

namespace vimorel {

class TTableMemory {
public:
    // Where the cell references and the rows are kept, as far as reserved, and
    // how much of each is in use. The blocks move when they outgrow what was
    // reserved (TCellTable::Reserve).
    struct TStorage {
        const void *cells = nullptr;
        std::size_t cellBytes = 0, cellBytesUsed = 0;
        const void *rows = nullptr;
        std::size_t rowBytes = 0, rowBytesUsed = 0;
    };
    static TStorage Storage(const TCellTable &table) {
        const auto &pool = table.pool_;
        const auto &rows = table.rows_;
        return {
            pool.data(), pool.capacity() * sizeof(TCellRef),         pool.size() * sizeof(TCellRef),
            rows.data(), rows.capacity() * sizeof(TCellTable::TRow), rows.size() * sizeof(TCellTable::TRow)};
    }

    // Starts fetching the cell references of the row (in [0, RowCount)), for a
    // loop that reads rows all over the table and can say some rows ahead
    // which it will read.
    static void PrefetchRow(const TCellTable &table, int row) {
        const TCellTable::TRow &r = table.rows_[static_cast<std::size_t>(row)];
        for (std::uint32_t c = 0; c < r.count; c += TCellTable::kRefsPerCacheLine)
            Prefetch(table.pool_.data() + r.start + c);
    }

    // Errors: none; a row outside [0, RowCount) is a programming error.
};

} // namespace vimorel
