#include "decisions/decisions_file.h"

#include "support/joined_groups.h"
#include "support/parallel_for.h"
#include "support/parallel_parts.h"
#include "support/prefetch.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <memory>
#include <numeric>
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

constexpr std::size_t kLookupsPerSlice = 8192;

} // namespace

TListing ListPairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                   TPairStrength weakest) {
    TListing listing;
    if (known.Size() == 0) {
        // The pairs of that strength, in order: found side by side for many.
        FillInParts(listing.order, pairs.size(), PartsFor(pairs.size()),
                    [&](unsigned, std::size_t begin, std::size_t end, std::uint32_t *out) {
                        std::uint32_t *const start = out;
                        for (std::size_t i = begin; i < end; ++i)
                            if (pairs[i].strength <= weakest)
                                *out++ = static_cast<std::uint32_t>(i);
                        return static_cast<std::size_t>(out - start);
                    });
        return listing;
    }
    // The decisions are looked up on several threads, each pair's in its
    // own place (known.Find only reads).
    std::vector<std::int64_t> places(pairs.size(), -1);
    ParallelFor(pairs.size(), kLookupsPerSlice, [&](const TSlice &slice) {
        for (std::size_t i = slice.begin; i < slice.end; ++i) {
            const TPair &pair = pairs[i];
            if (const auto place = known.Find(ShownCell(table, column::kIdentifier, pair.first),
                                              ShownCell(table, column::kIdentifier, pair.second)))
                places[i] = static_cast<std::int64_t>(*place);
        }
    });
    listing.decisions.assign(pairs.size(), TDecision::None);
    listing.found.assign(known.Size(), 0);
    std::vector<std::uint32_t> notDuplicates;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const TPair &pair = pairs[i];
        TDecision decision = TDecision::None;
        if (places[i] >= 0) {
            const auto place = static_cast<std::size_t>(places[i]);
            decision = known.Decisions()[place].Decision();
            listing.decisions[i] = decision;
            listing.found[place] = 1;
        } else if (pair.strength > weakest) {
            continue;
        }
        (decision == TDecision::NotDuplicate ? notDuplicates : listing.order)
            .push_back(static_cast<std::uint32_t>(i));
    }
    listing.order.insert(listing.order.end(), notDuplicates.begin(), notDuplicates.end());
    return listing;
}

namespace {

// PairGroups on one thread: the groups numbered as the list meets them.
std::vector<std::uint32_t> PairGroupsInOrder(std::size_t rows, const std::vector<TPair> &pairs,
                                             const std::vector<std::uint32_t> &order) {
    std::vector<std::uint32_t> parent(rows);
    std::iota(parent.begin(), parent.end(), 0u);
    const auto root = [&parent](std::uint32_t row) {
        while (parent[row] != row)
            row = parent[row] = parent[parent[row]];
        return row;
    };
    for (const std::uint32_t i : order) {
        const std::uint32_t a = root(static_cast<std::uint32_t>(pairs[i].first));
        const std::uint32_t b = root(static_cast<std::uint32_t>(pairs[i].second));
        parent[std::max(a, b)] = std::min(a, b);
    }
    std::vector<std::uint32_t> number(parent.size(), 0), groups(order.size());
    std::uint32_t next = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::uint32_t &n = number[root(static_cast<std::uint32_t>(pairs[order[k]].first))];
        if (n == 0)
            n = ++next;
        groups[k] = n;
    }
    return groups;
}

} // namespace

std::vector<std::uint32_t> PairGroups(int rowCount, const std::vector<TPair> &pairs,
                                      const std::vector<std::uint32_t> &order) {
    const std::size_t listed = order.size(), rows = static_cast<std::size_t>(std::max(rowCount, 0));
    const unsigned parts = PartsFor(listed);
    if (parts == 1)
        return PairGroupsInOrder(rows, pairs, order);
    // On several threads, each step a loop over the list cut into parts: the
    // joins side by side, then each group's first line found, then the
    // groups numbered in the order of their first lines.
    const auto forLines = [&](auto step) {
        ForParts(listed, parts, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k)
                step(k);
        });
    };
    TJoinedGroups joined(rows, PartsFor(rows));
    // The rows lie all over the table: fetched some lines ahead.
    constexpr std::size_t kAhead = 16;
    forLines([&](std::size_t k) {
        if (k + kAhead < listed) {
            joined.Fetch(static_cast<std::uint32_t>(pairs[order[k + kAhead]].first));
            joined.Fetch(static_cast<std::uint32_t>(pairs[order[k + kAhead]].second));
        }
        const TPair &pair = pairs[order[k]];
        joined.Join(static_cast<std::uint32_t>(pair.first), static_cast<std::uint32_t>(pair.second));
    });
    // Each line's group by its root for now, and each group's first line (by its root).
    constexpr std::uint32_t kNone = 0xffffffff;
    std::vector<std::uint32_t> groups(listed);
    auto firstLine = std::make_unique_for_overwrite<std::uint32_t[]>(rows);
    ForParts(rows, PartsFor(rows), [&](unsigned, std::size_t begin, std::size_t end) {
        std::fill(firstLine.get() + begin, firstLine.get() + end, kNone);
    });
    forLines([&](std::size_t k) {
        if (k + kAhead < listed)
            joined.Fetch(static_cast<std::uint32_t>(pairs[order[k + kAhead]].first));
        const std::uint32_t root = joined.Root(static_cast<std::uint32_t>(pairs[order[k]].first));
        groups[k] = root;
        std::atomic_ref first(firstLine[root]);
        for (std::uint32_t seen = first.load(std::memory_order_relaxed); k < seen;)
            if (first.compare_exchange_weak(seen, static_cast<std::uint32_t>(k), std::memory_order_relaxed))
                break;
    });
    // The groups numbered in the order of their first lines: each part counts
    // its first lines, then numbers them on from those of the parts before.
    const auto isFirst = [&](std::size_t k) { return firstLine[groups[k]] == k; };
    std::vector<std::uint32_t> before(parts + 1, 0);
    ForParts(listed, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        std::uint32_t count = 0;
        for (std::size_t k = begin; k < end; ++k)
            count += isFirst(k);
        before[part + 1] = count;
    });
    std::partial_sum(before.begin(), before.end(), before.begin());
    std::vector<std::uint32_t> numberAt(listed); // by a group's first line
    ForParts(listed, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        std::uint32_t number = before[part];
        for (std::size_t k = begin; k < end; ++k)
            if (isFirst(k))
                numberAt[k] = ++number;
    });
    forLines([&](std::size_t k) { groups[k] = numberAt[firstLine[groups[k]]]; });
    return groups;
}

namespace {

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
                             const std::vector<std::uint32_t> &groups, TOutputFormat format, TOutputSink &out) {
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
    const TPairCounts counts = WriteListedPairs(table, pairs, listing, PairGroups(table.RowCount(), pairs, listing.order),
                                                format, out);
    if (known.Size() > 0)
        WriteCarriedDecisions(known, listing.found, format, out);
    return counts;
}

// ---- The list as the search hands it over ---------------------------------------------
namespace {

} // namespace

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
    std::uint32_t Root(std::uint32_t row) {
        while (parent[row] != row)
            row = parent[row] = parent[parent[row]];
        return row;
    }
    void Join(const TPair &pair) {
        const std::uint32_t a = Root(static_cast<std::uint32_t>(pair.first));
        const std::uint32_t b = Root(static_cast<std::uint32_t>(pair.second));
        parent[std::max(a, b)] = std::min(a, b);
    }
    // Joins the rows of the pairs the list holds (PairGroups' rule: the union is the same in any order).
    void JoinListed(std::span<const TPair> pairs) {
        for (const TPair &pair : pairs)
            if (pair.strength <= weakest || DecisionOf(pair).first != TDecision::None)
                Join(pair);
    }
    // A listed pair's group, numbered when the list first reaches it.
    std::uint32_t GroupOf(const TPair &pair) {
        std::uint32_t &n = number[Root(static_cast<std::uint32_t>(pair.first))];
        if (n == 0)
            n = ++groups;
        return n;
    }
    // One listed pair's line.
    void WriteLine(const TPair &pair, TDecision decided) {
        const std::uint32_t n = GroupOf(pair);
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
    std::vector<std::uint32_t> parent; // past the bound: the rows' groups
    std::vector<std::uint32_t> number; // each group's number, by its first row, once written
    std::uint32_t groups = 0;
    std::vector<TPair> notDuplicates;           // written after the others
    std::vector<std::uint8_t> found;            // each decision, whether its pair is listed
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
        s.parent.resize(static_cast<std::size_t>(std::max(s.table.RowCount(), 0)));
        std::iota(s.parent.begin(), s.parent.end(), 0u);
        s.JoinListed(s.held);
        s.held = {};
        s.JoinListed(pairs);
        return;
    case TState::TPhase::Joining:
        s.JoinListed(pairs);
        return;
    case TState::TPhase::Writing: {
        // These pairs' part of the list, numbered on from the pairs before.
        TListing part;
        if (s.known.Size() > 0)
            part.decisions.assign(pairs.size(), TDecision::None);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto [decided, place] = s.DecisionOf(pairs[i]);
            if (place >= 0) {
                s.found[static_cast<std::size_t>(place)] = 1;
                part.decisions[i] = decided;
            }
            if (decided == TDecision::NotDuplicate)
                s.notDuplicates.push_back(pairs[i]);
            else if (decided != TDecision::None || pairs[i].strength <= s.weakest)
                part.order.push_back(static_cast<std::uint32_t>(i));
        }
        std::vector<std::uint32_t> groups(part.order.size());
        for (std::size_t k = 0; k < part.order.size(); ++k)
            groups[k] = s.GroupOf(pairs[part.order[k]]);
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
    s.number.assign(s.parent.size(), 0);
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
