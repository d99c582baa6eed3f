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

TCellRef TCellTable::StoreText(std::string_view text) {
    if (text.empty())
        return {};
    if (text == " ")
        return SpaceRef();
    if (text.size() > kMaxCellSize)
        throw std::length_error("TCellTable: cell text too long");
    if (!mayHoldLineBreaks_)
        mayHoldLineBreaks_ = std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
    if (storeChunk_ < 0 || chunks_[storeChunk_ - 1].size - chunks_[storeChunk_ - 1].used < text.size()) {
        std::size_t size = kFirstStoreChunk;
        if (storeChunk_ >= 0)
            size = std::min(kLargestStoreChunk, chunks_[storeChunk_ - 1].size * 2);
        size = std::max(size, text.size());
        TChunk chunk;
        chunk.data = std::make_unique_for_overwrite<char[]>(size);
        chunk.size = size;
        storeChunk_ = static_cast<int>(AddChunk(std::move(chunk)));
    }
    TChunk &chunk = chunks_[storeChunk_ - 1];
    std::memcpy(chunk.data.get() + chunk.used, text.data(), text.size());
    const TCellRef ref{static_cast<std::uint32_t>(storeChunk_), static_cast<std::uint32_t>(chunk.used),
                       static_cast<std::uint32_t>(text.size())};
    chunk.used += text.size();
    return ref;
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

void TCellTable::KeepRows(const std::vector<std::uint8_t> &keep, int minCells) {
    assert(keep.size() == rows_.size() && keep[0] && minCells <= colCount_);
    const auto wanted = static_cast<std::uint32_t>(std::max(minCells, 0));
    const bool anyHidden =
        std::any_of(rows_.begin(), rows_.end(), [this](const TRow &r) { return HoldsHiddenCells(r); });
    if (wanted == 0 && !anyHidden) {
        DropRows(keep);
        return;
    }
    TKeptRows done;
    if (!anyHidden && CompactKeptRows(keep, wanted, done))
        return;
    RebuildKeptRows(keep, wanted, done);
}

// The rows as they are, the dropped ones left out; the pool stays.
void TCellTable::DropRows(const std::vector<std::uint8_t> &keep) {
    std::size_t dest = 0;
    for (std::size_t src = 0; src < rows_.size(); ++src)
        if (keep[src])
            rows_[dest++] = rows_[src];
    rows_.resize(dest);
    ReleaseUnusedCapacity(rows_);
}

// Rows being widened, none holding hidden cells: compacts them in place as
// long as a row's new cells end before the first cell of any later kept row
// (as they do after a load, where removed rows leave room); that spares a
// second pool. True when every row fitted; otherwise `done` says how far it got.
bool TCellTable::CompactKeptRows(const std::vector<std::uint8_t> &keep, std::uint32_t wanted, TKeptRows &done) {
    const std::size_t n = rows_.size();
    std::vector<std::size_t> laterStart(n + 1, pool_.size()); // lowest start among kept rows >= i
    for (std::size_t i = n; i-- > 0;)
        laterStart[i] = (keep[i] && rows_[i].count > 0) ? std::min(laterStart[i + 1], rows_[i].start)
                                                        : laterStart[i + 1];
    for (; done.src < n; ++done.src) {
        if (!keep[done.src])
            continue;
        const TRow from = rows_[done.src];
        const std::uint32_t count = std::max(wanted, from.count);
        if (done.written + count > laterStart[done.src + 1])
            return false;
        std::memmove(pool_.data() + done.written, pool_.data() + from.start, from.count * sizeof(TCellRef));
        for (std::uint32_t c = from.count; c < count; ++c)
            pool_[done.written + c] = c < from.spaceTo ? SpaceRef() : TCellRef{};
        rows_[done.dest++] = TRow{done.written, count, from.spaceTo > count ? from.spaceTo : 0};
        done.written += count;
    }
    // A load reserved room for every line; most of it may be free now.
    rows_.resize(done.dest);
    pool_.resize(done.written);
    ReleaseUnusedCapacity(rows_);
    ReleaseUnusedCapacity(pool_);
    return true;
}

// Builds a fresh pool for the kept rows from `done.src` on, after the
// `done.dest` rows (and `done.written` cells) already compacted. Only the
// shown columns move up; cells kept beyond them stay with the position, as
// successive RemoveRow calls leave them.
void TCellTable::RebuildKeptRows(const std::vector<std::uint8_t> &keep, std::uint32_t wanted, TKeptRows done) {
    const auto cols = static_cast<std::uint32_t>(colCount_);
    const std::size_t n = rows_.size();
    std::vector<TRow> rows(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(done.dest));
    ReserveLarge(rows, n);
    std::size_t cells = done.written;
    for (std::size_t s = done.src, d = done.dest; s < n; ++s) {
        if (!keep[s])
            continue;
        const TRow &at = rows_[d++];
        cells += std::max({wanted, std::min(rows_[s].count, cols), HoldsHiddenCells(at) ? at.count : 0u});
    }
    decltype(pool_) pool;
    ReserveLarge(pool, cells);
    pool.insert(pool.end(), pool_.begin(), pool_.begin() + static_cast<std::ptrdiff_t>(done.written));
    for (std::size_t src = done.src, dest = done.dest; src < n; ++src) {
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

void NumberRows(TCellTable &table) {
    char digits[16];
    for (int r = 1; r < table.RowCount(); ++r) {
        const auto res = std::to_chars(digits, digits + sizeof digits, r);
        table.SetCells(0, r, std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)));
    }
}

} // namespace vimorel
