#include "search/report/report_writer.h"

#include "search/report/chain_lines.h"
#include "support/parallel_for.h"

#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vimorel {

namespace {

// The lines of a chain are prepared once, when the report reaches its first
// row, and kept until its last row, so that the pairs of a chain of k rows
// cost k lines made and then only copies. The kept lines are bounded
// (kKeptBytes); a chain beyond that has its lines made again for each pair.
class TReportWriter {
public:
    TReportWriter(const TCellTable &table, const TKeyLinks &links, TReportLines &lines)
        : table_(table), links_(links), lines_(lines), chainLines_(table, links) {}

    void Run() {
        const int rows = table_.RowCount();
        chainOf_.assign(static_cast<std::size_t>(rows), 0);
        for (int a = 1; a < rows; ++a) {
            std::uint32_t c = chainOf_[static_cast<std::size_t>(a)];
            if (c == 0) {
                if (Next(a) == kNone)
                    continue; // paired with no row
                c = OpenChain(a) + 1;
            }
            TChain &chain = chains_[c - 1];
            if (Next(a) == kNone) {
                CloseChain(c - 1); // its last row: every pair given
                continue;
            }
            ReportPairsOf(chain);
            ++chain.at;
        }
    }

private:
    static constexpr int kNone = TKeyLinks::kNone;
    static constexpr std::size_t kKeptBytes = 32 << 20;
    static constexpr std::size_t kLargeChainText = 64 << 10;

    struct TChain {
        std::vector<int> rows;
        std::string text;              // the prepared lines, one after another, when kept
        std::vector<std::size_t> ends; // where each row's line ends in text
        bool kept = false;
        std::size_t at = 0; // the row whose pairs come next
    };

    int Next(int r) const { return links_.Next(r); }

    // Opens the chain that begins at row `first` (a row in no open chain yet)
    // and returns its slot; its lines, taken in turn from the chain lines, are
    // prepared and kept as far as kKeptBytes allows.
    std::uint32_t OpenChain(int first) {
        const std::uint32_t c = NewChain();
        TChain &chain = chains_[c];
        for (int m = first; m != kNone; m = Next(m)) {
            chain.rows.push_back(m);
            chainOf_[static_cast<std::size_t>(m)] = c + 1;
        }
        chain.kept = true;
        for (std::size_t i = 0; i < chain.rows.size(); ++i) {
            const std::string_view line = chainLines_.Next();
            if (!chain.kept)
                continue;
            lines_.Prepare(line, prepared_);
            if (keptBytes_ + prepared_.size() > kKeptBytes) {
                Forget(chain);
                continue;
            }
            chain.text += prepared_;
            chain.ends.push_back(chain.text.size());
            keptBytes_ += prepared_.size();
        }
        return c;
    }

    void ReportPairsOf(const TChain &chain) {
        const std::size_t p = chain.at;
        if (chain.kept) {
            const auto lineOf = [&chain](std::size_t i) {
                const std::size_t begin = i == 0 ? 0 : chain.ends[i - 1];
                return std::string_view(chain.text).substr(begin, chain.ends[i] - begin);
            };
            const std::string_view line = lineOf(p);
            for (std::size_t q = p + 1; q < chain.rows.size(); ++q)
                lines_.AppendPair(line, lineOf(q));
            return;
        }
        MakeLine(chain.rows[p], first_);
        for (std::size_t q = p + 1; q < chain.rows.size(); ++q) {
            MakeLine(chain.rows[q], prepared_);
            lines_.AppendPair(first_, prepared_);
        }
    }

    void MakeLine(int row, std::string &prepared) {
        ReportLineInto(table_, row, line_);
        lines_.Prepare(line_, prepared);
    }

    // Drops the chain's kept lines: they are made again for each pair.
    void Forget(TChain &chain) {
        keptBytes_ -= chain.text.size();
        chain.kept = false;
        chain.text.clear();
        chain.ends.clear();
    }

    std::uint32_t NewChain() {
        if (free_.empty()) {
            chains_.emplace_back();
            return static_cast<std::uint32_t>(chains_.size() - 1);
        }
        const std::uint32_t c = free_.back();
        free_.pop_back();
        return c;
    }

    // A chain's slot is used again; a large text is given back rather than kept
    // for a chain that needs far less.
    void CloseChain(std::uint32_t c) {
        TChain &chain = chains_[c];
        Forget(chain);
        if (chain.text.capacity() > kLargeChainText)
            std::string().swap(chain.text);
        chain.rows.clear();
        chain.at = 0;
        free_.push_back(c);
    }

    const TCellTable &table_;
    const TKeyLinks &links_;
    TReportLines &lines_;
    std::vector<std::uint32_t> chainOf_; // by row: its chain's slot + 1, once opened
    std::vector<TChain> chains_;         // slots, open or free
    std::vector<std::uint32_t> free_;
    std::size_t keptBytes_ = 0;
    std::string line_, prepared_, first_;
    TChainLines chainLines_;
};

// The report in blocks of pairs made on several threads, a block per thread,
// handed over in report order a round of blocks at a time: what is held at
// once stays a few blocks, however long the report. A block begins wherever
// the pair count falls, even inside the pairs of one row, so that the blocks
// are even; the pairs of a block do not depend on where it begins.
class TPairBlocks {
public:
    TPairBlocks(const TCellTable &table, const TKeyLinks &links, TReportLines &lines,
                std::size_t pairsPerBlock)
        : table_(table), links_(links), lines_(lines), pairsPerBlock_(pairsPerBlock),
          blocks_(static_cast<std::size_t>(ThreadCount())) {}

    void Run() {
        std::size_t left = links_.CountPairs();
        TAt at;
        while (left > 0) {
            std::size_t count = 0;
            for (; count < blocks_.size() && left > 0; ++count) {
                blocks_[count].from = at;
                blocks_[count].pairs = Advance(at, std::min(pairsPerBlock_, left));
                left -= blocks_[count].pairs;
            }
            RunSlices(count, count, [this](const TSlice &slice) { Make(blocks_[slice.index]); });
            for (std::size_t b = 0; b < count; ++b)
                lines_.AppendPairs(blocks_[b].made);
        }
    }

private:
    static constexpr int kNone = TKeyLinks::kNone;

    // Row `row`'s pairs from its `skip`-th on.
    struct TAt {
        std::size_t row = 1;
        std::uint32_t skip = 0;
    };
    struct TBlock {
        TAt from;
        std::size_t pairs = 0;
        TPairTexts made;
        // The rows whose lines the block needs, each once and in the order
        // their lines first come (the pairs of a chain of k rows need each of
        // its k lines k - 1 times), and the pairs' rows as places in that list.
        std::vector<int> rows;
        std::unordered_map<int, std::uint32_t> placeOf;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairPlaces;
        std::vector<TPairTexts::TLineAt> lineAt; // by place, once made
        TChainLines::TBlock copied;
        std::string prepared;
    };

    std::uint32_t Opened(std::size_t row) const { return links_.PairsOpened(static_cast<int>(row)); }

    // Moves `at` on by up to `pairs` pairs; returns how many it passed.
    std::size_t Advance(TAt &at, std::size_t pairs) const {
        std::size_t passed = 0;
        while (passed < pairs && at.row < static_cast<std::size_t>(links_.RowCount())) {
            const std::size_t left = Opened(at.row) - at.skip;
            if (left <= pairs - passed) {
                passed += left;
                ++at.row;
                at.skip = 0;
            } else {
                at.skip += static_cast<std::uint32_t>(pairs - passed);
                passed = pairs;
            }
        }
        return passed;
    }

    // The block's pairs: first the rows whose lines they need, then the pairs'
    // lines, those rows' lines copied a batch at a time.
    void Make(TBlock &block) const {
        block.rows.clear();
        block.placeOf.clear();
        block.pairPlaces.clear();
        const auto placeOf = [&block](int row) {
            const auto [at, added] =
                block.placeOf.try_emplace(row, static_cast<std::uint32_t>(block.rows.size()));
            if (added)
                block.rows.push_back(row);
            return at->second;
        };
        TAt at = block.from;
        for (std::size_t pairs = block.pairs; pairs > 0;) {
            const std::size_t take = std::min<std::size_t>(Opened(at.row) - at.skip, pairs);
            if (take > 0) {
                const std::uint32_t first = placeOf(static_cast<int>(at.row));
                int q = links_.Next(static_cast<int>(at.row));
                for (std::uint32_t s = 0; s < at.skip; ++s)
                    q = links_.Next(q);
                for (std::size_t i = 0; i < take; ++i, q = links_.Next(q))
                    block.pairPlaces.emplace_back(first, placeOf(q));
                pairs -= take;
            }
            ++at.row;
            at.skip = 0;
        }
        // A line is made where it first comes, from the batch of copied lines
        // that holds it, and added again from there for later pairs.
        block.made.Clear();
        block.lineAt.resize(block.rows.size());
        std::size_t made = 0, copiedFrom = 0,
                    copied = 0; // lines made; the batch holds [copiedFrom, + copied)
        const auto add = [&](std::uint32_t place) {
            if (place < made) {
                block.made.AddLineAgain(block.lineAt[place]);
                return;
            }
            assert(place == made); // places were given in the order the lines come
            if (made == copiedFrom + copied) {
                copiedFrom = made;
                copied = TChainLines::CopyLines(table_, std::span<const int>(block.rows).subspan(made),
                                                block.copied);
            }
            lines_.Prepare(block.copied.Line(made - copiedFrom), block.prepared);
            block.lineAt[place] = block.made.AddLine(block.prepared);
            ++made;
        };
        for (const auto &[first, second] : block.pairPlaces) {
            add(first);
            add(second);
        }
    }

    const TCellTable &table_;
    const TKeyLinks &links_;
    TReportLines &lines_;
    std::size_t pairsPerBlock_;
    std::vector<TBlock> blocks_;
};

} // namespace

void WriteReport(const TCellTable &table, const TKeyLinks &links, TReportLines &lines,
                 std::size_t pairsPerBlock) {
    // On one thread, or for a report of one block, chain by chain: each line
    // is then made once.
    if (SliceCount(links.CountPairs(), pairsPerBlock) > 1)
        TPairBlocks(table, links, lines, pairsPerBlock).Run();
    else
        TReportWriter(table, links, lines).Run();
}

} // namespace vimorel
