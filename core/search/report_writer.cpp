#include "search/report_writer.h"

#include "search/chain_lines.h"
#include "support/parallel_for.h"
#include "table/table_memory.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

// Below this many rows a slice costs less than starting a thread for it.
constexpr std::size_t kRowsPerSlice = 4096;

// The report with every line made first; false, with nothing handed over,
// when the lines would take more than `madeFirstBytes`.
bool WriteFromLinesMadeFirst(const TCellTable &table, const TKeyLinks &links, TReportLines &lines,
                             std::size_t madeFirstBytes) {
    constexpr int kNone = TKeyLinks::kNone;
    const int rows = links.RowCount();
    std::vector<int> lineOf(static_cast<std::size_t>(rows), -1); // then: the row's place in `paired`
    for (int r = 1; r < rows; ++r) {
        if (const int next = links.Next(r); next != kNone) {
            lineOf[static_cast<std::size_t>(r)] = 0;
            lineOf[static_cast<std::size_t>(next)] = 0;
        }
    }
    std::vector<int> paired;
    for (int r = 1; r < rows; ++r)
        if (lineOf[static_cast<std::size_t>(r)] == 0) {
            lineOf[static_cast<std::size_t>(r)] = static_cast<int>(paired.size());
            paired.push_back(r);
        }
    // On one thread, the lines made chain by chain cost less.
    const std::size_t slices = SliceCount(paired.size(), kRowsPerSlice);
    if (slices == 1)
        return false;
    std::vector<std::size_t> bytes(slices, 0);
    RunSlices(paired.size(), slices, [&](const TSlice &slice) {
        constexpr std::size_t kAhead = 16; // rows whose cells are fetched meanwhile
        for (std::size_t i = slice.begin; i < slice.end; ++i) {
            if (i + kAhead < slice.end)
                TTableMemory::PrefetchRow(table, paired[i + kAhead]);
            bytes[slice.index] += ReportLineSize(table, paired[i]);
        }
    });
    std::size_t total = 0;
    for (const std::size_t b : bytes)
        total += b;
    if (total > madeFirstBytes)
        return false;

    struct TLines {
        std::string text;
        std::vector<std::size_t> ends{0}; // line j of the slice is [ends[j], ends[j + 1])
    };
    std::vector<TLines> made(slices);
    RunSlices(paired.size(), slices, [&](const TSlice &slice) {
        TLines &out = made[slice.index];
        out.text.reserve(bytes[slice.index]);
        out.ends.reserve(slice.end - slice.begin + 1);
        TChainLines::TBlock block;
        std::string prepared;
        for (std::size_t i = slice.begin; i < slice.end;) {
            const std::size_t copied = TChainLines::CopyLines(
                table, std::span<const int>(paired).subspan(i, slice.end - i), block);
            for (std::size_t j = 0; j < copied; ++j) {
                lines.Prepare(block.Line(j), prepared);
                out.text += prepared;
                out.ends.push_back(out.text.size());
            }
            i += copied;
        }
    });
    std::vector<std::string_view> lineTexts;
    lineTexts.reserve(paired.size());
    for (const TLines &m : made)
        for (std::size_t j = 0; j + 1 < m.ends.size(); ++j)
            lineTexts.push_back(std::string_view(m.text).substr(m.ends[j], m.ends[j + 1] - m.ends[j]));
    const auto lineText = [&](int r) { return lineTexts[static_cast<std::size_t>(lineOf[static_cast<std::size_t>(r)])]; };
    for (int a = 1; a < rows; ++a) {
        if (links.Next(a) == kNone)
            continue;
        const std::string_view first = lineText(a);
        for (int q = links.Next(a); q != kNone; q = links.Next(q))
            lines.AppendPair(first, lineText(q));
    }
    return true;
}

} // namespace

void WriteReport(const TCellTable &table, const TKeyLinks &links, TReportLines &lines,
                 std::size_t madeFirstBytes) {
    if (!WriteFromLinesMadeFirst(table, links, lines, madeFirstBytes))
        TReportWriter(table, links, lines).Run();
}

} // namespace vimorel
