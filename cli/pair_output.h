#pragma once
// What `vimorel-cli pairs` writes: the likely pairs of the wider search
// (search/pairs/pair_search.h), one line per pair, as a spreadsheet-ready CSV in the
// style of `table --format csv` (a UTF-8 byte-order mark, a header line, ";"
// between cells, CR LF) or as JSON lines whose keys are the same headers.
// The decisions of an earlier run leave out the pairs marked "pas un doublon"
// and copy "doublon" into the last column. A pair one of whose rows has no
// identifier is not listed: no decision could be kept on it. None of these functions throws,
// apart from std::bad_alloc and what the sink throws. A long list's lines are
// made in blocks on several threads (parallel_for.h) and handed to the sink
// in order, on the caller's thread; they call known.Decision on their threads.

#include "output_formats.h" // TOutputFormat, TOutputSink

#include "search/pairs/known_pairs.h"
#include "search/pairs/pair_search.h"
#include "table/cell_table.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace vimorel::cli {

// How many pairs of each strength were written (fort, moyen, faible).
using TPairCounts = std::array<std::size_t, 3>;

TPairCounts WritePairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                       TPairStrength weakest, TOutputFormat format, TOutputSink &out);

// "Paires : 2 fort, 5 moyen, 1 faible" (UTF-8), for standard error.
std::string PairCountsText(const TPairCounts &counts);

} // namespace vimorel::cli
