#pragma once
// The last step of the duplicate search: the pairs that the key links give,
// written out in report order, three lines a pair, to a TReportLines.

#include "search/report/key_links.h"
#include "search/report/report_lines.h"
#include "table/cell_table.h"

#include <cstddef>

namespace vimorel {

// Rows in row order; each row with later rows in its chain gives its pairs
// with them, in their order: the report that comparing each row with every
// following row of its run would give. `links` must be those of `table`.
// A report of more than one block of `pairsPerBlock` pairs is made on
// several threads, a block per thread, and handed over with AppendPairs a
// round of blocks at a time; otherwise (and on one thread) its lines are
// made chain by chain as the report reaches them. Both give the same lines,
// with what is kept bounded.
inline constexpr std::size_t kPairsPerBlock = 4096;
void WriteReport(const TCellTable &table, const TKeyLinks &links, TReportLines &lines,
                 std::size_t pairsPerBlock = kPairsPerBlock);

// Errors: std::bad_alloc, and whatever `lines` throws; the lines handed over
// until then stay handed over.
//
// Threads: `lines` is called on the caller's thread, apart from Prepare,
// which the blocks of pairs call on several threads at once; made chain by
// chain, the rows' lines of a large table are copied ahead on another
// thread (chain_lines.h).

} // namespace vimorel
