#include "decisions/decisions_file.h"

#include "decisions/pair_listing.h"
#include "support/parallel_for.h"
#include "support/parallel_parts.h"
#include "support/prefetch.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace vimorel {

namespace {

// ---- The columns of the list ----------------------------------------------------------
// A pair's line (PairLineCells) with its group after its strength.
constexpr std::size_t kGroupColumn = 1;
constexpr std::size_t kListColumnCount = kPairColumnCount + 1;
using TListCells = std::array<std::string_view, kListColumnCount>;

const std::array<std::string, kListColumnCount> &ListColumnHeaders() {
    static const std::array<std::string, kListColumnCount> headers = [] {
        std::array<std::string, kListColumnCount> h;
        const auto &pair = PairColumnHeaders();
        h[0] = pair[0];
        h[kGroupColumn] = kGroupHeader;
        std::copy(pair.begin() + 1, pair.end(), h.begin() + kGroupColumn + 1);
        return h;
    }();
    return headers;
}

// The list's cells from a pair line's cells (or a decision's), and the group.
template <typename TCellOf> TListCells ListCells(TCellOf cellOf, std::string_view group) {
    TListCells cells;
    cells[0] = cellOf(0);
    cells[kGroupColumn] = group;
    for (std::size_t c = 1; c < kPairColumnCount; ++c)
        cells[c + 1] = cellOf(c);
    return cells;
}

// The list's records in this format, their parts made once for every format.
const TRecordWriter &ListRecords(TOutputFormat format) {
    static const std::vector<TRecordWriter> writers = [] {
        std::vector<TRecordWriter> w;
        for (const TOutputFormatEntry &entry : OutputFormats())
            w.emplace_back(entry.format, ListColumnHeaders());
        return w;
    }();
    return writers[static_cast<std::size_t>(format)];
}

// ---- The lines -----------------------------------------------------------------------
// The lines of the listed pairs order[begin, end), and how many of each strength.
struct TBlock {
    TLineBytes bytes;
    TPairCounts counts{};
    TPairLineScratch scratch; // kept from round to round: the words of the sets met
};

void MakeBlock(const TCellTable &table, std::span<const TPair> pairs, const TListing &listing,
               const std::vector<std::uint32_t> &groups, std::size_t begin, std::size_t end,
               const TRecordWriter &records, TBlock &block) {
    block.bytes.Clear();
    block.counts = {};
    // The pairs' rows lie all over the table: their cell references are
    // fetched kRowsAhead lines ahead, their cells read (and their texts
    // fetched) kCellsAhead lines ahead, kept here until their line is made.
    constexpr std::size_t kRowsAhead = 16, kCellsAhead = 8;
    std::array<TPairLineCells, kCellsAhead> ahead;
    const auto pairAt = [&](std::size_t k) -> const TPair & { return pairs[listing.order[k]]; };
    const auto readCells = [&](std::size_t k) {
        const TDecision decided =
            listing.decisions.empty() ? TDecision::None : listing.decisions[listing.order[k]];
        const std::string_view decision = decided == TDecision::Duplicate      ? kDecisionDuplicate
                                          : decided == TDecision::NotDuplicate ? kDecisionNotDuplicate
                                                                               : std::string_view{};
        auto &cells = ahead[k % kCellsAhead];
        PairLineCellsInto(table, pairAt(k), decision, block.scratch, cells);
        // A row's texts mostly lie side by side: each cache line once.
        std::uintptr_t fetched = 0;
        for (std::size_t c = 4; c < kPairDecisionColumn; ++c) {
            const auto line = reinterpret_cast<std::uintptr_t>(cells[c].data()) >> 6;
            if (line != fetched)
                Prefetch(cells[c].data());
            fetched = line;
        }
    };
    for (std::size_t k = begin; k < std::min(end, begin + kRowsAhead); ++k)
        FetchPairRows(table, pairAt(k));
    for (std::size_t k = begin; k < std::min(end, begin + kCellsAhead); ++k)
        readCells(k);
    char group[16];
    for (std::size_t k = begin; k < end; ++k) {
        if (k + kRowsAhead < end)
            FetchPairRows(table, pairAt(k + kRowsAhead));
        const auto &cells = ahead[k % kCellsAhead];
        const char *const groupEnd = std::to_chars(group, group + sizeof group, groups[k]).ptr;
        const TListCells line = ListCells([&cells](std::size_t c) { return cells[c]; },
                                          std::string_view(group, groupEnd - group));
        records.Append(line, block.bytes);
        ++block.counts[static_cast<std::size_t>(pairAt(k).strength)];
        if (k + kCellsAhead < end)
            readCells(k + kCellsAhead);
    }
}

// A long list is made in rounds: the threads make kPairLinesPerBlock lines
// each, in kBlocksPerWriter blocks taken as each thread is free, while this
// thread hands the blocks of the round before to the sink, in order, and
// then makes blocks too. A size of its own, for lines of this list: not the
// report's kPairsPerBlock (report_writer.h).
constexpr std::size_t kPairLinesPerBlock = 2048;
constexpr std::size_t kBlocksPerWriter = 4;
constexpr std::size_t kLineBytes = 1024; // what most lines take, in either format

std::size_t WriterCount(std::size_t pairCount) {
    return pairCount < 16 * kPairLinesPerBlock ? 1 : static_cast<std::size_t>(std::max(1, ThreadCount()));
}

// The listed pairs' lines, each with its group, in blocks made on several threads.
TPairCounts WriteListedPairs(const TCellTable &table, std::span<const TPair> pairs, const TListing &listing,
                             const std::vector<std::uint32_t> &groups, TOutputFormat format,
                             TOutputSink &out) {
    const std::size_t listed = listing.order.size();
    const std::size_t writers = WriterCount(listed);
    const TRecordWriter &records = ListRecords(format);
    // Smaller blocks than a thread's share of the round, so that a slow thread holds the others back less.
    const std::size_t blockCount = writers > 1 ? writers * kBlocksPerWriter : 1;
    const std::size_t blockLines = writers > 1 ? kPairLinesPerBlock / kBlocksPerWriter : kPairLinesPerBlock;
    // Two rounds' blocks on several threads: those being made, those going out.
    std::vector<TBlock> making(blockCount), made(writers > 1 ? blockCount : 0);
    // Taken here, from memory the load has given back, not by each thread anew.
    if (writers > 1)
        for (std::vector<TBlock> *round : {&making, &made})
            for (TBlock &block : *round)
                block.bytes.Room(blockLines * kLineBytes);
    TPairCounts counts{};
    bool madeWaits = false; // whether `made` holds a round not yet handed over
    const auto handOver = [&](const std::vector<TBlock> &blocks) {
        for (const TBlock &block : blocks) {
            out.Append(block.bytes.View());
            for (std::size_t s = 0; s < counts.size(); ++s)
                counts[s] += block.counts[s];
        }
    };
    for (std::size_t round = 0; round < listed; round += blockCount * blockLines) {
        const auto makeBlock = [&](std::size_t b) {
            const std::size_t begin = std::min(listed, round + b * blockLines);
            const std::size_t end = std::min(listed, begin + blockLines);
            MakeBlock(table, pairs, listing, groups, begin, end, records, making[b]);
        };
        if (writers == 1) {
            makeBlock(0);
            handOver(making);
            continue;
        }
        // Slice 0 is this thread's: the round before goes out as this one is made.
        RunSlices(blockCount + 1, blockCount + 1, [&](const TSlice &slice) {
            if (slice.index > 0)
                makeBlock(slice.index - 1);
            else if (madeWaits)
                handOver(made);
        });
        std::swap(making, made);
        madeWaits = true;
    }
    if (madeWaits)
        handOver(made);
    return counts;
}

void WriteHeader(TOutputFormat format, TOutputSink &out) {
    out.Append(OutputFormat(format).listStart);
    if (OutputFormat(format).namesLine) {
        const auto &headers = ListColumnHeaders();
        TListCells names;
        std::copy(headers.begin(), headers.end(), names.begin());
        TLineBytes header;
        ListRecords(format).Append(names, header);
        out.Append(header.View());
    }
}

// The decisions whose pair is no longer found, at the end, as they were read
// (no group: their rows are not in this list).
void WriteCarriedDecisions(const TKnownPairs &known, const std::vector<std::uint8_t> &found,
                           TOutputFormat format, TOutputSink &out) {
    const TRecordWriter &records = ListRecords(format);
    TLineBytes bytes;
    const auto decisions = known.Decisions();
    for (std::size_t d = 0; d < decisions.size(); ++d) {
        if (found[d])
            continue;
        const TKnownDecision &decision = decisions[d];
        bytes.Clear();
        records.Append(ListCells([&decision](std::size_t c) { return decision.Cell(c); }, {}), bytes);
        out.Append(bytes.View());
    }
}

} // namespace

TPairCounts WritePairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                       TPairStrength weakest, TOutputFormat format, TOutputSink &out) {
    WriteHeader(format, out);
    const TListing listing = ListPairs(table, pairs, known, weakest);
    const TPairCounts counts = WriteListedPairs(
        table, pairs, listing, PairGroups(table.RowCount(), pairs, listing.order), format, out);
    if (known.Size() > 0)
        WriteCarriedDecisions(known, listing.found, format, out);
    return counts;
}

// ---- The list as the search hands it over ---------------------------------------------
struct TPairLines::TState {
    TState(const TCellTable &table, const TKnownPairs &known, TPairStrength weakest, TOutputFormat format,
           TOutputSink &out, std::size_t heldPairs)
        : table(table), known(known), weakest(weakest), format(format), out(out),
          bound(heldPairs > 0 ? heldPairs
                              : std::max(std::size_t{1} << 18,
                                         static_cast<std::size_t>(std::max(table.RowCount(), 0)))) {}

    enum class TPhase { Holding, Joining, Writing };

    // The decision on a pair, and its place among the decisions (-1: none).
    std::pair<TDecision, std::int64_t> DecisionOf(const TPair &pair) const {
        if (known.Size() == 0)
            return {TDecision::None, -1};
        const auto place = known.Find(ShownCell(table, column::kIdentifier, pair.first),
                                      ShownCell(table, column::kIdentifier, pair.second));
        if (!place)
            return {TDecision::None, -1};
        return {known.Decisions()[*place].Decision(), static_cast<std::int64_t>(*place)};
    }
    // Joins the rows of the pairs the list holds (the joins do not depend on the order).
    void JoinListed(std::span<const TPair> pairs) {
        for (const TPair &pair : pairs)
            if (ListPartOf(pair.strength, DecisionOf(pair).first, weakest) != TListPart::Unlisted)
                groups->Join(pair);
    }
    // One listed pair's line.
    void WriteLine(const TPair &pair, TDecision decided) {
        const std::uint32_t n = groups->NumberOn(pair);
        char group[16];
        const char *const groupEnd = std::to_chars(group, group + sizeof group, n).ptr;
        const std::string_view decision = decided == TDecision::Duplicate      ? kDecisionDuplicate
                                          : decided == TDecision::NotDuplicate ? kDecisionNotDuplicate
                                                                               : std::string_view{};
        const auto cells = PairLineCells(table, pair, decision, scratch);
        bytes.Clear();
        ListRecords(format).Append(
            ListCells([&cells](std::size_t c) { return cells[c]; },
                      std::string_view(group, static_cast<std::size_t>(groupEnd - group))),
            bytes);
        out.Append(bytes.View());
        ++counts[static_cast<std::size_t>(pair.strength)];
    }

    const TCellTable &table;
    const TKnownPairs &known;
    const TPairStrength weakest;
    const TOutputFormat format;
    TOutputSink &out;
    const std::size_t bound;
    TPhase phase = TPhase::Holding;
    std::vector<TPair> held;           // while holding
    std::optional<TPairGroups> groups; // past the bound: the rows' groups, numbered once written
    std::vector<TPair> notDuplicates;  // written after the others
    std::vector<std::uint8_t> found;   // each decision, whether its pair is listed
    TPairCounts counts{};
    TPairLineScratch scratch;
    TLineBytes bytes;
};

TPairLines::TPairLines(const TCellTable &table, const TKnownPairs &known, TPairStrength weakest,
                       TOutputFormat format, TOutputSink &out, std::size_t heldPairs)
    : state_(std::make_unique<TState>(table, known, weakest, format, out, heldPairs)) {}

TPairLines::~TPairLines() = default;

void TPairLines::Append(std::span<const TPair> pairs) {
    TState &s = *state_;
    switch (s.phase) {
    case TState::TPhase::Holding:
        if (s.held.size() + pairs.size() <= s.bound) {
            s.held.insert(s.held.end(), pairs.begin(), pairs.end());
            return;
        }
        s.phase = TState::TPhase::Joining;
        s.groups.emplace(s.table.RowCount());
        s.JoinListed(s.held);
        s.held = {};
        s.JoinListed(pairs);
        return;
    case TState::TPhase::Joining:
        s.JoinListed(pairs);
        return;
    case TState::TPhase::Writing: {
        // These pairs' part of the list, numbered on from the pairs before;
        // those marked « pas un doublon » kept for the end.
        TListing part;
        if (s.known.Size() > 0)
            part.decisions.assign(pairs.size(), TDecision::None);
        std::vector<std::uint32_t> after;
        SplitByListing(
            pairs,
            [&](std::size_t i) {
                const auto [decided, place] = s.DecisionOf(pairs[i]);
                if (place >= 0) {
                    s.found[static_cast<std::size_t>(place)] = 1;
                    part.decisions[i] = decided;
                }
                return decided;
            },
            s.weakest, part.order, after);
        for (const std::uint32_t i : after)
            s.notDuplicates.push_back(pairs[i]);
        std::vector<std::uint32_t> groups(part.order.size());
        for (std::size_t k = 0; k < part.order.size(); ++k)
            groups[k] = s.groups->NumberOn(pairs[part.order[k]]);
        const TPairCounts written = WriteListedPairs(s.table, pairs, part, groups, s.format, s.out);
        for (std::size_t k = 0; k < s.counts.size(); ++k)
            s.counts[k] += written[k];
        return;
    }
    }
}

bool TPairLines::WantsThemAgain() {
    TState &s = *state_;
    if (s.phase != TState::TPhase::Joining)
        return false;
    s.phase = TState::TPhase::Writing;
    s.found.assign(s.known.Size(), 0);
    WriteHeader(s.format, s.out);
    return true;
}

TPairCounts TPairLines::Finish() {
    TState &s = *state_;
    if (s.phase != TState::TPhase::Writing)
        return WritePairs(s.table, s.held, s.known, s.weakest, s.format, s.out);
    for (const TPair &pair : s.notDuplicates)
        s.WriteLine(pair, TDecision::NotDuplicate);
    if (s.known.Size() > 0)
        WriteCarriedDecisions(s.known, s.found, s.format, s.out);
    return s.counts;
}

} // namespace vimorel
