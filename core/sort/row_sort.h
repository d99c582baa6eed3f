#pragma once
// Sort of the data rows by one column, in the French Windows word-sort order.

#include "table/cell_table.h"

namespace vimorel {

// Orders rows 1 .. RowCount-1 by the entry "key cell" + "@" + row text,
// compared whole, case-insensitively, in a stable sort; every empty shown cell
// of a data row then holds " " and the rows are renumbered. Row 0 stays.
void SortRowsByColumn(TCellTable &table, int keyColumn);

// Errors: what the collation throws (collation.h: std::runtime_error when it
// cannot be set up, std::length_error for an entry of 2 GiB or more) and
// std::bad_alloc. Until the order is known the table is left as it was; a
// failure after that (for want of memory only) leaves it valid, partly sorted.
// Threads: a large table's sort keys, merge sort and rows are worked on
// several threads (parallel_for.h); the order is the same for every thread
// count (ties are broken by row, so the merge has one result).

} // namespace vimorel
