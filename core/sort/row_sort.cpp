#include "sort/row_sort.h"

#include "sort/collation.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv> // row numbers
#include <cstdint>
#include <cstring>
#include <memory> // the merge buffer
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vimorel {

namespace {

// Each row's entry is "key cell" + "@" + row text. The rows are ordered by the
// first bytes of their entry's sort key, computed once per row; rows whose
// keys agree on them are ordered by the next bytes of their keys, computed for
// them alone, and rows whose keys are equal to their ends by their whole
// entries. A tie between whole entries falls back on the row's place in the
// file, which makes the sort stable.
//
// Writing an entry back as row text, from after its first "@", gives the row
// its own cells again, with " " in the empty ones, no hidden cells, and a
// changed column 0 when the key holds an "@" (renumbered afterwards) - unless
// a line break in the text cuts it elsewhere than between the cells. So rows
// are moved whole and filled with spaces, and only rows with such a line break
// go through their text.

constexpr std::size_t kPartWords = 4;
constexpr std::size_t kPartBytes = kPartWords * 8; // of sort key per row and round
// Each round works its key out from the start again; rows still tied after
// this many are compared whole.
constexpr std::size_t kPartRounds = 4;

std::string EntryText(const TCellTable &table, int keyColumn, int row) {
    std::string entry(table.Cells(keyColumn, row));
    entry += '@';
    entry += table.RowText(row);
    return entry;
}

bool HasLineBreak(std::string_view text) {
    const char *p = text.data();
    const std::size_t n = text.size();
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] == '\r' || p[i] == '\n')
                return true;
        return false;
    }
    // Eight bytes at a time, the last eight overlapping: a word holds a byte
    // equal to b when word ^ (b * ones) holds a 0 byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    const auto holdsBreak = [&](const char *at) {
        std::uint64_t w;
        std::memcpy(&w, at, 8);
        const std::uint64_t cr = w ^ '\r' * kOnes, lf = w ^ '\n' * kOnes;
        return (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs;
    };
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (holdsBreak(p + i))
            return true;
    return holdsBreak(p + n - 8) != 0;
}

// The pieces of one row's entry: key, "@", then each shown cell and CR LF.
class TEntryPieces {
public:
    explicit TEntryPieces(int colCount) : pieces_(2 + 2 * static_cast<std::size_t>(colCount), "\r\n") {
        pieces_[1] = "@";
    }

    void Read(const TCellTable &table, int keyColumn, int row) {
        pieces_[0] = table.Cells(keyColumn, row);
        for (std::size_t c = 0; 2 + 2 * c < pieces_.size(); ++c)
            pieces_[2 + 2 * c] = table.Cells(static_cast<int>(c), row);
    }

    std::span<const std::string_view> All() const { return pieces_; }

    // Whether the row must go through its text (see above).
    bool HasCuttingLineBreak() const {
        const std::string_view key = pieces_[0];
        const std::size_t at = key.find('@');
        return (at != std::string_view::npos && HasLineBreak(key.substr(at + 1))) || CellHasLineBreak();
    }

private:
    std::string_view Cell(std::size_t c) const { return pieces_[2 + 2 * c]; }

    bool CellHasLineBreak() const {
        // Cells that lie one separator apart in memory, as the fields of a
        // loaded line do, are scanned as one span, separators included; a line
        // break found in a span is then looked for cell by cell. (A separator
        // byte shares a memory page with a cell byte, so reading it is safe.)
        const auto address = [](const char *p) { return reinterpret_cast<std::uintptr_t>(p); };
        const std::size_t cells = pieces_.size() / 2 - 1;
        for (std::size_t first = 0, end = 0; first < cells; first = end) {
            std::size_t size = Cell(first).size();
            for (end = first + 1;
                 end < cells && address(Cell(end).data()) == address(Cell(first).data()) + size + 1; ++end)
                size += 1 + Cell(end).size();
            if (HasLineBreak(std::string_view(Cell(first).data(), size)))
                for (std::size_t c = first; c < end; ++c)
                    if (HasLineBreak(Cell(c)))
                        return true;
        }
        return false;
    }

    std::vector<std::string_view> pieces_;
};

// One row and a part of its entry's sort key.
struct TSortRecord {
    std::array<std::uint64_t, kPartWords> part; // big-endian words: integer order is byte order
    int row;
    bool ended; // the key ends inside the part
};

TSortRecord MakeRecord(const TEntryPieces &entry, int row, std::size_t offset) {
    std::array<std::uint8_t, kPartBytes> bytes;
    TSortRecord record;
    record.ended = SortKeyPart(entry.All(), offset, bytes);
    record.row = row;
    for (std::size_t w = 0; w < kPartWords; ++w) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i)
            word = word << 8 | bytes[w * 8 + i];
        record.part[w] = word;
    }
    return record;
}

struct TComesBefore {
    bool operator()(const TSortRecord &a, const TSortRecord &b) const {
        for (std::size_t w = 0; w < kPartWords; ++w)
            if (a.part[w] != b.part[w])
                return a.part[w] < b.part[w];
        return a.row < b.row;
    }
};

// Rows whose keys are equal to their ends, in file order: by their whole entries.
void OrderByWholeEntries(const TCellTable &table, int keyColumn, std::span<int> rows) {
    std::vector<std::pair<std::string, int>> entries;
    for (const int r : rows)
        entries.emplace_back(EntryText(table, keyColumn, r), r);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return CollateTexts(a.first, b.first) < 0; });
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = entries[i].second;
}

// Below this many rows a slice of the key or row work costs less than
// starting a thread for it (measured: a thread costs some tens of
// microseconds, a row's key part a few hundred nanoseconds).
constexpr std::size_t kRowsPerSlice = 8192;

// Sorts `items` by `less`, a strict total order (no two items equivalent, as
// rows that tie on their key parts differ in their row), so that there is one
// sorted order whatever the thread count: slices are sorted on their threads,
// then merged pairwise round after round, each round's output cut into
// slices of its own, at places found by binary search in the two inputs.
// Returns where the sorted items are: `items`, or a block of `spare`, which
// is allocated for the merges.
// One function: the rounds of merges share the slices and the two buffers.
template <typename T, typename Less>
std::span<T> ParallelSort(std::span<T> items, std::unique_ptr<T[]> &spare, Less less) {
    const std::size_t n = items.size();
    const std::size_t slices = SliceCount(n, kRowsPerSlice);
    if (slices == 1) {
        std::sort(items.begin(), items.end(), less);
        return items;
    }
    // The runs sorted so far, as the places where they start, then n.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < slices; ++i)
        starts.push_back(SliceOf(n, slices, i).begin);
    starts.push_back(n);
    RunSlices(n, slices, [&](const TSlice &slice) {
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(slice.begin),
                  items.begin() + static_cast<std::ptrdiff_t>(slice.end), less);
    });

    spare = std::make_unique_for_overwrite<T[]>(n);
    std::span<T> from = items, to(spare.get(), n);
    while (starts.size() > 2) {
        // Run 2k and run 2k + 1 become run k; an odd last run is copied.
        std::vector<std::size_t> merged;
        for (std::size_t k = 0; k + 1 < starts.size(); k += 2)
            merged.push_back(starts[k]);
        merged.push_back(n);
        ParallelFor(n, kRowsPerSlice, [&](const TSlice &slice) {
            // The pairs whose output overlaps the slice, each from the place in
            // its two runs where that part of the output begins.
            for (std::size_t k = 0; k + 1 < merged.size(); ++k) {
                const std::size_t begin = std::max(slice.begin, merged[k]);
                const std::size_t end = std::min(slice.end, merged[k + 1]);
                if (begin >= end)
                    continue;
                const std::size_t a = merged[k], b = std::min(starts[2 * k + 1], n),
                                  c = 2 * k + 2 < starts.size() ? starts[2 * k + 2] : n;
                const std::span<const T> left = from.subspan(a, b - a), right = from.subspan(b, c - b);
                // How many of the first d outputs come from the left run; the
                // left one first among equals.
                const auto split = [&](std::size_t d) {
                    std::size_t lo = d > right.size() ? d - right.size() : 0, hi = std::min(d, left.size());
                    while (lo < hi) {
                        const std::size_t i = lo + (hi - lo) / 2;
                        if (!less(right[d - i - 1], left[i]))
                            lo = i + 1;
                        else
                            hi = i;
                    }
                    return lo;
                };
                const std::size_t i0 = split(begin - a), i1 = split(end - a);
                std::merge(left.begin() + static_cast<std::ptrdiff_t>(i0),
                           left.begin() + static_cast<std::ptrdiff_t>(i1),
                           right.begin() + static_cast<std::ptrdiff_t>(begin - a - i0),
                           right.begin() + static_cast<std::ptrdiff_t>(end - a - i1),
                           to.begin() + static_cast<std::ptrdiff_t>(begin), less);
            }
        });
        std::swap(from, to);
        starts = std::move(merged);
    }
    return from;
}

// A range of places in the sorted order whose rows are still tied.
struct TRun {
    std::size_t first = 0;
    std::size_t size = 0;
};

// Fills `order` with the rows of `records` (the first part of each row's key,
// in file order), sorted: by that part, then each run of rows whose parts agree
// by the next part of their keys, and so on; rows whose keys are equal to their
// ends, or still tied after the last round, by their whole entries.
void OrderByKeyParts(const TCellTable &table, int keyColumn, std::span<TSortRecord> firstParts,
                     std::span<int> order, TEntryPieces &entry) {
    // `records` holds the parts of the rows of `runs`, run after run, sorted
    // already in the first round.
    std::unique_ptr<TSortRecord[]> spare;
    std::span<TSortRecord> records = ParallelSort(firstParts, spare, TComesBefore());
    std::vector<TSortRecord> later;
    std::vector<TRun> runs = {{0, order.size()}};
    for (std::size_t offset = 0; !runs.empty(); offset += kPartBytes) {
        std::vector<TRun> tied;
        std::size_t at = 0;
        for (const TRun &run : runs) {
            const auto group = records.subspan(at, run.size);
            at += run.size;
            if (offset > 0)
                std::sort(group.begin(), group.end(), TComesBefore());
            for (std::size_t first = 0, end = 0; first < group.size(); first = end) {
                for (end = first + 1; end < group.size() && group[end].part == group[first].part; ++end) {
                }
                for (std::size_t k = first; k < end; ++k)
                    order[run.first + k] = group[k].row;
                if (end - first == 1)
                    continue;
                const TRun sub{run.first + first, end - first};
                if (group[first].ended || offset + kPartBytes >= kPartRounds * kPartBytes)
                    OrderByWholeEntries(table, keyColumn, order.subspan(sub.first, sub.size));
                else
                    tied.push_back(sub);
            }
        }
        if (tied.empty())
            break;
        // The next parts are worked out in file order, which reads the rows in
        // memory order, and gathered run by run.
        std::vector<int> runOf(static_cast<std::size_t>(table.RowCount()), -1);
        std::vector<std::size_t> fill(tied.size());
        std::size_t size = 0;
        for (std::size_t k = 0; k < tied.size(); ++k) {
            for (std::size_t i = 0; i < tied[k].size; ++i)
                runOf[static_cast<std::size_t>(order[tied[k].first + i])] = static_cast<int>(k);
            fill[k] = size;
            size += tied[k].size;
        }
        later.resize(size);
        for (int r = 1; r < table.RowCount(); ++r) {
            if (const int k = runOf[static_cast<std::size_t>(r)]; k >= 0) {
                entry.Read(table, keyColumn, r);
                later[fill[static_cast<std::size_t>(k)]++] = MakeRecord(entry, r, offset + kPartBytes);
            }
        }
        records = later;
        runs = std::move(tied);
    }
}

std::string_view DigitsOf(int number, char (&digits)[16]) {
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return std::string_view(digits, static_cast<std::size_t>(end - digits));
}

} // namespace

// One function: the row numbers and the rows read through their text, made
// in the first pass, are used by the last ones.
void SortRowsByColumn(TCellTable &table, int keyColumn) {
    assert(keyColumn >= 0);
    const int rows = table.RowCount();
    if (rows < 2)
        return;
    const auto dataRows = static_cast<std::size_t>(rows - 1);

    // Rows with a line break in a cell go through their text (see above); a
    // table that holds none needs no scan. The text of each row number k:
    // where column 0 of row k already reads k (as the load's numbering leaves
    // it), that cell's text serves again; only the others are stored.
    const bool lineBreaks = table.MayHoldLineBreaks();
    std::vector<std::uint8_t> throughText(lineBreaks ? static_cast<std::size_t>(rows) : 0, 0);
    std::vector<TCellRef> numbers(static_cast<std::size_t>(rows));
    std::vector<std::uint8_t> numbered(static_cast<std::size_t>(rows), 0);
    const auto records = std::make_unique_for_overwrite<TSortRecord[]>(dataRows);
    ParallelFor(dataRows, kRowsPerSlice, [&](const TSlice &slice) {
        TEntryPieces entry(table.ColCount());
        char digits[16];
        for (std::size_t i = slice.begin; i < slice.end; ++i) {
            const int r = static_cast<int>(i) + 1;
            entry.Read(table, keyColumn, r);
            records[i] = MakeRecord(entry, r, 0);
            if (lineBreaks)
                throughText[static_cast<std::size_t>(r)] = entry.HasCuttingLineBreak();
            if (table.Cells(0, r) == DigitsOf(r, digits)) {
                numbers[static_cast<std::size_t>(r)] = table.CellRef(0, r);
                numbered[static_cast<std::size_t>(r)] = 1;
            }
        }
    });
    char digits[16];
    for (int k = 1; k < rows; ++k)
        if (!numbered[static_cast<std::size_t>(k)])
            numbers[static_cast<std::size_t>(k)] = table.StoreText(DigitsOf(k, digits));
    const auto goesThroughText = [&](int r) {
        return lineBreaks && throughText[static_cast<std::size_t>(r)];
    };

    std::vector<int> order(dataRows);
    TEntryPieces entry(table.ColCount());
    OrderByKeyParts(table, keyColumn, std::span(records.get(), dataRows), order, entry);

    // Rows are filled and given the number of the place they go to in file
    // order, which walks their cells in memory order; the same cells as
    // moving them first and renumbering them all afterwards. A row that holds
    // no cell of its own gets its number on this thread.
    std::vector<int> place(static_cast<std::size_t>(rows));
    for (std::size_t k = 0; k < order.size(); ++k)
        place[static_cast<std::size_t>(order[k])] = static_cast<int>(k) + 1;
    const auto numberOf = [&](int r) {
        return numbers[static_cast<std::size_t>(place[static_cast<std::size_t>(r)])];
    };
    std::vector<std::uint8_t> unnumbered(static_cast<std::size_t>(rows), 0);
    ParallelFor(dataRows, kRowsPerSlice, [&](const TSlice &slice) {
        for (std::size_t i = slice.begin; i < slice.end; ++i) {
            const int r = static_cast<int>(i) + 1;
            if (goesThroughText(r))
                continue;
            table.FillRowWithSpaces(r);
            if (table.HoldsCell(0, r))
                table.SetCellRef(0, r, numberOf(r));
            else
                unnumbered[static_cast<std::size_t>(r)] = 1;
        }
    });
    for (int r = 1; r < rows; ++r)
        if (unnumbered[static_cast<std::size_t>(r)])
            table.SetCellRef(0, r, numberOf(r));
    table.PermuteRows(1, order);
    if (!lineBreaks)
        return;
    for (int r = 1; r < rows; ++r) {
        if (goesThroughText(order[static_cast<std::size_t>(r - 1)])) {
            const std::string text = EntryText(table, keyColumn, r);
            table.SetRowText(r, std::string_view(text).substr(text.find('@') + 1));
            table.SetCellRef(0, r, numbers[static_cast<std::size_t>(r)]);
        }
    }
}

} // namespace vimorel
