#include "load/guardian_rows.h"

#include "export_layout.h"

#include <algorithm> // std::count
#include <cstdint>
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

} // namespace vimorel
