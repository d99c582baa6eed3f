#include "duplicate_search.h"

#include "errors.h"
#include "name_normalization.h"

#include <algorithm>
#include <array>
#include <bit> // hash table size
#include <cassert>
#include <climits>
#include <cstdint>
#include <functional> // std::hash of the keys
#include <iterator>   // std::size
#include <string_view>
#include <utility>

namespace vimorel {

namespace {

constexpr int kLastNameColumn = 6;
constexpr int kFirstNameColumn = 5;
// Columns of the name table.
constexpr int kLastNameKey = 1;
constexpr int kFirstNameKey = 2;

struct TLinePart {
    int column;
    std::string_view separatorAfter;
};
constexpr TLinePart kLineParts[] = {
    {6, " --- "}, {5, "--- "}, {16, "--- "}, {17, "--- "}, {18, "--- "}, {3, "--- "}, {15, "--- "}, {14, ""},
};

// Rows are compared only within a run of rows whose last-name keys begin with
// the same byte; empty keys make a run of their own.
constexpr int kEmptyKeyInitial = 256;
int Initial(std::string_view lastNameKey) {
    return lastNameKey.empty() ? kEmptyKeyInitial : static_cast<unsigned char>(lastNameKey.front());
}

// The rows of a sorted table lie all over memory, and nearly every cell read
// misses the cache: the references are gathered first in a loop light enough
// to keep many reads in flight, and each text is fetched some rows ahead.
constexpr int kReadAhead = 16;

void FillNameTable(const TCellTable &table, TCellTable &nameTable) {
    const int rows = table.RowCount();
    std::vector<TCellRef> names(static_cast<std::size_t>(rows) * 2);
    for (int r = 1; r < rows; ++r) {
        names[2 * static_cast<std::size_t>(r)] = table.CellRef(kLastNameColumn, r);
        names[2 * static_cast<std::size_t>(r) + 1] = table.CellRef(kFirstNameColumn, r);
    }
    nameTable.Clear();
    nameTable.SetColCount(kFirstNameKey + 1);
    nameTable.Reserve(static_cast<std::size_t>(rows), static_cast<std::size_t>(rows) * (kFirstNameKey + 1));
    std::string key;
    for (int r = 1; r < rows; ++r) {
        const std::size_t at = 2 * static_cast<std::size_t>(r);
        if (r + kReadAhead < rows) {
            __builtin_prefetch(table.Text(names[at + 2 * kReadAhead]).data());
            __builtin_prefetch(table.Text(names[at + 2 * kReadAhead + 1]).data());
        }
        nameTable.SetRowCount(r + 1);
        nameTable.AppendCellToLastRow(TCellRef{}); // column 0 is not used
        NormalizeNameInto(table.Text(names[at]), key);
        nameTable.AppendCellToLastRow(nameTable.StoreText(key));
        NormalizeNameInto(table.Text(names[at + 1]), key);
        nameTable.AppendCellToLastRow(nameTable.StoreText(key));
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

// Replaces `line` with the line of those cells.
void LineTextInto(const TCellTable &table, const TLineCells &cells, std::string &line) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        size += cells[i].Size() + kLineParts[i].separatorAfter.size();
    line.clear();
    line.reserve(size);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        line += table.Text(cells[i]);
        line += kLineParts[i].separatorAfter;
    }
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
// with the same two keys, so that scanning a row's followers costs only the
// pairs it takes part in: the same pairs, in the same order, as comparing each
// row with every following row of its run. The links also give the number of
// pairs before any is reported; the lines are then written a batch of pairs
// at a time.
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
        pairs_.reserve(std::min<std::size_t>(kBatch, pairs));
        for (int a = 1; a <= table_.RowCount() - 2; ++a)
            ScanFollowingRows(a);
        WriteReport();
        return duplicateCount_;
    }

private:
    std::string_view LastName(int r) const { return nameTable_.Cells(kLastNameKey, r); }
    std::string_view FirstName(int r) const { return nameTable_.Cells(kFirstNameKey, r); }

    // Fills nextSame_ through an open-addressing table that maps the keys to
    // the latest row holding them. The hashes are computed first so that the
    // slot of a later row can be fetched while this one is placed.
    void LinkEqualKeys() {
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

    void ScanFollowingRows(int a) {
        for (int j = nextSame_[static_cast<std::size_t>(a)]; j != kNone;
             j = nextSame_[static_cast<std::size_t>(j)])
            ReportPair(a, j);
    }

    void ReportPair(int a, int j) {
        pairs_.emplace_back(a, j);
        ++duplicateCount_;
        if (pairs_.size() == kBatch) {
            WriteReport();
            pairs_.clear();
        }
    }

    // Three lines per pair of the batch. A row of many pairs would have its
    // line made and prepared again for each: the prepared lines are kept (up
    // to kKeptBytes, then forgotten all at once) and reused. The rows of the pairs lie all
    // over the table: the cells of the rows not kept some pairs ahead are read
    // and their texts fetched while the lines of this pair are written.
    void WriteReport() {
        constexpr std::size_t kAhead = 8;
        struct TAhead {
            std::array<TLineCells, 2> cells;
            std::array<bool, 2> read{};
        };
        std::array<TAhead, kAhead> ahead;
        const auto readAhead = [&](std::size_t k) {
            TAhead &next = ahead[k % kAhead];
            const int rows[2] = {pairs_[k].first, pairs_[k].second};
            for (std::size_t side = 0; side < 2; ++side) {
                next.read[side] = !IsKept(rows[side]);
                if (next.read[side]) {
                    next.cells[side] = LineCells(table_, rows[side]);
                    PrefetchTexts(table_, next.cells[side]);
                }
            }
        };
        if (pairs_.empty())
            return;
        if (kept_.empty())
            kept_.resize(static_cast<std::size_t>(table_.RowCount()));
        // Whether a row's line is kept is looked up further ahead still.
        const auto fetchKept = [&](std::size_t k) {
            __builtin_prefetch(&kept_[static_cast<std::size_t>(pairs_[k].second)]);
        };
        for (std::size_t k = 0; k < std::min(2 * kAhead, pairs_.size()); ++k)
            fetchKept(k);
        for (std::size_t k = 0; k < std::min(kAhead, pairs_.size()); ++k)
            readAhead(k);
        for (std::size_t k = 0; k < pairs_.size(); ++k) {
            const TAhead here = ahead[k % kAhead];
            if (k + 2 * kAhead < pairs_.size())
                fetchKept(k + 2 * kAhead);
            if (k + kAhead < pairs_.size())
                readAhead(k + kAhead);
            lines_.Append(Line(pairs_[k].first, here.read[0] ? &here.cells[0] : nullptr));
            lines_.Append(Line(pairs_[k].second, here.read[1] ? &here.cells[1] : nullptr));
            lines_.Append({});
        }
    }

    bool IsKept(int row) const { return kept_[static_cast<std::size_t>(row)].size > 0; }

    // The row's prepared line, kept or made (from `cells` when they have been
    // read); valid until the next call.
    std::string_view Line(int row, const TLineCells *cells) {
        TKeptLine &at = kept_[static_cast<std::size_t>(row)];
        if (at.size > 0)
            return std::string_view(keptText_).substr(at.offset, at.size - 1);
        LineTextInto(table_, cells ? *cells : LineCells(table_, row), line_);
        lines_.Prepare(line_, prepared_);
        if (keptText_.size() + prepared_.size() > kKeptBytes) {
            for (const int r : keptRows_)
                kept_[static_cast<std::size_t>(r)] = {};
            keptRows_.clear();
            keptText_.clear();
        }
        at = {static_cast<std::uint32_t>(keptText_.size()), static_cast<std::uint32_t>(prepared_.size() + 1)};
        keptText_ += prepared_;
        keptRows_.push_back(row);
        return prepared_;
    }

    static constexpr int kNone = 0;
    static constexpr std::size_t kBatch = 4096;
    static constexpr std::size_t kKeptBytes = 32 << 20;

    struct TKeptLine {
        std::uint32_t offset = 0;
        std::uint32_t size = 0; // the line's size + 1; 0: not kept
    };

    const TCellTable &table_;
    const TCellTable &nameTable_;
    TReportLines &lines_;
    std::string line_, prepared_;
    std::vector<TKeptLine> kept_; // by row, made on the first pair
    std::string keptText_;
    std::vector<int> keptRows_;
    std::vector<int> nextSame_;
    std::vector<std::pair<int, int>> pairs_;
    int duplicateCount_ = 0;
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
    report.clear();
    TKeptLines kept(report);
    return FindDuplicates(table, nameTable, kept);
}

int FindDuplicates(const TCellTable &table, TReport &report) {
    TCellTable nameTable;
    return FindDuplicates(table, nameTable, report);
}

} // namespace vimorel
