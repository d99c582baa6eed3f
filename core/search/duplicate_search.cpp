#include "search/duplicate_search.h"

#include "export_layout.h"

#include "support/errors.h"
#include "support/large_memory.h"
#include "search/name_normalization.h"

#include <algorithm>
#include <array>
#include <bit> // hash table size
#include <cassert>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring> // memcpy
#include <exception>
#include <functional> // std::hash of the keys
#include <iterator>   // std::size
#include <mutex>
#include <span>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace vimorel {

namespace {

constexpr int kLastNameColumn = column::kLastName;
constexpr int kFirstNameColumn = column::kFirstName;
// Columns of the name table.
constexpr int kLastNameKey = 1;
constexpr int kFirstNameKey = 2;

constexpr auto &kLineParts = kReportLineParts;

// Rows are compared only within a run of rows whose last-name keys begin with
// the same byte; empty keys make a run of their own.
constexpr int kEmptyKeyInitial = 256;
int Initial(std::string_view lastNameKey) {
    return lastNameKey.empty() ? kEmptyKeyInitial : static_cast<unsigned char>(lastNameKey.front());
}

// The rows of a sorted table lie all over memory, and nearly every read of
// their cells and texts misses the cache. A loop that branches on the bytes it
// reads (normalizing a name, converting a line) waits for each miss in turn; a
// loop that only fetches and moves bytes keeps many misses in flight. So rows
// are taken a block at a time: their cells and texts are fetched and copied
// together first, then worked on from the copy.
constexpr int kNameBlockRows = 1024;
constexpr std::size_t kCopiedNameBytes = 32; // of each name; a longer one is read where it lies

struct TCopiedName {
    TCellRef ref;
    std::array<char, kCopiedNameBytes> bytes;
    std::string_view Text(const TCellTable &table) const {
        return ref.Size() <= kCopiedNameBytes ? std::string_view(bytes.data(), ref.Size()) : table.Text(ref);
    }
};

using TNameBlock = std::vector<TCopiedName>; // last, first, last, ... of up to kNameBlockRows rows

// Copies the names of rows [first, first + block.size() / 2).
void CopyNames(const TCellTable &table, int first, TNameBlock &block) {
    for (std::size_t n = 0; n < block.size(); n += 2) {
        const int row = first + static_cast<int>(n / 2);
        block[n].ref = table.CellRef(kLastNameColumn, row);
        block[n + 1].ref = table.CellRef(kFirstNameColumn, row);
    }
    for (const TCopiedName &name : block)
        __builtin_prefetch(table.Text(name.ref).data());
    for (TCopiedName &name : block) {
        const std::string_view text = table.Text(name.ref);
        std::memcpy(name.bytes.data(), text.data(), std::min(text.size(), kCopiedNameBytes));
    }
}

// Blocks 0, 1, 2 ... of a pass, made in order by a function that returns false
// once there are no more, and taken in order. For a large table they are made
// on a second thread, up to kRing blocks ahead of the one taken; otherwise as
// they are taken.
template <typename TBlock> class TMadeAhead {
public:
    using TMake = std::function<bool(std::size_t, TBlock &)>;
    TMadeAhead(bool large, TMake make) : make_(std::move(make)) {
        const bool ahead = large && std::thread::hardware_concurrency() > 1;
        ring_.resize(ahead ? kRing : 1);
        if (!ahead)
            return;
        try {
            thread_ = std::thread([this] { MakeAhead(); });
        } catch (const std::system_error &) {
            ring_.resize(1); // no thread to be had: the blocks are made as they are taken
        }
    }
    ~TMadeAhead() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        takenChanged_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }
    TMadeAhead(const TMadeAhead &) = delete;
    TMadeAhead &operator=(const TMadeAhead &) = delete;

    // Block b, valid until Done(b); b must be a block the function makes.
    const TBlock &Take(std::size_t b) {
        TBlock &block = ring_[b % ring_.size()];
        if (!thread_.joinable()) {
            [[maybe_unused]] const bool made = make_(b, block);
            assert(made);
            return block;
        }
        std::unique_lock lock(mutex_);
        madeChanged_.wait(lock, [&] { return made_ > b || ended_; });
        if (made_ > b)
            return block;
        if (error_)
            std::rethrow_exception(error_);
        throw std::logic_error("TMadeAhead: block beyond the last one");
    }
    void Done(std::size_t b) {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            taken_ = b + 1;
        }
        takenChanged_.notify_one();
    }

private:
    static constexpr std::size_t kRing = 4;

    void MakeAhead() {
        std::exception_ptr error;
        try {
            for (std::size_t b = 0;; ++b) {
                {
                    std::unique_lock lock(mutex_);
                    takenChanged_.wait(lock, [&] { return b < taken_ + kRing || stop_; });
                    if (stop_)
                        return;
                }
                if (!make_(b, ring_[b % kRing]))
                    break;
                {
                    const std::lock_guard lock(mutex_);
                    made_ = b + 1;
                }
                madeChanged_.notify_one();
            }
        } catch (...) { // out of memory: the taker fails with it
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
            error_ = error;
        }
        madeChanged_.notify_one();
    }

    TMake make_;
    std::vector<TBlock> ring_;
    std::mutex mutex_; // guards what follows, up to the thread
    std::condition_variable madeChanged_, takenChanged_;
    std::size_t made_ = 0;  // blocks made
    std::size_t taken_ = 0; // blocks done with
    bool ended_ = false;    // no block will be made any more
    bool stop_ = false;
    std::exception_ptr error_; // why making ended, if it failed
    std::thread thread_;
};

// From this many rows on, the blocks of a pass over the table are made ahead.
constexpr int kMadeAheadFrom = 1 << 16;

void FillNameTable(const TCellTable &table, TCellTable &nameTable) {
    const int rows = table.RowCount();
    nameTable.Clear();
    nameTable.SetColCount(kFirstNameKey + 1);
    nameTable.Reserve(static_cast<std::size_t>(rows), static_cast<std::size_t>(rows) * (kFirstNameKey + 1));
    // The name table is written front to back: its fresh pages are faulted in
    // on another thread meanwhile.
    TTableFillAhead fillAhead(nameTable);
    const std::size_t blockCount = (static_cast<std::size_t>(rows) + kNameBlockRows - 2) / kNameBlockRows;
    TMadeAhead<TNameBlock> blocks(
        rows >= kMadeAheadFrom, [&table, rows, blockCount](std::size_t b, TNameBlock &block) {
            if (b >= blockCount)
                return false;
            const int first = 1 + static_cast<int>(b) * kNameBlockRows;
            block.resize(2 * static_cast<std::size_t>(std::min(kNameBlockRows, rows - first)));
            CopyNames(table, first, block);
            return true;
        });
    std::string key;
    for (std::size_t b = 0; b < blockCount; ++b) {
        const TNameBlock &names = blocks.Take(b);
        for (std::size_t n = 0; n < names.size(); n += 2) {
            nameTable.SetRowCount(nameTable.RowCount() + 1);
            nameTable.AppendCellToLastRow(TCellRef{}); // column 0 is not used
            NormalizeNameInto(names[n].Text(table), key);
            nameTable.AppendCellToLastRow(nameTable.StoreText(key));
            NormalizeNameInto(names[n + 1].Text(table), key);
            nameTable.AppendCellToLastRow(nameTable.StoreText(key));
        }
        blocks.Done(b);
        fillAhead.Filled();
    }
}

// The cells of one report line; a column at or beyond ColCount reads empty, as
// a cell kept beyond the shown columns is not part of the table the user sees.
using TLineCells = std::array<TCellRef, std::size(kLineParts)>;

TLineCells LineCells(const TCellTable &table, int row) {
    TLineCells cells{};
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (kLineParts[i].column < table.ColCount())
            cells[i] = table.CellRef(kLineParts[i].column, row);
    return cells;
}

void PrefetchTexts(const TCellTable &table, const TLineCells &cells) {
    for (const TCellRef ref : cells)
        __builtin_prefetch(table.Text(ref).data());
}

// Appends the line of those cells to `out`.
void AppendLineText(const TCellTable &table, const TLineCells &cells, std::string &out) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        out += table.Text(cells[i]);
        out += kLineParts[i].separatorAfter;
    }
}

// Replaces `line` with the line of those cells.
void LineTextInto(const TCellTable &table, const TLineCells &cells, std::string &line) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        size += cells[i].Size() + kLineParts[i].separatorAfter.size();
    line.clear();
    line.reserve(size);
    AppendLineText(table, cells, line);
}

// The lines of up to kLineBlockRows rows, one after another in `text`; more
// than one line only while they stay within kLineBlockBytes, so that a block
// is small whatever the cells hold.
constexpr std::size_t kLineBlockRows = 128;
constexpr std::size_t kLineBlockBytes = 1 << 20;
struct TLineBlock {
    std::string text;
    std::vector<std::size_t> ends{0}; // line j is [ends[j], ends[j + 1])
    std::size_t Lines() const { return ends.size() - 1; }
    std::string_view Line(std::size_t j) const {
        return std::string_view(text).substr(ends[j], ends[j + 1] - ends[j]);
    }
};

// Copies the lines of the first rows into the block, as many as it holds, and
// returns how many. The rows' cells are fetched and read, then their texts
// fetched, before they are copied.
std::size_t CopyLines(const TCellTable &table, std::span<const int> rows, TLineBlock &block) {
    assert(!rows.empty() && rows.size() <= kLineBlockRows);
    std::array<TLineCells, kLineBlockRows> cells;
    for (const int row : rows)
        table.PrefetchRow(row);
    for (std::size_t j = 0; j < rows.size(); ++j)
        cells[j] = LineCells(table, rows[j]);
    for (std::size_t j = 0; j < rows.size(); ++j)
        PrefetchTexts(table, cells[j]);
    block.text.clear();
    block.ends.resize(1);
    std::size_t j = 0;
    for (; j < rows.size(); ++j) {
        std::size_t size = 0;
        for (std::size_t i = 0; i < cells[j].size(); ++i)
            size += cells[j][i].Size() + kLineParts[i].separatorAfter.size();
        if (j > 0 && block.text.size() + size > kLineBlockBytes)
            break;
        AppendLineText(table, cells[j], block.text);
        block.ends.push_back(block.text.size());
    }
    return j;
}

// Keeps every line, for the window.
class TKeptLines final : public TReportLines {
public:
    explicit TKeptLines(TReport &report) : report_(report) {}
    void Expect(std::size_t lines) override { report_.reserve(lines); }
    void Append(std::string_view line) override { report_.emplace_back(line); }

private:
    TReport &report_;
};

// The pairs of one search. Every row is linked to the next row of the same run
// with the same two keys: a chain of rows that pair with each other, the same
// pairs in the same order as comparing each row with every following row of
// its run. The links also give the number of pairs before any is reported.
//
// The lines of a chain are prepared once, when the report reaches its first
// row, and kept until its last row, so that the pairs of a chain of k rows
// cost k lines made and then only copies. The raw lines of the chains' rows
// are copied from the table in blocks, in the order the chains are opened
// (ahead of the report, on a second thread, for a large table). The kept
// lines are bounded (kKeptBytes); a chain beyond that has its lines made again
// for each pair.
class TSearch {
public:
    TSearch(const TCellTable &table, const TCellTable &nameTable, TReportLines &lines)
        : table_(table), nameTable_(nameTable), lines_(lines) {}

    int Run() {
        LinkEqualKeys();
        const std::uint64_t pairs = CountPairs();
        if (pairs > static_cast<std::uint64_t>(INT_MAX))
            throw TUserError("trop de doublons possibles : plus de " + std::to_string(INT_MAX) +
                             " paires, que l'outil ne peut pas compter");
        lines_.Expect(3 * static_cast<std::size_t>(pairs));
        WriteReport();
        return static_cast<int>(pairs);
    }

private:
    std::string_view LastName(int r) const { return nameTable_.Cells(kLastNameKey, r); }
    std::string_view FirstName(int r) const { return nameTable_.Cells(kFirstNameKey, r); }
    int Next(int r) const { return nextSame_[static_cast<std::size_t>(r)]; }

    // Fills nextSame_ through an open-addressing table that maps the keys to
    // the latest row holding them. The hashes are computed first so that the
    // slot of a later row can be fetched while this one is placed.
    void LinkEqualKeys() {
        constexpr int kReadAhead = 16;
        const int rows = table_.RowCount();
        nextSame_.assign(static_cast<std::size_t>(rows), kNone);
        const std::hash<std::string_view> hash;
        std::vector<std::uint64_t> hashes(static_cast<std::size_t>(rows));
        for (int r = 1; r < rows; ++r)
            hashes[static_cast<std::size_t>(r)] =
                hash(LastName(r)) * 0x9E3779B97F4A7C15u ^ hash(FirstName(r));

        struct TSlot {
            int row = kNone;       // row 0 is never a data row
            std::uint32_t tag = 0; // high half of the hash, checked before the keys
        };
        const std::size_t mask = std::bit_ceil(static_cast<std::size_t>(rows) * 2) - 1;
        std::vector<TSlot> slots(mask + 1);
        int runStart = 1;
        for (int r = 1; r < rows; ++r) {
            if (r + kReadAhead < rows)
                __builtin_prefetch(&slots[hashes[static_cast<std::size_t>(r + kReadAhead)] & mask]);
            const std::string_view last = LastName(r), first = FirstName(r);
            if (r > 1 && Initial(last) != Initial(LastName(r - 1)))
                runStart = r;
            const std::uint64_t h = hashes[static_cast<std::size_t>(r)];
            const auto tag = static_cast<std::uint32_t>(h >> 32);
            std::size_t s = h & mask;
            for (; slots[s].row != kNone; s = (s + 1) & mask) {
                const int p = slots[s].row;
                if (slots[s].tag == tag && LastName(p) == last && FirstName(p) == first) {
                    // Equal keys share their initial, so p is in this run unless
                    // a row of another initial lies between them.
                    if (p >= runStart)
                        nextSame_[static_cast<std::size_t>(p)] = r;
                    break;
                }
            }
            slots[s] = TSlot{r, tag};
        }
    }

    // Row a is paired with every later row of its chain of equal keys.
    std::uint64_t CountPairs() const {
        std::vector<std::uint32_t> later(nextSame_.size(), 0); // rows after r in its chain
        std::uint64_t pairs = 0;
        for (std::size_t r = nextSame_.size(); r-- > 1;) {
            if (const int next = nextSame_[r]; next != kNone)
                later[r] = later[static_cast<std::size_t>(next)] + 1;
            pairs += later[r];
        }
        return pairs;
    }

    struct TChain {
        std::vector<int> rows;
        std::string text;              // the prepared lines, one after another, when kept
        std::vector<std::size_t> ends; // where each row's line ends in text
        bool kept = false;
        std::size_t at = 0; // the row whose pairs come next
    };

    // Rows in row order; each row with followers in its chain gives its pairs.
    void WriteReport() {
        const int rows = table_.RowCount();
        chainOf_.assign(static_cast<std::size_t>(rows), 0);
        TMadeAhead<TLineBlock> lineBlocks(rows >= kMadeAheadFrom, ChainLines());
        lineBlocks_ = &lineBlocks;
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

    // The lines of the rows of every chain, chains in the order of their first
    // rows: the order in which the report opens them.
    TMadeAhead<TLineBlock>::TMake ChainLines() const {
        const int rows = table_.RowCount();
        return [this, rows, scan = 1, member = kNone,
                reached = std::vector<std::uint8_t>(static_cast<std::size_t>(rows)),
                batch = std::vector<int>()](std::size_t, TLineBlock &block) mutable {
            while (batch.size() < kLineBlockRows) {
                if (member == kNone) { // the next row that begins a chain
                    while (scan < rows && (reached[static_cast<std::size_t>(scan)] || Next(scan) == kNone))
                        ++scan;
                    if (scan == rows)
                        break;
                    member = scan++;
                }
                batch.push_back(member);
                member = Next(member);
                if (member != kNone)
                    reached[static_cast<std::size_t>(member)] = 1;
            }
            if (batch.empty())
                return false;
            batch.erase(batch.begin(),
                        batch.begin() + static_cast<std::ptrdiff_t>(CopyLines(table_, batch, block)));
            return true;
        };
    }

    std::string_view NextLine() {
        if (lineBlock_ == nullptr || lineInBlock_ == lineBlock_->Lines()) {
            if (lineBlock_ != nullptr)
                lineBlocks_->Done(blocksTaken_ - 1);
            lineBlock_ = &lineBlocks_->Take(blocksTaken_++);
            lineInBlock_ = 0;
        }
        return lineBlock_->Line(lineInBlock_++);
    }

    // Opens the chain that begins at row `first` (a row in no open chain yet)
    // and returns its slot; its lines, taken in turn from the line blocks, are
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
            const std::string_view line = NextLine();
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
        LineTextInto(table_, LineCells(table_, row), line_);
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

    static constexpr int kNone = 0;
    static constexpr std::size_t kKeptBytes = 32 << 20;
    static constexpr std::size_t kLargeChainText = 64 << 10;

    const TCellTable &table_;
    const TCellTable &nameTable_;
    TReportLines &lines_;
    std::vector<int> nextSame_;
    std::vector<std::uint32_t> chainOf_; // by row: its chain's slot + 1, once opened
    std::vector<TChain> chains_;         // slots, open or free
    std::vector<std::uint32_t> free_;
    std::size_t keptBytes_ = 0;
    TMadeAhead<TLineBlock> *lineBlocks_ = nullptr; // during WriteReport
    const TLineBlock *lineBlock_ = nullptr;
    std::size_t blocksTaken_ = 0;
    std::size_t lineInBlock_ = 0; // of lineBlock_, the next to be taken
    std::string line_, prepared_, first_;
};

} // namespace

std::string ReportLine(const TCellTable &table, int row) {
    std::string line;
    LineTextInto(table, LineCells(table, row), line);
    return line;
}

int FindDuplicates(const TCellTable &table, TCellTable &nameTable, TReportLines &lines) {
    assert(&table != &nameTable);
    FillNameTable(table, nameTable);
    return TSearch(table, nameTable, lines).Run();
}

int FindDuplicates(const TCellTable &table, TCellTable &nameTable, TReport &report) {
    // Cleared before the search, so that a throw on too many pairs leaves no lines of an earlier
    // report.
    report.clear();
    TKeptLines kept(report);
    return FindDuplicates(table, nameTable, kept);
}

int FindDuplicates(const TCellTable &table, TReport &report) {
    TCellTable nameTable;
    return FindDuplicates(table, nameTable, report);
}

} // namespace vimorel
