#pragma once
// The decisions file as written: what `vimorel-cli pairs` writes and what the
// window saves, the likely pairs of the wider search
// (search/pairs/pair_search.h), one line per pair, as a spreadsheet-ready CSV
// in the style of `table --format csv` (a UTF-8 byte-order mark, a header
// line, ";" between cells, CR LF) or as JSON lines whose keys are the same
// headers (the formats' rows, record_formats.h). The columns are a pair's
// line (PairLineCells) with « groupe » after « force »: the rows joined by
// the listed pairs form groups, numbered in the order of the list. With
// decisions (--known, or the window's), the list holds every one of them:
// the pairs found now with their current cells and decision, and the
// decisions whose pair is no longer found as they were read; the order rule
// and the groups are written once, in pair_listing.h. The strength keeps the
// pairs without a decision of that tier and the stronger ones; a decided pair
// is listed whatever its strength (the search must then go down to
// « faible »). The file is read back by known_pairs.h.
//
// None of these functions throws, apart from std::bad_alloc and what the sink
// throws. A long list's lines are made in blocks on several threads
// (parallel_for.h) and handed to the sink in order, on the caller's thread;
// the decisions are looked up on several threads (TKnownPairs::Find).

#include "decisions/known_pairs.h"
#include "decisions/pair_listing.h"
#include "decisions/record_formats.h" // TOutputFormat, TOutputSink
#include "search/pairs/pair_search.h"
#include "table/cell_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vimorel {

// How many pairs found now of each strength were written (fort, moyen, faible).
using TPairCounts = std::array<std::size_t, 3>;

// The header of the group column.
inline constexpr std::string_view kGroupHeader = "groupe";

// The whole list, as `vimorel-cli pairs` writes it: with TOutputFormat::Csv
// and TPairStrength::Weak, the bytes of a decisions file wherever it is saved.
TPairCounts WritePairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                       TPairStrength weakest, TOutputFormat format, TOutputSink &out);

// The same list written as the search hands the pairs over
// (FindLikelyDuplicates with a sink). The pairs are held until the search
// ends, then written as WritePairs writes them, up to a bound (2^18
// pairs, or as many as the table has rows); past it, they only join their
// rows into groups, and the search must hand them over once more
// (WantsThemAgain), to be written as they come: the memory then does not
// grow with the pairs, only the time, twice the search's. Nothing is written
// before the first pair is: a search that fails writes nothing.
class TPairLines final : public TPairSink {
public:
    // `heldPairs`: the bound; 0 for the one above.
    TPairLines(const TCellTable &table, const TKnownPairs &known, TPairStrength weakest, TOutputFormat format,
               TOutputSink &out, std::size_t heldPairs = 0);
    ~TPairLines() override;
    void Append(std::span<const TPair> pairs) override;
    // After a search: whether the same search must hand its pairs over again.
    bool WantsThemAgain();
    // Writes what is left (the pairs held, or those marked « pas un doublon »
    // and the decisions whose pair is gone); the counts of what was written.
    TPairCounts Finish();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

} // namespace vimorel
