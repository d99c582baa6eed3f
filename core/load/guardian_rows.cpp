#include "load/guardian_rows.h"

#include "support/prefetch.h"

#include <algorithm>  // std::count
#include <functional> // std::hash
#include <vector>

namespace vimorel {

namespace {

using namespace column;
constexpr std::string_view kGuardian = kGuardianProfile;
constexpr std::string_view kPupil = kPupilProfile;
// A guardian row is kept only with this column filled.
constexpr int kRequired = kActivationCode;

bool IsPupilOf(const TCellTable &t, int pupil, std::string_view guardianId) {
    return t.Cells(kProfile, pupil) == kPupil &&
           (t.Cells(kGuardian1, pupil) == guardianId || t.Cells(kGuardian2, pupil) == guardianId);
}

// The pupil row that guardian row r follows, or -1 when the row goes.
int PupilOf(const TCellTable &t, int r) {
    if (t.Cells(kProfile, r) != kGuardian || t.Cells(kRequired, r).empty())
        return -1;
    const std::string_view id = t.Cells(kIdentifier, r);
    if (IsPupilOf(t, r - 1, id))
        return r - 1;
    if (r >= 2 && t.Cells(kProfile, r - 1) == kGuardian && IsPupilOf(t, r - 2, id))
        return r - 2;
    return -1;
}

} // namespace

void ExtractGuardianRows(TCellTable &table, TProgress &progress) {
    const int n = table.RowCount();
    progress.SetProgressMaximum(n);
    progress.SetProgressVisible(true);

    table.SetColCount(table.ColCount() + kAppendedColumnCount);
    const int u = table.ColCount() - 1, f = u - 1, p = u - 2;

    // Every decision reads only rows above the one decided, and those are not
    // changed before their own turn: decide all first, then compact once.
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(n), 0);
    std::vector<int> pupils(static_cast<std::size_t>(n), -1);
    keep[0] = 1;
    for (int r = n - 1; r >= 1; --r) {
        progress.SetProgressPosition(n - r);
        pupils[static_cast<std::size_t>(r)] = PupilOf(table, r);
        keep[static_cast<std::size_t>(r)] = pupils[static_cast<std::size_t>(r)] >= 0;
    }

    struct TPupilCells {
        TCellRef id, lastName, firstName;
    };
    std::vector<TPupilCells> copied;
    copied.reserve(static_cast<std::size_t>(std::count(keep.begin() + 1, keep.end(), 1)));
    for (int r = 1; r < n; ++r)
        if (const int pupil = pupils[static_cast<std::size_t>(r)]; pupil >= 0)
            copied.push_back({table.CellRef(kIdentifier, pupil), table.CellRef(kLastName, pupil),
                              table.CellRef(kFirstName, pupil)});

    // The rows are widened in place as the removed ones leave room; the header
    // gets its new cells only then: widened on its own first, it would move to
    // the end of a cell store the load filled exactly, and the store would be
    // copied whole into one twice its size.
    table.KeepRows(keep, table.ColCount());
    table.SetCells(u, 0, kPupilIdentifierHeader);
    table.SetCells(f, 0, kPupilFirstNameHeader);
    table.SetCells(p, 0, kPupilLastNameHeader);
    for (std::size_t k = 0; k < copied.size(); ++k) {
        const int row = static_cast<int>(k) + 1;
        table.SetCellRef(u, row, copied[k].id);
        table.SetCellRef(p, row, copied[k].lastName);
        table.SetCellRef(f, row, copied[k].firstName);
    }
}

void RemoveRepeatedIdentifiers(TCellTable &table) {
    const int n = table.RowCount();
    if (n <= 2)
        return;
    // Open addressing: a slot holds a row number and 32 bits of its text's hash,
    // so that most probes settle without reading the other row's text.
    std::size_t capacity = 16;
    while (capacity < static_cast<std::size_t>(n) * 2)
        capacity *= 2;
    std::vector<std::uint64_t> slots(capacity, 0);
    const std::hash<std::string_view> hash;
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(n), 1);
    bool removed = false;
    // Hash first, then probe with the slots of rows a little ahead already
    // on their way to the cache: the probes are what costs at this size.
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(n));
    for (int r = 1; r < n; ++r)
        hashes[static_cast<std::size_t>(r)] = hash(table.Cells(kIdentifier, r));
    constexpr int kAhead = 16;
    for (int r = 1; r < n; ++r) {
        if (r + kAhead < n)
            Prefetch(&slots[hashes[static_cast<std::size_t>(r + kAhead)] & (capacity - 1)]);
        const std::string_view id = table.Cells(kIdentifier, r);
        const std::uint64_t h = hashes[static_cast<std::size_t>(r)];
        const std::uint64_t tag = h >> 32 << 32;
        std::size_t slot = h & (capacity - 1);
        for (;; slot = (slot + 1) & (capacity - 1)) {
            const std::uint64_t entry = slots[slot];
            if (entry == 0) {
                slots[slot] = tag | static_cast<std::uint32_t>(r);
                break;
            }
            if ((entry >> 32 << 32) == tag && table.Cells(kIdentifier, static_cast<int>(entry & 0xFFFFFFFF)) == id) {
                keep[static_cast<std::size_t>(r)] = 0;
                removed = true;
                break;
            }
        }
    }
    if (removed)
        table.KeepRows(keep);
}

} // namespace vimorel
