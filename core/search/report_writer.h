#pragma once
// The last step of the duplicate search: the pairs that the key links give,
// written out in report order, three lines a pair, to a TReportLines.

#include "search/duplicate_search.h"
#include "search/key_links.h"
#include "table/cell_table.h"

#include <cstddef>

namespace vimorel {

// Rows in row order; each row with later rows in its chain gives its pairs
// with them, in their order: the report that comparing each row with every
// following row of its run would give. `links` must be those of `table`.
// When the rows that pair are many enough for several threads and their
// lines take at most `madeFirstBytes` in the table, the lines are all made
// first, on those threads, and the pairs then copy them; otherwise they are
// made chain by chain as the report reaches them, with what is kept bounded.
// Both give the same lines.
inline constexpr std::size_t kLinesMadeFirstBytes = std::size_t{64} << 20;
void WriteReport(const TCellTable &table, const TKeyLinks &links, TReportLines &lines,
                 std::size_t madeFirstBytes = kLinesMadeFirstBytes);

// Errors: std::bad_alloc, and whatever `lines` throws; the lines handed over
// until then stay handed over.
//
// Threads: `lines` is called on the caller's thread, apart from Prepare,
// which the lines made first call on several threads at once; made chain by
// chain, the rows' lines of a large table are copied ahead on another
// thread (chain_lines.h).

} // namespace vimorel
