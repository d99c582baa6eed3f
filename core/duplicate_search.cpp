#include "duplicate_search.h"

#include "name_normalization.h"

#include <bit> // hash table size
#include <cassert>
#include <cstdint>
#include <functional> // std::hash of the keys
#include <string_view>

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

void FillNameTable(const TCellTable &table, TCellTable &nameTable) {
    const int rows = table.RowCount();
    nameTable.Clear();
    nameTable.SetColCount(kFirstNameKey + 1);
    nameTable.Reserve(static_cast<std::size_t>(rows), static_cast<std::size_t>(rows) * (kFirstNameKey + 1));
    std::string key;
    for (int r = 1; r < rows; ++r) {
        nameTable.SetRowCount(r + 1);
        nameTable.AppendCellToLastRow(TCellRef{}); // column 0 is not used
        NormalizeNameInto(table.Cells(kLastNameColumn, r), key);
        nameTable.AppendCellToLastRow(nameTable.StoreText(key));
        NormalizeNameInto(table.Cells(kFirstNameColumn, r), key);
        nameTable.AppendCellToLastRow(nameTable.StoreText(key));
    }
}

// The pairs of one search. Every row is linked to the next row of the same run
// with the same two keys, so that scanning a row's followers costs only the
// pairs it takes part in: the same pairs, in the same order, as comparing each
// row with every following row of its run.
class TSearch {
public:
    TSearch(const TCellTable &table, const TCellTable &nameTable, TReport &report)
        : table_(table), nameTable_(nameTable), report_(report) {}

    int Run() {
        LinkEqualKeys();
        for (int a = 1; a <= table_.RowCount() - 2; ++a)
            ScanFollowingRows(a);
        return duplicateCount_;
    }

private:
    std::string_view LastName(int r) const { return nameTable_.Cells(kLastNameKey, r); }
    std::string_view FirstName(int r) const { return nameTable_.Cells(kFirstNameKey, r); }

    // Fills nextSame_ with an open-addressing table that maps the keys to the
    // latest row holding them.
    void LinkEqualKeys() {
        const int rows = table_.RowCount();
        nextSame_.assign(static_cast<std::size_t>(rows), kNone);
        std::vector<std::uint64_t> hashes(static_cast<std::size_t>(rows));
        const std::size_t slotCount = std::bit_ceil(static_cast<std::size_t>(rows) * 2);
        std::vector<int> slots(slotCount, kNone); // a row index; row 0 is never a data row
        const std::hash<std::string_view> hash;
        int runStart = 1;
        for (int r = 1; r < rows; ++r) {
            const std::string_view last = LastName(r), first = FirstName(r);
            if (r > 1 && Initial(last) != Initial(LastName(r - 1)))
                runStart = r;
            const std::uint64_t h = hash(last) * 0x9E3779B97F4A7C15u ^ hash(first);
            hashes[static_cast<std::size_t>(r)] = h;
            std::size_t s = h & (slotCount - 1);
            for (;; s = (s + 1) & (slotCount - 1)) {
                const int p = slots[s];
                if (p == kNone)
                    break;
                if (hashes[static_cast<std::size_t>(p)] == h && LastName(p) == last &&
                    FirstName(p) == first) {
                    // Equal keys share their initial, so p is in this run unless
                    // a row of another initial lies between them.
                    if (p >= runStart)
                        nextSame_[static_cast<std::size_t>(p)] = r;
                    break;
                }
            }
            slots[s] = r;
        }
    }

    void ScanFollowingRows(int a) {
        for (int j = nextSame_[static_cast<std::size_t>(a)]; j != kNone;
             j = nextSame_[static_cast<std::size_t>(j)])
            ReportPair(a, j);
    }

    void ReportPair(int a, int j) {
        report_.push_back(ReportLine(table_, a));
        report_.push_back(ReportLine(table_, j));
        report_.emplace_back();
        ++duplicateCount_;
    }

    static constexpr int kNone = 0;

    const TCellTable &table_;
    const TCellTable &nameTable_;
    TReport &report_;
    std::vector<int> nextSame_;
    int duplicateCount_ = 0;
};

} // namespace

std::string ReportLine(const TCellTable &table, int row) {
    // A cell kept beyond the shown columns is not part of the table the user sees.
    const auto cell = [&](int col) {
        return col < table.ColCount() ? table.Cells(col, row) : std::string_view{};
    };
    std::size_t size = 0;
    for (const TLinePart &part : kLineParts)
        size += cell(part.column).size() + part.separatorAfter.size();
    std::string line;
    line.reserve(size);
    for (const TLinePart &part : kLineParts) {
        line += cell(part.column);
        line += part.separatorAfter;
    }
    return line;
}

int FindDuplicates(const TCellTable &table, TCellTable &nameTable, TReport &report) {
    assert(&table != &nameTable);
    report.clear();
    FillNameTable(table, nameTable);
    return TSearch(table, nameTable, report).Run();
}

int FindDuplicates(const TCellTable &table, TReport &report) {
    TCellTable nameTable;
    return FindDuplicates(table, nameTable, report);
}

} // namespace vimorel
