#pragma once
// What `vimorel-cli pairs` writes: the likely pairs of the wider search
// (search/pairs/pair_search.h), one line per pair, as a spreadsheet-ready CSV in the
// style of `table --format csv` (a UTF-8 byte-order mark, a header line, ";"
// between cells, CR LF) or as JSON lines whose keys are the same headers.
// The decisions of an earlier run leave out the pairs marked "pas un doublon"
// and copy "doublon" into the last column. None of these functions throws,
// apart from std::bad_alloc and what the sink throws. A long list's lines are
// made in blocks on several threads (parallel_for.h) and handed to the sink
// in order, on the caller's thread.

#include "command_line.h"  // TTableFormat, TWeakestStrength
#include "output_formats.h" // TOutputSink

#include "search/pairs/known_pairs.h"
#include "search/pairs/pair_search.h"
#include "table/cell_table.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vimorel::cli {

// How many pairs of each strength were written (fort, moyen, faible).
using TPairCounts = std::array<std::size_t, 3>;

TPairCounts WritePairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                       TWeakestStrength weakest, TTableFormat format, TOutputSink &out);

// The same lines written as the search hands the pairs over
// (FindLikelyDuplicates with a sink): the CSV header goes out with the first
// pairs or, for none, at Finish, so that a search that fails writes nothing.
class TPairLines final : public TPairSink {
public:
    TPairLines(const TCellTable &table, const TKnownPairs &known, TWeakestStrength weakest, TTableFormat format,
               TOutputSink &out);
    ~TPairLines() override;
    void Append(std::span<const TPair> pairs) override;
    // The header when no pair came; the counts of what was written.
    TPairCounts Finish();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// "Paires : 2 fort, 5 moyen, 1 faible" (UTF-8), for standard error.
std::string PairCountsText(const TPairCounts &counts);

} // namespace vimorel::cli
