#include "table/cell_table.h"

#include "support/large_memory.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <cassert>
#include <charconv> // NumberRows
#include <cstring>
#include <stdexcept>

namespace vimorel {

namespace {

// Chunk 0 of every table: the text that the empty reference and SpaceRef() point into.
constexpr char kBuiltIn[] = " ";

constexpr std::size_t kFirstStoreChunk = 64 * 1024;
constexpr std::size_t kLargestStoreChunk = 64 * 1024 * 1024;
constexpr std::size_t kMaxChunks = 255;
constexpr std::size_t kMaxChunkSize = (std::size_t{1} << 32) - 1;

} // namespace

TCellTable::TCellTable() : rows_(1) { RebuildBases(); }

TCellTable::TCellTable(const TCellTable &other)
    : rows_(other.rows_), pool_(other.pool_), storeChunk_(other.storeChunk_), colCount_(other.colCount_),
      mayHoldLineBreaks_(other.mayHoldLineBreaks_) {
    chunks_.reserve(other.chunks_.size());
    for (const TChunk &c : other.chunks_) {
        TChunk copy;
        copy.data = std::make_unique_for_overwrite<char[]>(c.size);
        std::memcpy(copy.data.get(), c.data.get(), c.used);
        copy.size = c.size;
        copy.used = c.used;
        chunks_.push_back(std::move(copy));
    }
    RebuildBases();
}

TCellTable &TCellTable::operator=(const TCellTable &other) {
    if (this != &other)
        *this = TCellTable(other);
    return *this;
}

// Moving the chunk owners keeps their buffers where they are, so bases_ stays valid.
TCellTable::TCellTable(TCellTable &&other) noexcept
    : rows_(std::move(other.rows_)), pool_(std::move(other.pool_)), chunks_(std::move(other.chunks_)),
      bases_(other.bases_), storeChunk_(other.storeChunk_), colCount_(other.colCount_),
      mayHoldLineBreaks_(other.mayHoldLineBreaks_) {
    other.Clear();
}

TCellTable &TCellTable::operator=(TCellTable &&other) noexcept {
    if (this != &other) {
        rows_ = std::move(other.rows_);
        pool_ = std::move(other.pool_);
        chunks_ = std::move(other.chunks_);
        bases_ = other.bases_;
        storeChunk_ = other.storeChunk_;
        colCount_ = other.colCount_;
        mayHoldLineBreaks_ = other.mayHoldLineBreaks_;
        other.Clear();
    }
    return *this;
}

TCellTable::~TCellTable() = default;

void TCellTable::RebuildBases() {
    bases_.fill(kBuiltIn);
    for (std::size_t i = 0; i < chunks_.size(); ++i)
        bases_[i + 1] = chunks_[i].data.get();
}

void TCellTable::SetRowCount(int count) {
    const auto n = static_cast<std::size_t>(std::max(count, 1));
    if (n < rows_.size())
        rows_.resize(n);
    else
        rows_.resize(n, TRow{pool_.size(), 0, 0});
}

void TCellTable::SetColCount(int count) { colCount_ = std::max(count, 1); }

void TCellTable::Reserve(std::size_t rows, std::size_t cells) {
    ReserveLarge(rows_, rows);
    ReserveLarge(pool_, cells);
}

// Moves the row's cells to the end of the pool, growing it to newCount cells.
void TCellTable::Relocate(TRow &row, std::uint32_t newCount) {
    const std::size_t start = pool_.size();
    for (std::uint32_t c = 0; c < row.count; ++c)
        pool_.push_back(pool_[row.start + c]);
    for (std::uint32_t c = row.count; c < newCount; ++c)
        pool_.push_back(c < row.spaceTo ? SpaceRef() : TCellRef{});
    row.start = start;
    row.count = newCount;
}

// Makes the row hold at least upTo cells, keeping what each column reads.
void TCellTable::Materialize(TRow &row, std::uint32_t upTo) {
    if (upTo <= row.count)
        return;
    if (row.start + row.count == pool_.size()) {
        for (std::uint32_t c = row.count; c < upTo; ++c)
            pool_.push_back(c < row.spaceTo ? SpaceRef() : TCellRef{});
        row.count = upTo;
    } else {
        Relocate(row, upTo);
    }
    if (row.spaceTo <= row.count)
        row.spaceTo = 0;
}

void TCellTable::SetCellRef(int col, int row, TCellRef ref) {
    assert(row >= 0 && row < RowCount() && col >= 0);
    TRow &r = rows_[static_cast<std::size_t>(row)];
    const auto c = static_cast<std::uint32_t>(col);
    if (c >= r.count)
        Materialize(r, c + 1);
    pool_[r.start + c] = ref;
}

std::uint32_t TCellTable::AddChunk(TChunk chunk) {
    if (chunks_.size() >= kMaxChunks)
        throw std::length_error("TCellTable: too many text chunks");
    chunks_.push_back(std::move(chunk));
    bases_[chunks_.size()] = chunks_.back().data.get();
    return static_cast<std::uint32_t>(chunks_.size());
}

// The next `size` bytes of the store, in a new chunk when the current one
// has less room left.
TCellTable::TTextBlock TCellTable::StoreRoom(std::size_t size) {
    if (storeChunk_ < 0 || chunks_[storeChunk_ - 1].size - chunks_[storeChunk_ - 1].used < size) {
        std::size_t chunkSize = kFirstStoreChunk;
        if (storeChunk_ >= 0)
            chunkSize = std::min(kLargestStoreChunk, chunks_[storeChunk_ - 1].size * 2);
        chunkSize = std::max(chunkSize, size);
        TChunk chunk;
        chunk.data = std::make_unique_for_overwrite<char[]>(chunkSize);
        chunk.size = chunkSize;
        storeChunk_ = static_cast<int>(AddChunk(std::move(chunk)));
    }
    TChunk &chunk = chunks_[storeChunk_ - 1];
    const TTextBlock room{static_cast<std::uint32_t>(storeChunk_), static_cast<std::uint32_t>(chunk.used),
                          chunk.data.get() + chunk.used, size};
    chunk.used += size;
    return room;
}

TCellRef TCellTable::StoreText(std::string_view text) {
    if (text.empty())
        return {};
    if (text == " ")
        return SpaceRef();
    if (text.size() > kMaxCellSize)
        throw std::length_error("TCellTable: cell text too long");
    if (!mayHoldLineBreaks_)
        mayHoldLineBreaks_ = std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
    const TTextBlock room = StoreRoom(text.size());
    std::memcpy(room.data, text.data(), text.size());
    return RefInto(room, 0, text.size());
}

TCellTable::TTextBlock TCellTable::StoreTextBlock(std::size_t size) {
    if (size > kMaxChunkSize)
        throw std::length_error("TCellTable: text too large");
    if (size == 0)
        return {};
    const TTextBlock block = StoreRoom(size);
    AdviseHugePages(block.data, size);
    return block;
}

TCellTable::TAdopted TCellTable::AdoptText(std::unique_ptr<char[]> data, std::size_t size) {
    if (size > kMaxChunkSize)
        throw std::length_error("TCellTable: text too large");
    TChunk chunk;
    chunk.data = std::move(data);
    chunk.size = size;
    chunk.used = size;
    const char *base = chunk.data.get();
    const std::uint32_t id = AddChunk(std::move(chunk));
    return TAdopted{id, base, size};
}

void TCellTable::ClearRow(int row) {
    TRow &r = rows_[static_cast<std::size_t>(row)];
    r = TRow{pool_.size(), 0, 0};
}

void TCellTable::Clear() {
    rows_.assign(1, TRow{});
    decltype(pool_)().swap(pool_);
    chunks_.clear();
    storeChunk_ = -1;
    colCount_ = 1;
    mayHoldLineBreaks_ = false;
    RebuildBases();
}

std::string TCellTable::RowText(int row) const {
    std::string text;
    for (int c = 0; c < colCount_; ++c) {
        text += Cells(c, row);
        text += "\r\n";
    }
    return text;
}

void TCellTable::SetRowText(int row, std::string_view text) {
    ClearRow(row);
    std::size_t i = 0;
    int col = 0;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
        if (col < colCount_) {
            const std::string_view line = text.substr(i, end - i);
            SetCellRef(col, row, line.empty() ? SpaceRef() : StoreText(line));
        }
        ++col;
        i = end;
        if (i < text.size() && text[i++] == '\r' && i < text.size() && text[i] == '\n')
            ++i;
    }
}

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
    bool fits = true;              // no cell goes over one still to be read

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

TCellTable::TKeptPlan TCellTable::PlanKeptRows(const std::vector<std::uint8_t> &keep, std::uint32_t wanted) const {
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
    std::size_t rowsEndIn = 0;                    // the piece holding the row before where the rows end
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
            for (; cellScan < k && (pieces[cellScan].firstCell == kNoCell || pieces[cellScan].firstCell < cellEnd);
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

void TCellTable::MoveKeptRows(const std::vector<std::uint8_t> &keep, std::uint32_t wanted, const TKeptPlan &plan) {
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
    const std::size_t perThread = (plan.cellsMove ? kWidenedRowsPerThread : kRowsAlonePerThread) / kRowsPerPiece;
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

std::size_t TCellTable::AppendUnwritten(std::size_t rows, std::size_t cells) {
    const std::size_t first = pool_.size();
    ReserveLarge(rows_, rows_.size() + rows);
    ReserveLarge(pool_, first + cells);
    rows_.resize(rows_.size() + rows);
    pool_.resize(first + cells); // unwritten: see TUnwrittenAllocator
    return first;
}

void TCellTable::PackCells(const std::vector<TFilledPiece> &pieces) {
    std::size_t to = 0;
    for (const TFilledPiece &p : pieces) {
        assert(p.firstCell >= to && p.endCell >= p.firstCell && p.endCell <= pool_.size());
        const std::size_t count = p.endCell - p.firstCell;
        if (count > 0 && p.firstCell > to)
            std::memmove(pool_.data() + to, pool_.data() + p.firstCell, count * sizeof(TCellRef));
        const std::size_t shift = p.firstCell - to;
        for (std::size_t r = p.firstRow; r < p.endRow; ++r)
            rows_[r].start -= shift;
        to += count;
    }
    pool_.resize(to);
    ReleaseUnusedCapacity(pool_);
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

void TCellTable::FillRowWithSpaces(int row) {
    TRow &r = rows_[static_cast<std::size_t>(row)];
    const auto cols = static_cast<std::uint32_t>(colCount_);
    const std::uint32_t shown = std::min(r.count, cols);
    for (std::uint32_t c = 0; c < shown; ++c) {
        TCellRef &cell = pool_[r.start + c];
        if (cell.Empty())
            cell = SpaceRef();
    }
    r.count = shown;
    r.spaceTo = shown < cols ? cols : 0;
}

std::size_t DigitsBefore(std::size_t count) {
    std::size_t digits = std::min<std::size_t>(count, 1); // "0"
    for (std::size_t low = 1, width = 1; low < count; low *= 10, ++width)
        digits += (std::min(count, low * 10) - low) * width;
    return digits;
}

void NumberRows(TCellTable &table) {
    const auto rows = static_cast<std::size_t>(table.RowCount());
    if (rows < 2)
        return;
    // The numbers 1 .. rows-1 end to end in one block of the store, row r's
    // at DigitsBefore(r) - 1, written on several threads for a large table;
    // a table too large for one block is numbered row by row.
    const std::size_t bytes = DigitsBefore(rows) - 1;
    if (bytes > kMaxChunkSize) {
        char digits[16];
        for (std::size_t r = 1; r < rows; ++r) {
            const char *end = std::to_chars(digits, digits + sizeof digits, r).ptr;
            table.SetCells(0, static_cast<int>(r), std::string_view(digits, static_cast<std::size_t>(end - digits)));
        }
        return;
    }
    const TCellTable::TTextBlock block = table.StoreTextBlock(bytes);
    constexpr std::size_t kRowsPerSlice = 16384;
    const std::size_t slices = SliceCount(rows - 1, kRowsPerSlice);
    std::vector<std::uint8_t> growing(slices, 0); // some row of the slice holds no cell at column 0
    RunSlices(rows - 1, slices, [&](const TSlice &slice) {
        std::size_t at = DigitsBefore(slice.begin + 1) - 1;
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r) {
            const auto size = static_cast<std::size_t>(std::to_chars(block.data + at, block.data + bytes, r).ptr -
                                                       (block.data + at));
            if (table.HoldsCell(0, static_cast<int>(r)))
                table.SetCellRef(0, static_cast<int>(r), TCellTable::RefInto(block, at, size));
            else
                growing[slice.index] = 1;
            at += size;
        }
    });
    // A row that grows may move cells: those rows on this thread, in row order.
    for (std::size_t k = 0; k < slices; ++k) {
        if (!growing[k])
            continue;
        const TSlice slice = SliceOf(rows - 1, slices, k);
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r) {
            const std::size_t at = DigitsBefore(r) - 1;
            if (!table.HoldsCell(0, static_cast<int>(r)))
                table.SetCellRef(0, static_cast<int>(r), TCellTable::RefInto(block, at, DigitsBefore(r + 1) - 1 - at));
        }
    }
}

} // namespace vimorel
