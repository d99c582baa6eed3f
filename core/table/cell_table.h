#pragma once
// The table of text cells that every step of the tool works on.
//
// Cells hold single-byte Windows-1252 text. A cell is an 8-byte reference into
// text the table owns: the loaded file's text adopted whole (AdoptText) and an
// append-only store for the texts the steps write (StoreText). Reading a cell is
// an index plus one array lookup; a million-line file costs no allocation per cell.

#include <array>   // chunk bases
#include <cstdint> // cell references
#include <memory>  // owned text chunks
#include <string>
#include <string_view>
#include <utility> // the allocator's forwarding
#include <vector>

namespace vimorel {

// A reference to a cell text owned by one table; valid for that table only,
// until the table is cleared with Clear() or destroyed.
class TCellRef {
public:
    constexpr TCellRef() = default;
    constexpr std::uint32_t Size() const { return static_cast<std::uint32_t>(bits_ & kSizeMask); }
    constexpr bool Empty() const { return Size() == 0; }
    constexpr bool operator==(const TCellRef &) const = default;

private:
    friend class TCellTable;
    static constexpr int kChunkShift = 24;
    static constexpr int kOffsetShift = 32;
    static constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << kChunkShift) - 1;
    constexpr TCellRef(std::uint32_t chunk, std::uint32_t offset, std::uint32_t size)
        : bits_(std::uint64_t{offset} << kOffsetShift | std::uint64_t{chunk} << kChunkShift | size) {}
    constexpr std::uint32_t Chunk() const { return static_cast<std::uint32_t>(bits_ >> kChunkShift) & 0xFF; }
    constexpr std::uint32_t Offset() const { return static_cast<std::uint32_t>(bits_ >> kOffsetShift); }
    std::uint64_t bits_ = 0; // offset:32 | chunk:8 | size:24
};

// The allocator of a table's cell references: a new reference is left
// unwritten where a vector would write an empty one, so that a bulk fill
// (AppendUnwritten) writes each reference once, on the thread that fills it.
template <typename T> struct TUnwrittenAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U> struct rebind { using other = TUnwrittenAllocator<U>; };
    TUnwrittenAllocator() = default;
    template <typename U> TUnwrittenAllocator(const TUnwrittenAllocator<U> &) noexcept {}
    template <typename U> void construct(U *) noexcept {}
    template <typename U, typename... Args> void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

class TCellTable {
public:
    static constexpr std::uint32_t kMaxCellSize = (1u << 24) - 1;

    TCellTable();
    TCellTable(const TCellTable &other);
    TCellTable &operator=(const TCellTable &other);
    TCellTable(TCellTable &&) noexcept;
    TCellTable &operator=(TCellTable &&) noexcept;
    ~TCellTable();

    // Extent, never below 1; a value below 1 is taken as 1. Lowering RowCount
    // discards the rows beyond it; raising it adds empty rows. Raising ColCount
    // shows cells kept beyond the old width; lowering it keeps them hidden.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColCount() const { return colCount_; }
    void SetRowCount(int count);
    void SetColCount(int count);

    // Cell text at (col, row); row in [0, RowCount), col any non-negative value
    // (a never-written cell, or one beyond what the row holds, reads empty).
    std::string_view Cells(int col, int row) const { return Text(CellRef(col, row)); }
    void SetCells(int col, int row, std::string_view text) { SetCellRef(col, row, StoreText(text)); }

    // Reference-level access: lets steps copy cells and reuse one stored text
    // in many cells without copying bytes.
    TCellRef CellRef(int col, int row) const {
        const TRow &r = rows_[static_cast<std::size_t>(row)];
        const auto c = static_cast<std::uint32_t>(col);
        if (c < r.count)
            return pool_[r.start + c];
        return c < r.spaceTo ? SpaceRef() : TCellRef{};
    }
    void SetCellRef(int col, int row, TCellRef ref);
    // Whether the row holds a cell of its own at col: writing it then changes
    // that cell alone, so that different rows can be written so on several
    // threads at once.
    bool HoldsCell(int col, int row) const {
        return static_cast<std::uint32_t>(col) < rows_[static_cast<std::size_t>(row)].count;
    }
    std::string_view Text(TCellRef ref) const { return {bases_[ref.Chunk()] + ref.Offset(), ref.Size()}; }
    // Copies the text into the table's store; the empty text and " " cost nothing.
    TCellRef StoreText(std::string_view text);
    static constexpr TCellRef SpaceRef() { return TCellRef{0, 0, 1}; }

    // Takes ownership of a whole text of `size` bytes (typically a loaded file)
    // so that cells can refer to parts of it with RefInto, without copying.
    // Throws std::length_error when the text reaches 4 GiB.
    struct TAdopted {
        std::uint32_t chunk = 0;
        const char *data = nullptr;
        std::size_t size = 0;
    };
    TAdopted AdoptText(std::unique_ptr<char[]> data, std::size_t size);
    // A reference to bytes [offset, offset + size) of an adopted text; size must
    // not exceed kMaxCellSize, and the bytes must hold no CR or LF (cells cut
    // from lines), which lets MayHoldLineBreaks answer without a scan.
    static TCellRef RefInto(const TAdopted &text, std::size_t offset, std::size_t size) {
        return TCellRef{text.chunk, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(size)};
    }

    // Room for `size` bytes of text in the table's store, for a step that
    // writes the texts of many cells at once, on several threads; RefInto
    // then refers to parts of it, under the same rules as for an adopted
    // text. The bytes must be written before any cell that refers to them is
    // read. Throws std::length_error when `size` reaches 4 GiB.
    struct TTextBlock {
        std::uint32_t chunk = 0;
        std::uint32_t offset = 0; // where data begins in its chunk
        char *data = nullptr;
        std::size_t size = 0;
    };
    TTextBlock StoreTextBlock(std::size_t size);
    static TCellRef RefInto(const TTextBlock &block, std::size_t offset, std::size_t size) {
        return TCellRef{block.chunk, block.offset + static_cast<std::uint32_t>(offset),
                        static_cast<std::uint32_t>(size)};
    }

    // False when no cell holds CR or LF: none was stored through StoreText
    // (SetCells, SetRowText) with one since the table was last cleared.
    bool MayHoldLineBreaks() const { return mayHoldLineBreaks_; }

    // Every cell of the row becomes empty, including cells beyond ColCount.
    void ClearRow(int row);
    // Clears every row and sets the extent to 1 x 1, releasing all stored text.
    void Clear();

    // Cells of columns 0 .. ColCount-1, each followed by CR LF.
    std::string RowText(int row) const;
    // Clears the row, cuts the text at CR LF, lone CR and lone LF, stores the
    // lines in columns 0, 1, ... (an empty line as " "), drops lines beyond
    // ColCount-1; a CR LF at the very end starts no further line.
    void SetRowText(int row, std::string_view text);

    // Rows below `row` move up by one (columns 0 .. ColCount-1 are copied; cells
    // kept beyond ColCount stay with their position), then RowCount drops by one.
    // Costs O(rows x columns): remove many rows with KeepRows.
    void RemoveRow(int row);
    // Same table as calling RemoveRow on every row whose flag is 0, in any
    // order, in linear time. keep.size() must equal RowCount; keep[0] must be set.
    // With minCells > 0 every remaining row also holds at least that many cells
    // afterwards (minCells <= ColCount), so that writing them costs no growth.
    // The rows and their cells move down in place, a large table's on several
    // threads; where some row holds cells beyond ColCount, or the widened rows
    // do not fit in place, the references are copied into fresh memory instead.
    void KeepRows(const std::vector<std::uint8_t> &keep, int minCells = 0);

    // Reorders whole rows: row i receives the former row order[i - first]
    // for i in [first, first + order.size()); order must be a permutation of
    // that range. Cells kept beyond ColCount move with their row. A large
    // table's rows move on several threads.
    void PermuteRows(int first, const std::vector<int> &order);
    // Drops the cells a row holds beyond ColCount and makes every empty cell of
    // columns 0 .. ColCount-1 read " " (what writing back the row's text gives
    // for a row whose cells hold no CR or LF). Changes that row alone: rows
    // may be filled on several threads at once.
    void FillRowWithSpaces(int row);

    // Reserves room for rows and cells ahead of a bulk load.
    void Reserve(std::size_t rows, std::size_t cells);

    // A bulk fill on several threads (the import): appends `rows` rows and
    // `cells` cell references, none of them written, and returns the index of
    // the first new reference. Before any other use of the table, each new
    // row must be given its cells with SetRowCells, and each new reference its
    // value with SetCellAt; calls for different rows and references may run on
    // different threads at once.
    std::size_t AppendUnwritten(std::size_t rows, std::size_t cells);
    // Row `row` holds the `count` references from index `first` on.
    void SetRowCells(int row, std::size_t first, std::uint32_t count) {
        rows_[static_cast<std::size_t>(row)] = TRow{first, count, 0};
    }
    void SetCellAt(std::size_t index, TCellRef ref) { pool_[index] = ref; }
    // After such a fill: the rows [firstRow, endRow) of each piece hold
    // references within [firstCell, endCell) only, the pieces follow each
    // other in row and cell order from the table's first row and reference
    // on, and the references between them belong to no row and may be left
    // unwritten. The pieces' references then move down end to end and the
    // room behind them is given back.
    struct TFilledPiece {
        std::size_t firstRow = 0, endRow = 0;
        std::size_t firstCell = 0, endCell = 0;
    };
    void PackCells(const std::vector<TFilledPiece> &pieces);

    // Appends a cell at the end of the last row; the fast path of a bulk load.
    // The last row must be the most recently grown one (as in a top-down fill).
    void AppendCellToLastRow(TCellRef ref) {
        TRow &r = rows_.back();
        if (r.spaceTo == 0 && r.start + r.count == pool_.size()) {
            pool_.push_back(ref);
            ++r.count;
        } else {
            SetCellRef(static_cast<int>(r.count), RowCount() - 1, ref);
        }
    }

private:
    // The speed helpers that work on the table's memory itself (table_memory.h).
    friend class TTableMemory;

    static constexpr std::uint32_t kRefsPerCacheLine = 64 / sizeof(TCellRef);
    struct TRow {
        std::uint64_t start = 0;   // first cell in pool_
        std::uint32_t count = 0;   // cells held
        std::uint32_t spaceTo = 0; // columns in [count, spaceTo) read " "
    };
    struct TChunk {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    void Materialize(TRow &row, std::uint32_t upTo);
    void Relocate(TRow &row, std::uint32_t newCount);

    // The steps of KeepRows: where the kept rows of each piece of the table
    // go, then the rows (and their cells) moved down in place, or a fresh
    // pool where the cells cannot move in place.
    struct TKeptPlan;
    bool HoldsHiddenCells(const TRow &row) const;
    TKeptPlan PlanKeptRows(const std::vector<std::uint8_t> &keep, std::uint32_t wanted) const;
    void MoveKeptRows(const std::vector<std::uint8_t> &keep, std::uint32_t wanted, const TKeptPlan &plan);
    void RebuildKeptRows(const std::vector<std::uint8_t> &keep, std::uint32_t wanted);
    TTextBlock StoreRoom(std::size_t size);
    std::uint32_t AddChunk(TChunk chunk);
    void RebuildBases();

    std::vector<TRow> rows_;
    std::vector<TCellRef, TUnwrittenAllocator<TCellRef>> pool_;
    std::vector<TChunk> chunks_;          // chunk i + 1 is chunks_[i]
    std::array<const char *, 256> bases_; // bases_[0] is the table's built-in " "
    int storeChunk_ = -1;                 // chunk receiving StoreText, if any
    int colCount_ = 1;
    bool mayHoldLineBreaks_ = false;
};

// Column 0 of every row r from 1 to RowCount-1 receives r as decimal text.
// A large table's rows are numbered on several threads.
void NumberRows(TCellTable &table);

// Bytes of the decimal texts of 0 .. count-1 put end to end.
std::size_t DigitsBefore(std::size_t count);

// Errors: indices outside the documented ranges are programming errors
// (checked by assert only); a text too large to be referenced, or more text
// than 255 chunks hold, throws std::length_error; growing the table,
// std::bad_alloc.
// Threads: the const members may be called from several threads at once,
// as long as no thread changes the table meanwhile. KeepRows, PermuteRows and
// NumberRows run a large table's rows on several threads (parallel_for.h)
// and return when all are done.

} // namespace vimorel
