#pragma once
// The last step of the duplicate search: the pairs that the key links give,
// written out in report order, three lines a pair, to a TReportLines.

#include "search/duplicate_search.h"
#include "search/key_links.h"
#include "table/cell_table.h"

namespace vimorel {

// Rows in row order; each row with later rows in its chain gives its pairs
// with them, in their order: the report that comparing each row with every
// following row of its run would give. `links` must be those of `table`.
void WriteReport(const TCellTable &table, const TKeyLinks &links, TReportLines &lines);

// Errors: std::bad_alloc, and whatever `lines` throws; the lines handed over
// until then stay handed over.
//
// Threads: `lines` is called on the caller's thread only; for a large table
// the rows' lines are copied ahead on another (chain_lines.h).

} // namespace vimorel
