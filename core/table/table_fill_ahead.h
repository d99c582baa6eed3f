#pragma once
// Page faults taken ahead of a pass that fills a cell table top down (the
// load's import, the search's name table): TPageFaultAhead over the cells and
// rows the table has reserved.

#include "table/cell_table.h"
#include "table/table_memory.h"

#include "support/large_memory.h"

namespace vimorel {

// Construct it once the table has reserved its room (TCellTable::Reserve),
// and call Filled() now and then, after whole rows. It stops once a row
// wider than the reservation has moved the blocks, and on destruction.
class TTableFillAhead {
public:
    explicit TTableFillAhead(const TCellTable &table)
        : table_(table), start_(TTableMemory::Storage(table)),
          ahead_({{{start_.cells, start_.cellBytes}, {start_.rows, start_.rowBytes}}}) {}

    void Filled() {
        const TTableMemory::TStorage now = TTableMemory::Storage(table_);
        if (now.cells != start_.cells || now.rows != start_.rows) {
            ahead_.Stop();
            return;
        }
        ahead_.Filled(0, now.cellBytesUsed);
        ahead_.Filled(1, now.rowBytesUsed);
    }

    // Errors: none (as TPageFaultAhead: without a thread, nothing is faulted ahead).
    //
    // Threads: as TPageFaultAhead, a thread of its own faults the pages in;
    // it writes no byte of the table. The table must outlive this helper.

private:
    const TCellTable &table_;
    const TTableMemory::TStorage start_;
    TPageFaultAhead ahead_;
};

} // namespace vimorel
