#include "pair_output.h"

#include "support/parallel_for.h"

#include <algorithm>
#include <span>

namespace vimorel::cli {

namespace {

// Builds each line in Windows-1252 and appends it converted, as the table's
// writers do, to the bytes of a block of lines.
class TLineMaker {
public:
    explicit TLineMaker(TOutputFormat format) : format_(OutputFormat(format)) {}

    void Append(std::span<const std::string_view> cells, std::string &bytes) {
        line_.clear();
        format_.appendRecord(line_, PairColumnHeaders(), cells);
        bytes += converter_.Convert(line_);
    }

private:
    const TOutputFormatEntry &format_;
    std::string line_;
    TUtf8Converter converter_;
};

// The lines of the pairs [begin, end) that the strength and the decisions
// keep, and how many of each strength.
struct TBlock {
    explicit TBlock(TOutputFormat format) : maker(format) {}
    TLineMaker maker;
    std::string bytes;
    TPairCounts counts{};
};

// Whether the pair can be listed: a decision on it is kept by its two
// identifiers, so a row without one (the load keeps at most one, and the sort
// may show a second, a lone space, as empty too) could never be matched
// again, in this run or the next; such a pair is left out. A filter of the
// list, not of the search, for now: it belongs in FindLikelyDuplicates, so
// that every reader of the pairs sees the same list.
bool Decidable(const TCellTable &table, const TPair &pair) {
    return !ShownCell(table, column::kIdentifier, pair.first).empty() &&
           !ShownCell(table, column::kIdentifier, pair.second).empty();
}

void MakeBlock(const TCellTable &table, const std::vector<TPair> &pairs, std::size_t begin, std::size_t end,
               const TKnownPairs &known, TPairStrength weakest, TBlock &block) {
    block.bytes.clear();
    block.counts = {};
    TPairLineScratch scratch;
    for (std::size_t i = begin; i < end; ++i) {
        const TPair &pair = pairs[i];
        if (pair.strength > weakest || !Decidable(table, pair))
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
        ++block.counts[static_cast<std::size_t>(pair.strength)];
    }
}

// A long list is made in rounds: each of a few threads makes one block of
// lines, then the blocks go out in order on this thread. A size of its own,
// for lines of this list: not the report's kPairsPerBlock (report_writer.h).
constexpr std::size_t kPairLinesPerBlock = 2048;
constexpr std::size_t kLineBytes = 1024; // what most lines take, in either format

std::size_t WriterCount(std::size_t pairCount) {
    return pairCount < 16 * kPairLinesPerBlock ? 1 : static_cast<std::size_t>(std::max(1, ThreadCount()));
}

} // namespace

TPairCounts WritePairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                       TPairStrength weakest, TOutputFormat format, TOutputSink &out) {
    TPairCounts counts{};
    out.Append(OutputFormat(format).listStart);
    if (OutputFormat(format).namesLine) {
        const auto &headers = PairColumnHeaders();
        std::array<std::string_view, kPairColumnCount> names;
        std::copy(headers.begin(), headers.end(), names.begin());
        std::string header;
        TLineMaker(format).Append(names, header);
        out.Append(header);
    }
    const std::size_t writers = WriterCount(pairs.size());
    std::vector<TBlock> blocks;
    for (std::size_t w = 0; w < writers; ++w) {
        blocks.emplace_back(format);
        // Taken here, from memory the load has given back, not by each thread anew.
        if (writers > 1)
            blocks.back().bytes.reserve(kPairLinesPerBlock * kLineBytes);
    }
    for (std::size_t round = 0; round < pairs.size(); round += writers * kPairLinesPerBlock) {
        RunSlices(writers, writers, [&](const TSlice &slice) {
            const std::size_t begin = std::min(pairs.size(), round + slice.index * kPairLinesPerBlock);
            const std::size_t end = std::min(pairs.size(), begin + kPairLinesPerBlock);
            MakeBlock(table, pairs, begin, end, known, weakest, blocks[slice.index]);
        });
        for (const TBlock &block : blocks) {
            out.Append(block.bytes);
            for (std::size_t s = 0; s < counts.size(); ++s)
                counts[s] += block.counts[s];
        }
    }
    return counts;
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
