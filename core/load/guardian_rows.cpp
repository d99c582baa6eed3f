#include "load/guardian_rows.h"

#include "export_layout.h"
#include "support/parallel_for.h"

#include <cassert>
#include <cstdint>
#include <memory> // the pupils' cells
#include <vector>

namespace vimorel {

namespace {

using namespace column;
constexpr std::string_view kGuardian = kGuardianProfile;
constexpr std::string_view kPupil = kPupilProfile;
// A guardian row is kept only with this column filled.
constexpr int kRequired = kActivationCode;

// Below this many rows a slice costs less than starting a thread for it.
constexpr std::size_t kRowsPerSlice = 16384;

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

// One function: its passes over the rows share the decisions and the counts
// of the rows kept, which a split would hand from one to the next.
void ExtractGuardianRows(TCellTable &table, TProgress &progress) {
    const int n = table.RowCount();
    progress.SetProgressMaximum(n);
    progress.SetProgressVisible(true);

    table.SetColCount(table.ColCount() + kAppendedColumnCount);
    const int u = table.ColCount() - 1, f = u - 1, p = u - 2;

    // Every decision reads only rows above the one decided, and those are not
    // changed before their own turn: decide all first (on several threads for
    // a large table), then compact once. The progress goes through the rows
    // from the bottom up as the step describes it, on this thread.
    const auto rows = static_cast<std::size_t>(n);
    std::vector<std::uint8_t> keep(rows, 0);
    // Written for every row by the decisions: not filled beforehand on this thread.
    const auto pupils = std::make_unique_for_overwrite<int[]>(rows);
    keep[0] = 1;
    const std::size_t slices = SliceCount(rows - 1, kRowsPerSlice);
    std::vector<std::size_t> keptBefore(slices + 1, 0); // kept rows in the slices before each
    RunSlices(rows - 1, slices, [&](const TSlice &slice) {
        std::size_t kept = 0;
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r) {
            pupils[r] = PupilOf(table, static_cast<int>(r));
            keep[r] = pupils[r] >= 0;
            kept += keep[r];
        }
        keptBefore[slice.index + 1] = kept;
    });
    for (int r = n - 1; r >= 1; --r)
        progress.SetProgressPosition(n - r);
    for (std::size_t s = 0; s < slices; ++s)
        keptBefore[s + 1] += keptBefore[s];

    struct TPupilCells {
        TCellRef id, lastName, firstName;
    };
    const auto copied = std::make_unique_for_overwrite<TPupilCells[]>(keptBefore[slices]);
    RunSlices(rows - 1, slices, [&](const TSlice &slice) {
        std::size_t k = keptBefore[slice.index];
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r)
            if (const int pupil = pupils[r]; pupil >= 0)
                copied[k++] = {table.CellRef(kIdentifier, pupil), table.CellRef(kLastName, pupil),
                               table.CellRef(kFirstName, pupil)};
    });

    // The rows are widened in place as the removed ones leave room; the header
    // gets its new cells only then: widened on its own first, it would move to
    // the end of a cell store the load filled exactly, and the store would be
    // copied whole into one twice its size. Widened, every row holds its new
    // cells, which can then be written on several threads.
    table.KeepRows(keep, table.ColCount());
    table.SetCells(u, 0, kPupilIdentifierHeader);
    table.SetCells(f, 0, kPupilFirstNameHeader);
    table.SetCells(p, 0, kPupilLastNameHeader);
    ParallelFor(keptBefore[slices], kRowsPerSlice, [&](const TSlice &slice) {
        for (std::size_t k = slice.begin; k < slice.end; ++k) {
            const int row = static_cast<int>(k) + 1;
            assert(table.HoldsCell(u, row));
            table.SetCellRef(u, row, copied[k].id);
            table.SetCellRef(p, row, copied[k].lastName);
            table.SetCellRef(f, row, copied[k].firstName);
        }
    });
}

} // namespace vimorel
