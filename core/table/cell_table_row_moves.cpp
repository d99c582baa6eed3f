// The cell table's rows moved: one removed, the kept ones moved down, all
// of them reordered. The table's storage and its other members are in
// cell_table.cpp.
#include "table/cell_table.h"

#include "support/large_memory.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vimorel {

void TCellTable::RemoveRow(int row) {
    assert(row > 0 && row < RowCount());
    // Row by row, as the grid does it; bulk removals go through KeepRows.
    for (int i = row; i < RowCount() - 1; ++i)
        for (int c = 0; c < colCount_; ++c)
            SetCellRef(c, i, CellRef(c, i + 1));
    rows_.pop_back();
}

bool TCellTable::HoldsHiddenCells(const TRow &row) const {
    const auto cols = static_cast<std::uint32_t>(colCount_);
    return row.count > cols || row.spaceTo > cols;
}

// KeepRows cuts the table into pieces of this many rows (one piece for a
// small table), moved one after another or side by side (see TKeptPlan).
// A thread takes at least this many rows (measured) of the scan that plans
// the moves, of a run of widened rows and their cells, of a run of rows
// moved alone (so quick that it needs more to be worth a thread).
constexpr std::size_t kRowsPerPiece = 4096;
constexpr std::size_t kScannedRowsPerThread = 16384;
constexpr std::size_t kWidenedRowsPerThread = 8192;
constexpr std::size_t kRowsAlonePerThread = 65536;
constexpr std::uint64_t kNoCell = UINT64_MAX;
constexpr std::size_t kNoPiece = SIZE_MAX;

// Where KeepRows moves the kept rows, piece by piece. Each piece's rows go
// down in row order, as one pass over the whole table would move them: a
// row's new cells may cover cells that rows before it held, never cells of a
// later kept row (the cells cannot move in place otherwise). Pieces move side
// by side in runs of consecutive pieces: a piece starts a new run when its
// rows or cells go over those of an earlier piece of the run, which may not
// have read them yet; each run starts once the one before it is done.
struct TCellTable::TKeptPlan {
    struct TPiece {
        TSlice rows;
        std::size_t kept = 0;                           // rows kept
        std::uint64_t cells = 0;                        // cells they hold afterwards
        std::uint64_t firstCell = kNoCell, endCell = 0; // the span of the cells they hold now
        std::uint64_t endLimit = kNoCell;               // where the piece's cells may end at most
        bool hidden = false;                            // some row holds cells beyond ColCount
        std::size_t rowTo = 0;                          // where the first kept row goes
        std::uint64_t cellTo = 0;                       // and its cells
    };
    std::vector<TPiece> pieces;
    std::vector<std::size_t> runs; // first piece of each run, then pieces.size()
    std::size_t rows = 0;          // rows kept
    std::uint64_t cells = 0;       // cells they hold afterwards
    bool cellsMove = false;        // the rows are widened, so their cells move too
    bool hidden = false;
    bool fits = true; // no cell goes over one still to be read

    void Place(std::uint64_t poolSize);
    void SplitIntoRuns();
};

void TCellTable::KeepRows(const std::vector<std::uint8_t> &keep, int minCells) {
    assert(keep.size() == rows_.size() && keep[0] && minCells <= colCount_);
    const auto wanted = static_cast<std::uint32_t>(std::max(minCells, 0));
    const TKeptPlan plan = PlanKeptRows(keep, wanted);
    if (plan.hidden || !plan.fits)
        RebuildKeptRows(keep, wanted);
    else
        MoveKeptRows(keep, wanted, plan);
}

TCellTable::TKeptPlan TCellTable::PlanKeptRows(const std::vector<std::uint8_t> &keep,
                                               std::uint32_t wanted) const {
    TKeptPlan plan;
    plan.cellsMove = wanted > 0;
    const std::size_t n = rows_.size();
    const std::size_t count = n < 2 * kRowsPerPiece ? 1 : n / kRowsPerPiece;
    plan.pieces.resize(count);
    const auto cols = static_cast<std::uint32_t>(colCount_);
    ParallelFor(count, kScannedRowsPerThread / kRowsPerPiece, [&](const TSlice &slice) {
        // In locals: a store through the piece could change the flags, for
        // all the compiler knows.
        const TRow *const rows = rows_.data();
        const std::uint8_t *const kept = keep.data();
        for (std::size_t k = slice.begin; k < slice.end; ++k) {
            TKeptPlan::TPiece p;
            p.rows = SliceOf(n, count, k);
            std::uint32_t widest = 0; // hidden cells stay with their position, also those of a row that goes
            if (!plan.cellsMove) {
                for (std::size_t i = p.rows.begin; i < p.rows.end; ++i) {
                    widest = std::max({widest, rows[i].count, rows[i].spaceTo});
                    p.kept += kept[i];
                }
            } else {
                // From the piece's last row up: a row's cells end as many
                // cells before the piece's as the kept rows below it take,
                // and must end before the first cell of any of them.
                for (std::size_t i = p.rows.end; i-- > p.rows.begin;) {
                    const TRow r = rows[i];
                    widest = std::max({widest, r.count, r.spaceTo});
                    if (!kept[i])
                        continue;
                    if (p.firstCell != kNoCell)
                        p.endLimit = std::min(p.endLimit, p.firstCell + p.cells);
                    p.cells += std::max(wanted, r.count);
                    ++p.kept;
                    if (r.count > 0) {
                        p.firstCell = std::min(p.firstCell, r.start);
                        p.endCell = std::max(p.endCell, r.start + r.count);
                    }
                }
            }
            p.hidden = widest > cols;
            plan.pieces[k] = p;
        }
    });
    plan.Place(pool_.size());
    plan.SplitIntoRuns();
    return plan;
}

// Where each piece's rows and cells go, and whether the cells fit: within
// the pool, before the first cell of every later piece.
void TCellTable::TKeptPlan::Place(std::uint64_t poolSize) {
    for (TPiece &p : pieces) {
        p.rowTo = rows;
        p.cellTo = cells;
        rows += p.kept;
        cells += p.cells;
        hidden = hidden || p.hidden;
    }
    std::uint64_t laterFirst = poolSize;
    for (std::size_t k = pieces.size(); k-- > 0 && cellsMove;) {
        const TPiece &p = pieces[k];
        fits = fits && p.cellTo + p.cells <= std::min(p.endLimit, laterFirst);
        laterFirst = std::min(laterFirst, p.firstCell);
    }
}

// A piece's rows go over those of earlier pieces up to the one holding the
// row before where they end. Its cells go over those of earlier pieces up to
// the last one whose cells begin before where they end, when the pieces'
// cells lie in row order (as after a load); otherwise a piece is taken to go
// over the one before it.
void TCellTable::TKeptPlan::SplitIntoRuns() {
    bool cellsInOrder = true;
    std::uint64_t endSoFar = 0;
    for (const TPiece &p : pieces) {
        if (p.firstCell == kNoCell)
            continue;
        cellsInOrder = cellsInOrder && p.firstCell >= endSoFar;
        endSoFar = p.endCell;
    }
    const std::size_t count = pieces.size();
    runs.assign(1, 0);
    std::size_t rowsEndIn = 0;                       // the piece holding the row before where the rows end
    std::size_t cellScan = 0, cellsBelow = kNoPiece; // the last piece before cellScan holding cells
    for (std::size_t k = 1; k < count; ++k) {
        const TPiece &p = pieces[k];
        if (p.kept == 0)
            continue;
        std::size_t reached = kNoPiece; // the last earlier piece the rows or cells go over
        while (pieces[rowsEndIn].rows.end < p.rowTo + p.kept)
            ++rowsEndIn;
        if (p.rowTo < p.rows.begin)
            reached = std::min(rowsEndIn, k - 1);
        if (cellsMove && !cellsInOrder) {
            reached = k - 1;
        } else if (cellsMove) {
            const std::uint64_t cellEnd = p.cellTo + p.cells;
            for (; cellScan < k &&
                   (pieces[cellScan].firstCell == kNoCell || pieces[cellScan].firstCell < cellEnd);
                 ++cellScan)
                if (pieces[cellScan].firstCell != kNoCell)
                    cellsBelow = cellScan;
            if (cellsBelow != kNoPiece && pieces[cellsBelow].endCell > p.cellTo)
                reached = reached == kNoPiece ? cellsBelow : std::max(reached, cellsBelow);
        }
        if (reached != kNoPiece && reached >= runs.back())
            runs.push_back(k);
    }
    runs.push_back(count);
}

void TCellTable::MoveKeptRows(const std::vector<std::uint8_t> &keep, std::uint32_t wanted,
                              const TKeptPlan &plan) {
    const auto movePiece = [&](const TKeptPlan::TPiece &p) {
        TRow *const rows = rows_.data();
        if (!plan.cellsMove) {
            // Without a branch: every row is copied down (over itself or a
            // row already read) and only a kept one stays.
            const std::size_t end = p.rowTo + p.kept;
            for (std::size_t i = p.rows.begin, to = p.rowTo; to < end; ++i) {
                rows[to] = rows[i];
                to += keep[i];
            }
            return;
        }
        std::size_t to = p.rowTo;
        std::uint64_t cell = p.cellTo;
        for (std::size_t i = p.rows.begin; i < p.rows.end; ++i) {
            if (!keep[i])
                continue;
            const TRow from = rows[i];
            const std::uint32_t count = std::max(wanted, from.count);
            if (from.count > 0)
                std::memmove(pool_.data() + cell, pool_.data() + from.start, from.count * sizeof(TCellRef));
            for (std::uint32_t c = from.count; c < count; ++c)
                pool_[cell + c] = c < from.spaceTo ? SpaceRef() : TCellRef{};
            rows[to++] = TRow{cell, count, from.spaceTo > count ? from.spaceTo : 0};
            cell += count;
        }
    };
    const std::size_t perThread =
        (plan.cellsMove ? kWidenedRowsPerThread : kRowsAlonePerThread) / kRowsPerPiece;
    for (std::size_t run = 0; run + 1 < plan.runs.size(); ++run) {
        const std::size_t first = plan.runs[run];
        ParallelFor(plan.runs[run + 1] - first, perThread, [&](const TSlice &slice) {
            for (std::size_t k = first + slice.begin; k < first + slice.end; ++k)
                movePiece(plan.pieces[k]);
        });
    }
    // A load reserved room for every line; most of it may be free now.
    rows_.resize(plan.rows);
    ReleaseUnusedCapacity(rows_);
    if (plan.cellsMove) {
        pool_.resize(plan.cells);
        ReleaseUnusedCapacity(pool_);
    }
}

// Builds a fresh pool for the kept rows. Only the shown columns move up;
// cells kept beyond them stay with the position, as successive RemoveRow
// calls leave them.
void TCellTable::RebuildKeptRows(const std::vector<std::uint8_t> &keep, std::uint32_t wanted) {
    const auto cols = static_cast<std::uint32_t>(colCount_);
    const std::size_t n = rows_.size();
    std::vector<TRow> rows;
    ReserveLarge(rows, n);
    std::size_t cells = 0;
    for (std::size_t s = 0, d = 0; s < n; ++s) {
        if (!keep[s])
            continue;
        const TRow &at = rows_[d++];
        cells += std::max({wanted, std::min(rows_[s].count, cols), HoldsHiddenCells(at) ? at.count : 0u});
    }
    decltype(pool_) pool;
    ReserveLarge(pool, cells);
    for (std::size_t src = 0, dest = 0; src < n; ++src) {
        if (!keep[src])
            continue;
        const TRow &from = rows_[src];
        const TRow &at = rows_[dest++];
        TRow row{pool.size(), 0, 0};
        const std::uint32_t shown = std::max(wanted, std::min(from.count, cols));
        for (std::uint32_t c = 0; c < shown; ++c)
            pool.push_back(CellRef(static_cast<int>(c), static_cast<int>(src)));
        row.count = shown;
        if (std::min(from.spaceTo, cols) > shown)
            row.spaceTo = std::min(from.spaceTo, cols);
        if (HoldsHiddenCells(at)) {
            for (std::uint32_t c = shown; c < cols; ++c)
                pool.push_back(CellRef(static_cast<int>(c), static_cast<int>(src)));
            for (std::uint32_t c = std::max(shown, cols); c < at.count; ++c)
                pool.push_back(pool_[at.start + c]);
            row.count = std::max({shown, cols, at.count});
            row.spaceTo = at.spaceTo > row.count ? at.spaceTo : 0;
        }
        rows.push_back(row);
    }
    rows_ = std::move(rows);
    pool_ = std::move(pool);
}

void TCellTable::PermuteRows(int first, const std::vector<int> &order) {
    // Gathering the rows reads all over them; a slice of rows is worth a
    // thread from this many on.
    constexpr std::size_t kRowsPerSlice = 32768;
    const auto moved = std::make_unique_for_overwrite<TRow[]>(order.size());
    ParallelFor(order.size(), kRowsPerSlice, [&](const TSlice &slice) {
        for (std::size_t i = slice.begin; i < slice.end; ++i)
            moved[i] = rows_[static_cast<std::size_t>(order[i])];
    });
    ParallelFor(order.size(), kRowsPerSlice, [&](const TSlice &slice) {
        std::copy(moved.get() + slice.begin, moved.get() + slice.end,
                  rows_.begin() + first + static_cast<std::ptrdiff_t>(slice.begin));
    });
}

} // namespace vimorel
