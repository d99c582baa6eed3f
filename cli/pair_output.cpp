/*
 * Turns likely pairs into CSV or JSON lines and hands them to a sink in the order the pairs came.
 * TPairLines::Append shares the pairs out over blocks, MakeBlock filters each share and has the
 * block's TLineMaker format what is kept, and the bytes and counts are then collected on the
 * calling thread. The totals and the header flag live in TState, so a list may arrive in several
 * Append calls before Finish returns the counts.
 */
#include "pair_output.h"

#include "support/parallel_for.h"

#include <algorithm>

namespace vimorel::cli {

namespace {

// Builds each line in Windows-1252 and appends it converted, as the table's
// writers do, to the bytes of a block of lines.
class TLineMaker {
public:
    explicit TLineMaker(TTableFormat format) : format_(format) {}

    // Needs a header for each cell, since headers[i] is read for JSON. A two-cell line comes out
    // as {"h0":"c0","h1":"c1"}, or as c0;c1 in CSV.
    template <typename TCells> void Append(const TCells &cells, std::string &bytes) {
        const auto &headers = PairColumnHeaders();
        line_.clear();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (format_ == TTableFormat::Csv) {
                if (i > 0)
                    line_ += ';';
                AppendCsvCell(line_, cells[i]);
            } else {
                line_ += i == 0 ? '{' : ',';
                AppendJsonString(line_, headers[i]);
                line_ += ':';
                AppendJsonString(line_, cells[i]);
            }
        }
        line_ += format_ == TTableFormat::Csv ? "\r\n" : "}\n";
        bytes += converter_.Convert(line_);
    }

private:
    TTableFormat format_;
    std::string line_;
    // One converter per maker and one maker per block: Convert overwrites its buffer, so threads
    // must not share it.
    TUtf8Converter converter_;
};

// The lines of the pairs [begin, end) that the strength and the decisions
// keep, and how many of each strength.
struct TBlock {
    explicit TBlock(TTableFormat format) : maker(format) {}
    TLineMaker maker;
    std::string bytes;
    TPairCounts counts{};
};

void MakeBlock(const TCellTable &table, std::span<const TPair> pairs, std::size_t begin, std::size_t end,
               const TKnownPairs &known, TWeakestStrength weakest, TBlock &block) {
    block.bytes.clear();
    block.counts = {};
    TPairLineScratch scratch;
    for (std::size_t i = begin; i < end; ++i) {
        const TPair &pair = pairs[i];
        // A higher number is a weaker pair, and both enumerations must count alike: with weakest
        // at 1, strengths 0 and 1 pass and 2 is dropped.
        if (static_cast<int>(pair.strength) > static_cast<int>(weakest))
            continue;
        std::string_view decision;
        if (known.Size() > 0) {
            const TDecision decided = known.Decision(ShownCell(table, column::kIdentifier, pair.first),
                                                     ShownCell(table, column::kIdentifier, pair.second));
            if (decided == TDecision::NotDuplicate)
                continue;
            if (decided == TDecision::Duplicate)
                decision = kDecisionDuplicate;
        }
        block.maker.Append(PairLineCells(table, pair, decision, scratch), block.bytes);
        // Counted after both filters, so the counts match the lines. The strength serves as an
        // index and must stay below 3.
        ++block.counts[static_cast<std::size_t>(pair.strength)];
    }
}

// A long list is made in rounds: each of a few threads makes one block of
// lines, then the blocks go out in order on this thread.
constexpr std::size_t kPairsPerBlock = 2048;
constexpr std::size_t kLineBytes = 1024; // what most lines take, in either format

std::size_t WriterCount(std::size_t pairCount) {
    // Threads begin at 16 * 2048 = 32768 pairs; 32767 still go to one writer. The result is at
    // least 1 because it scales the step of Append's loop, which would not advance on 0.
    return pairCount < 16 * kPairsPerBlock ? 1 : static_cast<std::size_t>(std::max(1, ThreadCount()));
}

} // namespace

struct TPairLines::TState {
    // The table, the known pairs and the sink are kept by reference and must outlive the
    // TPairLines.
    TState(const TCellTable &table, const TKnownPairs &known, TWeakestStrength weakest, TTableFormat format,
           TOutputSink &out)
        : table(table), known(known), weakest(weakest), format(format), out(out) {}
    const TCellTable &table;
    const TKnownPairs &known;
    const TWeakestStrength weakest;
    const TTableFormat format;
    TOutputSink &out;
    bool started = false;
    TPairCounts counts{};
    std::vector<TBlock> blocks;
};

TPairLines::TPairLines(const TCellTable &table, const TKnownPairs &known, TWeakestStrength weakest,
                       TTableFormat format, TOutputSink &out)
    : state_(std::make_unique<TState>(table, known, weakest, format, out)) {}

// Defined here, where TState is complete, because unique_ptr needs the whole type to delete it.
TPairLines::~TPairLines() = default;

void TPairLines::Append(std::span<const TPair> pairs) {
    TState &s = *state_;
    if (!s.started) {
        s.started = true;
        if (s.format == TTableFormat::Csv) {
            // The mark is already UTF-8 and bypasses TLineMaker, whose conversion from
            // Windows-1252 would garble it.
            s.out.Append(kUtf8ByteOrderMark);
            std::string header;
            TLineMaker(s.format).Append(PairColumnHeaders(), header);
            s.out.Append(header);
        }
    }
    const std::size_t writers = WriterCount(pairs.size());
    while (s.blocks.size() < writers) {
        s.blocks.emplace_back(s.format);
        // Taken here, from memory the load has given back, not by each thread anew.
        if (writers > 1)
            s.blocks.back().bytes.reserve(kPairsPerBlock * kLineBytes);
    }
    // With 40000 pairs and 8 writers a round covers 16384 pairs. The third starts at 32768: slice
    // 3 takes 38912 to 40000, and slices 4 to 7 are clamped to an empty range. They still run
    // MakeBlock, which clears their blocks; otherwise the previous round's lines would go out
    // again.
    for (std::size_t round = 0; round < pairs.size(); round += writers * kPairsPerBlock) {
        RunSlices(writers, writers, [&](const TSlice &slice) {
            const std::size_t begin = std::min(pairs.size(), round + slice.index * kPairsPerBlock);
            const std::size_t end = std::min(pairs.size(), begin + kPairsPerBlock);
            MakeBlock(s.table, pairs, begin, end, s.known, s.weakest, s.blocks[slice.index]);
        });
        for (std::size_t w = 0; w < writers; ++w) {
            const TBlock &block = s.blocks[w];
            s.out.Append(block.bytes);
            for (std::size_t k = 0; k < s.counts.size(); ++k)
                s.counts[k] += block.counts[k];
        }
    }
}

TPairCounts TPairLines::Finish() {
    // An empty list makes no round, so this writes the CSV header alone, and nothing for JSON
    // lines.
    if (!state_->started)
        Append({});
    return state_->counts;
}

TPairCounts WritePairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                       TWeakestStrength weakest, TTableFormat format, TOutputSink &out) {
    TPairLines lines(table, known, weakest, format, out);
    lines.Append(pairs);
    return lines.Finish();
}

std::string PairCountsText(const TPairCounts &counts) {
    std::string text = "Paires :";
    for (std::size_t s = 0; s < counts.size(); ++s) {
        text += s == 0 ? " " : ", ";
        text += std::to_string(counts[s]);
        text += ' ';
        text += StrengthText(static_cast<TPairStrength>(s));
    }
    return text;
}

} // namespace vimorel::cli
