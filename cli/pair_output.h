#pragma once
// What `vimorel-cli pairs` writes, and the decisions file the window saves
// (the same bytes): the likely pairs of the wider search
// (search/pairs/pair_search.h), one line per pair, as a spreadsheet-ready CSV
// in the style of `table --format csv` (a UTF-8 byte-order mark, a header
// line, ";" between cells, CR LF) or as JSON lines whose keys are the same
// headers. The columns are a pair's line (PairLineCells) with « groupe »
// after « force »: the rows joined by the listed pairs form groups, numbered
// in the order of the list. With decisions (--known), the list holds every
// one of them: the pairs found now with their current cells and decision,
// and the decisions whose pair is no longer found as they were read; the
// order rule is stated once, in pair_output.cpp (TListing). The strength
// keeps the pairs without a decision of that tier and the stronger ones; a
// decided pair is listed whatever its strength. A pair one of whose rows has
// no identifier is not listed: no decision could be kept on it.
//
// None of these functions throws, apart from std::bad_alloc and what the sink
// throws. A long list's lines are made in blocks on several threads
// (parallel_for.h) and handed to the sink in order, on the caller's thread;
// the decisions are looked up on several threads (TKnownPairs::Find).

#include "output_formats.h" // TOutputFormat, TOutputSink

#include "search/pairs/known_pairs.h"
#include "search/pairs/pair_search.h"
#include "table/cell_table.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace vimorel::cli {

// How many pairs found now of each strength were written (fort, moyen, faible).
using TPairCounts = std::array<std::size_t, 3>;

// The header of the group column.
inline constexpr std::string_view kGroupHeader = "groupe";

TPairCounts WritePairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                       TPairStrength weakest, TOutputFormat format, TOutputSink &out);

// "Paires : 2 fort, 5 moyen, 1 faible" (UTF-8), for standard error.
std::string PairCountsText(const TPairCounts &counts);

} // namespace vimorel::cli
