// The cell table's storage: its extents, cells, text chunks and bulk fills, and
// the numbering of its rows. Its rows moved (RemoveRow, KeepRows, PermuteRows):
// cell_table_row_moves.cpp.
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

// Store chunks double from this size up to kLargestStoreChunk; only a single request larger than
// that gets a bigger chunk.
constexpr std::size_t kFirstStoreChunk = 64 * 1024;
constexpr std::size_t kLargestStoreChunk = 64 * 1024 * 1024;
// A reference keeps its chunk number in 8 bits and number 0 is the built-in text, which leaves 1
// to 255.
constexpr std::size_t kMaxChunks = 255;
// Offsets in a reference have 32 bits, so every byte of a chunk this large can still be addressed.
constexpr std::size_t kMaxChunkSize = (std::size_t{1} << 32) - 1;

} // namespace

TCellTable::TCellTable() : rows_(1) {
    RebuildBases();
}

// Chunk numbers and offsets stay the same in the copy, so the references in pool_ are copied as
// they are; only the base addresses differ. Each chunk keeps its full size, not just its used
// part, so that the copy can go on filling its store chunk.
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
    // The source's bases_ still point into buffers this table now owns; Clear resets them and
    // leaves the source a usable 1 x 1 table.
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
    // Entry 0 keeps this value; the entries of chunk numbers not in use get it too, so none is
    // left uninitialized.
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

void TCellTable::SetColCount(int count) {
    colCount_ = std::max(count, 1);
}

void TCellTable::Reserve(std::size_t rows, std::size_t cells) {
    ReserveLarge(rows_, rows);
    ReserveLarge(pool_, cells);
}

// Moves the row's cells to the end of the pool, growing it to newCount cells.
void TCellTable::Relocate(TRow &row, std::uint32_t newCount) {
    // The old cells stay in the pool with no row referring to them. Cells are read by index
    // because push_back may move the whole pool.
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
    // Only the row whose cells end the pool can grow where it is; for any other, the next
    // reference may belong to another row.
    if (row.start + row.count == pool_.size()) {
        for (std::uint32_t c = row.count; c < upTo; ++c)
            pool_.push_back(c < row.spaceTo ? SpaceRef() : TCellRef{});
        row.count = upTo;
    } else {
        Relocate(row, upTo);
    }
    // With count 2 and spaceTo 5, writing column 3 makes count 4 and keeps spaceTo, so column 4
    // still reads " ". Once the held cells reach spaceTo it returns to 0, which the fast path of
    // AppendCellToLastRow requires.
    if (row.spaceTo <= row.count)
        row.spaceTo = 0;
}

void TCellTable::SetCellRef(int col, int row, TCellRef ref) {
    assert(row >= 0 && row < RowCount() && col >= 0);
    TRow &r = rows_[static_cast<std::size_t>(row)];
    const auto c = static_cast<std::uint32_t>(col);
    if (c >= r.count)
        Materialize(r, c + 1);
    // The index is taken after Materialize, which may have changed r.start.
    pool_[r.start + c] = ref;
}

std::uint32_t TCellTable::AddChunk(TChunk chunk) {
    if (chunks_.size() >= kMaxChunks)
        throw std::length_error("TCellTable: too many text chunks");
    chunks_.push_back(std::move(chunk));
    // After the push, chunks_.size() is the new chunk's number, since numbers start at 1.
    bases_[chunks_.size()] = chunks_.back().data.get();
    return static_cast<std::uint32_t>(chunks_.size());
}

// The next `size` bytes of the store, in a new chunk when the current one
// has less room left.
TCellTable::TTextBlock TCellTable::StoreRoom(std::size_t size) {
    // storeChunk_ is a chunk number, not an index, and need not be the last chunk, as AdoptText
    // may have added others since. Room left in a chunk that is too full is not used again.
    if (storeChunk_ < 0 || chunks_[storeChunk_ - 1].size - chunks_[storeChunk_ - 1].used < size) {
        std::size_t chunkSize = kFirstStoreChunk;
        if (storeChunk_ >= 0)
            chunkSize = std::min(kLargestStoreChunk, chunks_[storeChunk_ - 1].size * 2);
        // After a 64 KiB chunk the next would be 128 KiB, but a request of 200 KiB gets exactly
        // 200 KiB; the one after that is at least 400 KiB.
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
    // The flag only ever goes from false to true here, so once it is set later texts are not
    // scanned.
    if (!mayHoldLineBreaks_)
        mayHoldLineBreaks_ =
            std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
    const TTextBlock room = StoreRoom(text.size());
    // The text may itself be a cell of this table: adding a chunk never moves the buffers of the
    // others.
    std::memcpy(room.data, text.data(), text.size());
    return RefInto(room, 0, text.size());
}

TCellTable::TTextBlock TCellTable::StoreTextBlock(std::size_t size) {
    if (size > kMaxChunkSize)
        throw std::length_error("TCellTable: text too large");
    // The empty block names chunk 0 with null data; a reference of size 0 into it reads as empty.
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
    // Marked as full, and storeChunk_ is left alone, so StoreText keeps filling its own chunk and
    // never writes into the adopted text.
    chunk.used = size;
    const char *base = chunk.data.get();
    const std::uint32_t id = AddChunk(std::move(chunk));
    return TAdopted{id, base, size};
}

void TCellTable::ClearRow(int row) {
    TRow &r = rows_[static_cast<std::size_t>(row)];
    // The row's former cells stay in the pool unused; starting at the pool's end lets the next
    // writes to this row grow in place.
    r = TRow{pool_.size(), 0, 0};
}

void TCellTable::Clear() {
    rows_.assign(1, TRow{});
    // Swapping with an empty vector frees the memory, which clear() would keep as capacity.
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
        // The first test steps over the break character whatever it is, the second over an LF
        // after a CR. "a\r\n\r\nb" thus gives "a", " ", "b", while "\n\r" counts as two breaks.
        if (i < text.size() && text[i++] == '\r' && i < text.size() && text[i] == '\n')
            ++i;
    }
}

std::size_t TCellTable::AppendUnwritten(std::size_t rows, std::size_t cells) {
    const std::size_t first = pool_.size();
    ReserveLarge(rows_, rows_.size() + rows);
    ReserveLarge(pool_, first + cells);
    // Unlike the references, the new rows are initialized: each holds no cells until SetRowCells.
    rows_.resize(rows_.size() + rows);
    pool_.resize(first + cells); // unwritten: see TUnwrittenAllocator
    return first;
}

void TCellTable::PackCells(const std::vector<TFilledPiece> &pieces) {
    std::size_t to = 0;
    for (const TFilledPiece &p : pieces) {
        assert(p.firstCell >= to && p.endCell >= p.firstCell && p.endCell <= pool_.size());
        const std::size_t count = p.endCell - p.firstCell;
        // Pieces go in ascending order and only downwards, so none overwrites a later one that has
        // yet to move. A piece may overlap its own target, hence memmove.
        if (count > 0 && p.firstCell > to)
            std::memmove(pool_.data() + to, pool_.data() + p.firstCell, count * sizeof(TCellRef));
        // With pieces at [0, 100) and [150, 230), the second moves to 100 and its rows' starts
        // drop by 50.
        const std::size_t shift = p.firstCell - to;
        for (std::size_t r = p.firstRow; r < p.endRow; ++r)
            rows_[r].start -= shift;
        to += count;
    }
    pool_.resize(to);
    ReleaseUnusedCapacity(pool_);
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
    // Columns the row does not hold are only marked, not written: 3 cells in a table of 5 columns
    // give spaceTo 5. The pool therefore never grows here, which is what lets several threads fill
    // different rows.
    r.spaceTo = shown < cols ? cols : 0;
}

// Adds up the numbers by width: for 12 that is 1 for "0", 9 for 1 to 9 and 2 x 2 for 10 and 11, so
// 14. A count of 0 gives 0.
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
            table.SetCells(0, static_cast<int>(r),
                           std::string_view(digits, static_cast<std::size_t>(end - digits)));
        }
        return;
    }
    const TCellTable::TTextBlock block = table.StoreTextBlock(bytes);
    constexpr std::size_t kRowsPerSlice = 16384;
    const std::size_t slices = SliceCount(rows - 1, kRowsPerSlice);
    // Bytes rather than vector<bool>, whose packed bits could not be set from several threads at
    // once.
    std::vector<std::uint8_t> growing(slices, 0); // some row of the slice holds no cell at column 0
    RunSlices(rows - 1, slices, [&](const TSlice &slice) {
        // Slices count from 0 but rows from 1. Row 10 starts at DigitsBefore(10) - 1 = 9, after
        // the nine single digits, so each slice finds its place without waiting for the others.
        std::size_t at = DigitsBefore(slice.begin + 1) - 1;
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r) {
            const auto size = static_cast<std::size_t>(
                std::to_chars(block.data + at, block.data + bytes, r).ptr - (block.data + at));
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
        // Must be the same cut that RunSlices made, as growing is indexed by slice.
        const TSlice slice = SliceOf(rows - 1, slices, k);
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r) {
            const std::size_t at = DigitsBefore(r) - 1;
            // Rows that held the cell already have their reference. For the others the size is the
            // distance to the next number: row 10 gets 12 - 1 - 9 = 2.
            if (!table.HoldsCell(0, static_cast<int>(r)))
                table.SetCellRef(0, static_cast<int>(r),
                                 TCellTable::RefInto(block, at, DigitsBefore(r + 1) - 1 - at));
        }
    }
}

} // namespace vimorel
