// The import of a delimited text: its lines counted, the separator found, the
// text cut into rows and cells (in pieces on several threads for a large one).
// The decoding to Windows-1252 is in file_import_decoding.cpp.
#include "load/file_import.h"

#include "load/file_read.h"
#include "load/read_whole_file.h"
#include "support/errors.h"
#include "support/guillemets.h"
#include "support/large_memory.h"
#include "support/parallel_for.h"
#include "table/table_fill_ahead.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility> // std::exchange
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h> // the break scanner
#endif

namespace vimorel {

namespace {

constexpr char kEndMark = 26; // Ctrl-Z ends the first line read for separator detection

// Removes every NUL byte in place; they end no line and belong to no field.
void DropNulBytes(TByteBuffer &text) {
    char *begin = text.data.get();
    char *end = begin + text.size;
    text.size = static_cast<std::size_t>(std::remove(begin, end, '\0') - begin);
}

// The line breaks that end at bytes [begin, end) of the text (every LF, and
// every CR not followed by LF; the text's last byte is left out: it either
// ends the last line or belongs to it), the NUL bytes there, and the bytes
// equal to `other` (NUL counts none).
struct TBreakCount {
    std::size_t breaks = 0, nuls = 0, others = 0;
};
TBreakCount CountBreaks(std::string_view text, std::size_t begin, std::size_t end, char other = '\0') {
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    end = std::min(end, n - 1);
    TBreakCount count;
    std::size_t i = begin;
#ifdef __SSE2__
    // Byte counters in SIMD lanes, emptied before they can overflow.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128(),
                  wanted = _mm_set1_epi8(other);
    const __m128i countOthers = other == '\0' ? zero : _mm_set1_epi8(-1);
    while (i + 16 <= end) {
        __m128i breakCount = zero, nulCount = zero, otherCount = zero;
        for (int k = 0; k < 255 && i + 16 <= end; ++k, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 1));
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr));
            breakCount = _mm_sub_epi8(breakCount, _mm_or_si128(_mm_cmpeq_epi8(here, lf), loneCr));
            nulCount = _mm_sub_epi8(nulCount, _mm_cmpeq_epi8(here, zero));
            otherCount = _mm_sub_epi8(otherCount, _mm_and_si128(countOthers, _mm_cmpeq_epi8(here, wanted)));
        }
        const auto sum = [zero](__m128i counts) {
            const __m128i sums = _mm_sad_epu8(counts, zero);
            return static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        };
        count.breaks += sum(breakCount);
        count.nuls += sum(nulCount);
        count.others += sum(otherCount);
    }
#endif
    for (; i < end; ++i) {
        count.breaks += (s[i] == '\n') + ((s[i] == '\r') & (s[i + 1] != '\n'));
        count.nuls += s[i] == 0;
        count.others += other != '\0' && s[i] == static_cast<unsigned char>(other);
    }
    return count;
}

struct TLineCount {
    std::size_t lines = 0;
    bool hasNul = false;
};

// Below this many bytes a piece of the count costs less than a thread.
constexpr std::size_t kCountBytesPerSlice = std::size_t{4} << 20;

// Number of lines: every CR LF, lone CR and lone LF ends one; a line break at
// the very end starts no further line. Also tells whether a NUL byte occurs,
// in the same pass; a large text is counted in pieces on several threads.
TLineCount CountLines(std::string_view text) {
    const std::size_t n = text.size();
    if (n == 0)
        return {};
    const std::size_t slices = SliceCount(n, kCountBytesPerSlice);
    std::vector<TBreakCount> counts(slices);
    RunSlices(n, slices,
              [&](const TSlice &slice) { counts[slice.index] = CountBreaks(text, slice.begin, slice.end); });
    std::size_t breaks = 0, nuls = text.back() == '\0';
    for (const TBreakCount &c : counts) {
        breaks += c.breaks;
        nuls += c.nuls;
    }
    // The last byte either ends the last line or belongs to it: one line either way.
    return {breaks + 1, nuls > 0};
}

// Yields, in order, the positions of the bytes that end a field or a line
// (the separator, CR, LF), sixteen bytes at a time where SSE2 is there.
class TBreakScanner {
public:
    TBreakScanner(std::string_view text, char separator) : s_(text.data()), n_(text.size()), sep_(separator) {
#ifdef __SSE2__
        vsep_ = _mm_set1_epi8(separator);
        vcr_ = _mm_set1_epi8('\r');
        vlf_ = _mm_set1_epi8('\n');
        base_ = 0;
        mask_ = n_ > 0 ? Block(0) : 0;
#endif
    }

    // The next break position, or the text's size when there is none left.
    std::size_t Next() {
#ifdef __SSE2__
        while (mask_ == 0) {
            base_ += 16;
            if (base_ >= n_)
                return n_;
            mask_ = Block(base_);
        }
        const std::size_t at = base_ + static_cast<std::size_t>(__builtin_ctz(mask_));
        mask_ &= mask_ - 1;
        return at;
#else
        while (pos_ < n_ && s_[pos_] != sep_ && s_[pos_] != '\r' && s_[pos_] != '\n')
            ++pos_;
        return pos_ < n_ ? pos_++ : n_;
#endif
    }

private:
#ifdef __SSE2__
    unsigned Block(std::size_t at) const {
        __m128i bytes;
        const std::size_t left = n_ - at;
        if (left >= 16) {
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s_ + at));
        } else {
            alignas(16) char tail[16] = {};
            std::memcpy(tail, s_ + at, left);
            bytes = _mm_load_si128(reinterpret_cast<const __m128i *>(tail));
        }
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, vsep_),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, vcr_), _mm_cmpeq_epi8(bytes, vlf_)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (left < 16)
            mask &= (1u << left) - 1; // the zero padding is no text
        return mask;
    }
    __m128i vsep_, vcr_, vlf_;
    std::size_t base_;
    unsigned mask_;
#else
    std::size_t pos_ = 0;
#endif
    const char *s_;
    std::size_t n_;
    char sep_;
};

// The separator: the first of ";", ",", ":", TAB found in the first line,
// which ends at the first CR or Ctrl-Z (a lone LF does not end it).
int DetectSeparator(std::string_view text) {
    const std::size_t end = std::min(text.find('\r'), text.find(kEndMark));
    const std::string_view first = text.substr(0, end);
    for (char sep : {';', ',', ':', '\t'})
        if (first.find(sep) != std::string_view::npos)
            return static_cast<unsigned char>(sep);
    return -1;
}

// Cuts `text` into lines and fields as the import does: onLine() at the start
// of each line (the first at 0, even in an empty text; a line break at the
// very end starts none), onField(from, to) for each field up to the line's
// last non-empty one, in order, as offsets into `text`; only the first
// kMaxLineLength bytes of a line count. The empty fields that end a line
// are left out: a row reads them empty without holding them, and a line of
// separators alone would otherwise cost a cell for each of its bytes.
// Returns the column count that the widest line needs (0 when no line holds
// a separator).
template <typename OnLine, typename OnField>
int ScanLines(std::string_view text, char sep, OnLine &&onLine, OnField &&onField) {
    TBreakScanner breaks(text, sep);
    std::size_t lineStart = 0, fieldStart = 0;
    int column = 1, colCount = 0;
    std::size_t emptyFields = 0; // held back until a non-empty field follows them
    const auto field = [&](std::size_t from, std::size_t to) {
        for (; emptyFields > 0; --emptyFields)
            onField(from, from);
        onField(from, to);
    };
    onLine();
    for (;;) {
        std::size_t at = breaks.Next();
        if (at < text.size() && text[at] == sep) {
            if (at - lineStart < kMaxLineLength) {
                if (at == fieldStart)
                    ++emptyFields;
                else
                    field(fieldStart, at);
                ++column;
                colCount = std::max(colCount, column + 1);
                fieldStart = at + 1;
            }
            continue;
        }
        const std::size_t stop = std::min(at, lineStart + kMaxLineLength);
        if (stop > fieldStart)
            field(fieldStart, stop);
        emptyFields = 0;
        if (at >= text.size())
            break;
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            at = breaks.Next();
        lineStart = fieldStart = at + 1;
        column = 1;
        if (lineStart >= text.size())
            break; // a break at the very end starts no line
        onLine();
    }
    return colCount;
}

// A text is cut into pieces of whole lines, each split on a thread of its
// own, from this many bytes a piece on (measured: a school's file of some
// 600 KB loses about a millisecond to the first thread it starts, one of
// 1.2 MB gains nothing, larger ones gain).
constexpr std::size_t kBytesPerSlice = std::size_t{1} << 20;

// The first line start at or after `at`: just after the next line break (a CR
// LF as one, also when `at` falls between its two bytes), or the text's end.
std::size_t LineStartFrom(std::string_view text, std::size_t at) {
    const auto end = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                                  [](char c) { return c == '\r' || c == '\n'; });
    const auto q = static_cast<std::size_t>(end - text.begin());
    if (q >= text.size())
        return text.size();
    return text[q] == '\r' && q + 1 < text.size() && text[q + 1] == '\n' ? q + 2 : q + 1;
}

// The text cut into pieces of whole lines, each split on a thread of its
// own: piece k is bytes [starts[k], starts[k + 1]).
struct TTextPieces {
    std::string_view text;
    std::vector<std::size_t> starts;

    std::size_t Count() const { return starts.size() - 1; }
    std::string_view Piece(std::size_t k) const { return text.substr(starts[k], starts[k + 1] - starts[k]); }
};

TTextPieces CutIntoPieces(std::string_view text, std::size_t slices) {
    std::vector<std::size_t> starts(slices + 1, text.size());
    starts[0] = 0;
    for (std::size_t k = 1; k < slices; ++k)
        starts[k] = std::max(starts[k - 1], LineStartFrom(text, SliceOf(text.size(), slices, k).begin));
    return {text, std::move(starts)};
}

// The rows, and a bound on the cells, before each piece (and, last, of the
// whole text): every line gives its number and at most one field more than
// its separators. A piece writes its cells from where the bounds of the
// pieces before it end; what its bound leaves over (a line ending with an
// empty field, a line longer than the import keeps) stays empty and belongs
// to no row.
struct TPieceCounts {
    std::size_t rows = 0, cells = 0;
};

std::vector<TPieceCounts> CountPieces(const TTextPieces &pieces, char sep) {
    const std::size_t slices = pieces.Count();
    std::vector<TPieceCounts> counts(slices + 1); // first each piece's own, at k + 1
    std::size_t lastPiece = 0;
    for (std::size_t k = 0; k < slices; ++k)
        if (!pieces.Piece(k).empty())
            lastPiece = k;
    RunSlices(slices, slices, [&](const TSlice &slice) {
        const std::size_t k = slice.begin;
        if (pieces.Piece(k).empty())
            return;
        const TBreakCount c = CountBreaks(pieces.text, pieces.starts[k], pieces.starts[k + 1], sep);
        // The text's last line ends in the last piece, at its last byte or
        // without a break (CountBreaks leaves that byte out).
        const std::size_t lines = c.breaks + (k == lastPiece ? 1 : 0);
        counts[k + 1] = {lines, 2 * lines + c.others};
    });
    for (std::size_t k = 0; k < slices; ++k) {
        counts[k + 1].rows += counts[k].rows;
        counts[k + 1].cells += counts[k].cells;
    }
    return counts;
}

// Where the pieces' cells refer: the text, and the rows' numbers end to end
// (written as the rows are), from the table's reference `firstCell` on.
struct TPieceTargets {
    TCellTable::TAdopted text, numbers;
    char *digits; // the numbers' bytes
    std::size_t firstCell;
};

// What a piece's rows left: the references they hold, the columns they
// need, and whether they left most of their bound over.
struct TPieceFill {
    TCellTable::TFilledPiece cells;
    int colCount = 0;
    bool mostLeftOver = false;
};

// Writes piece k's rows: each row's number, then its fields.
TPieceFill FillPiece(const TTextPieces &pieces, std::size_t k, const std::vector<TPieceCounts> &counts,
                     char sep, const TPieceTargets &targets, TCellTable &table) {
    const std::size_t begin = targets.firstCell + counts[k].cells,
                      end = targets.firstCell + counts[k + 1].cells;
    if (k > 0 && pieces.Piece(k).empty())
        return {{counts[k].rows, counts[k].rows, begin, begin}};
    // In locals, as the whole text's split keeps them: the loop then holds them in registers.
    const TCellTable::TAdopted text = targets.text, numbers = targets.numbers;
    char *const digits = targets.digits;
    std::size_t row = counts[k].rows, cell = begin, rowStart = cell;
    std::size_t at = DigitsBefore(row);
    bool first = true;
    const auto endRow = [&] {
        table.SetRowCells(static_cast<int>(row), rowStart, static_cast<std::uint32_t>(cell - rowStart));
        ++row;
    };
    TPieceFill filled;
    filled.colCount = ScanLines(
        pieces.Piece(k), sep,
        [&] {
            if (!std::exchange(first, false))
                endRow();
            rowStart = cell;
            const auto numberEnd = std::to_chars(digits + at, digits + numbers.size, row).ptr;
            const auto size = static_cast<std::size_t>(numberEnd - (digits + at));
            table.SetCellAt(cell++, TCellTable::RefInto(numbers, at, size));
            at += size;
        },
        [&](std::size_t from, std::size_t to) {
            table.SetCellAt(cell++, TCellTable::RefInto(text, pieces.starts[k] + from, to - from));
        });
    endRow();
    assert(row == counts[k + 1].rows && cell <= end);
    filled.cells = {counts[k].rows, row, begin, cell};
    // A piece that left most of its bound over (lines ending in empty
    // fields) has its cells moved down afterwards; the pages it left over are
    // never touched. Otherwise what it leaves over reads empty.
    filled.mostLeftOver = end - cell > cell - begin;
    if (!filled.mostLeftOver)
        for (; cell < end; ++cell)
            table.SetCellAt(cell, TCellRef{});
    return filled;
}

// SplitIntoCells for a text of several slices, on several threads: the text
// cut into pieces, each piece's lines counted, then written in place, every
// row numbered from a text of all the numbers that the table adopts. The
// table must hold only its row 0, without cells.
int SplitIntoCellsInSlices(std::string_view text, int separator, const TCellTable::TAdopted &adopted,
                           TCellTable &table, TProgress &progress, std::size_t slices) {
    const char sep = separator >= 0 ? static_cast<char>(separator) : '\0'; // NUL never occurs now
    const TTextPieces pieces = CutIntoPieces(text, slices);
    const std::vector<TPieceCounts> counts = CountPieces(pieces, sep);
    const std::size_t rows = counts[slices].rows;

    auto numberBytes = AllocateLargeBlock(DigitsBefore(rows));
    char *const digits = numberBytes.get();
    const TCellTable::TAdopted numbers = table.AdoptText(std::move(numberBytes), DigitsBefore(rows));
    // The table holds its row 0 already; its cells are set as every other row's.
    const TPieceTargets targets{adopted, numbers, digits,
                                table.AppendUnwritten(rows - 1, counts[slices].cells)};
    std::vector<TPieceFill> filled(slices);
    RunSlices(slices, slices, [&](const TSlice &slice) {
        filled[slice.begin] = FillPiece(pieces, slice.begin, counts, sep, targets, table);
    });

    std::vector<TCellTable::TFilledPiece> cells;
    int colCount = 0;
    bool pack = false;
    for (const TPieceFill &piece : filled) {
        cells.push_back(piece.cells);
        colCount = std::max(colCount, piece.colCount);
        pack = pack || piece.mostLeftOver;
    }
    if (pack)
        table.PackCells(cells);
    table.SetColCount(std::max(table.ColCount(), colCount));
    // The progress goes through the rows on this thread.
    for (std::size_t r = 0; r < rows; ++r)
        progress.SetProgressPosition(static_cast<int>(r));
    return static_cast<int>(rows);
}

// The file's bytes as the core's Windows-1252 text, without NUL bytes, and
// its number of lines.
struct TPreparedText {
    TByteBuffer text;
    std::size_t lines = 0;
};

TPreparedText PrepareText(TByteBuffer bytes) {
    TByteBuffer decoded = DecodeToCp1252(std::move(bytes));
    TLineCount counted = CountLines(decoded.View());
    if (counted.hasNul) {
        DropNulBytes(decoded);
        counted = CountLines(decoded.View());
    }
    if (decoded.size > std::size_t{UINT32_MAX})
        throw TUserError(std::string(kTooLarge));
    return {std::move(decoded), counted.lines};
}

// Sizes the cell store from the first line's field count.
void ReserveCells(TCellTable &table, std::string_view text, int separator, int rowCount) {
    std::size_t fieldsOfFirstLine = 2;
    if (separator >= 0) {
        const std::string_view firstLine = text.substr(0, text.find_first_of("\r\n"));
        fieldsOfFirstLine +=
            static_cast<std::size_t>(std::count(firstLine.begin(), firstLine.end(), separator));
    }
    // A wide first line says nothing of the others: never more cells than
    // separators plus two per row (the number and the first field).
    const std::size_t cellBound = text.size() + 2 * static_cast<std::size_t>(rowCount);
    table.Reserve(static_cast<std::size_t>(rowCount),
                  std::min(static_cast<std::size_t>(rowCount) * fieldsOfFirstLine, cellBound));
}

// Cuts the adopted text into rows and cells: each row's number in column 0,
// then its fields; only the first kMaxLineLength bytes of a line count.
// Returns the number of rows written. Out of line, with `adopted` by value:
// so the scanner's state and the text's place stay in registers (inlined into
// its caller, the loop ran some 15 % more instructions).
[[gnu::noinline]] int SplitIntoCells(std::string_view text, int separator, const TCellTable::TAdopted adopted,
                                     TCellTable &table, TProgress &progress) {
    // The cells and rows are written once, front to back: their fresh pages
    // are faulted in on another thread meanwhile, unless a line wider than the
    // first one moves them.
    TTableFillAhead fillAhead(table);
    constexpr int kFaultAheadEvery = 4096; // rows between two reports of how far the load is

    const char sep = separator >= 0 ? static_cast<char>(separator) : '\0'; // NUL never occurs now
    char digits[16];
    int row = -1;
    const int colCount = ScanLines(
        text, sep,
        [&] {
            ++row;
            progress.SetProgressPosition(row);
            if (row % kFaultAheadEvery == 0)
                fillAhead.Filled();
            table.SetRowCount(row + 1);
            const auto number = std::to_chars(digits, digits + sizeof digits, row);
            table.SetCellRef(0, row, table.StoreText(std::string_view(digits, number.ptr - digits)));
        },
        [&](std::size_t from, std::size_t to) {
            table.AppendCellToLastRow(TCellTable::RefInto(adopted, from, to - from));
        });
    table.SetColCount(std::max(table.ColCount(), colCount));
    return row + 1;
}

} // namespace

void LoadDelimitedFile(const std::filesystem::path &path, TCellTable &table, TProgress &progress,
                       TMessages &messages) {
    TByteBuffer bytes = ReadWholeFile(path);
    try {
        LoadDelimitedBytes(std::move(bytes), table, progress, messages);
    } catch (const TUserError &e) {
        throw TUserError("Impossible de charger le fichier " + FileNameInGuillemets(path) + " : " + e.what());
    }
}

void LoadDelimitedBytes(TByteBuffer bytes, TCellTable &table, TProgress &progress, TMessages &messages) {
    TPreparedText prepared = PrepareText(std::move(bytes));
    const std::string_view text = prepared.text.View();
    const int separator = DetectSeparator(text);
    if (separator < 0)
        messages.ShowMessage(kSeparatorWarning);

    if (prepared.lines > static_cast<std::size_t>(INT_MAX))
        throw TUserError("il a plus de lignes que l'outil ne peut en traiter");
    // A file without any line still gives its row 0, as an empty first line would.
    const int rowCount = std::max<int>(static_cast<int>(prepared.lines), 1);

    progress.SetProgressVisible(true);
    progress.SetProgressMaximum(rowCount - 1);

    const TCellTable::TAdopted adopted = table.AdoptText(std::move(prepared.text.data), prepared.text.size);
    // The table comes cleared: its one row holds no cell.
    const bool cleared = table.RowCount() == 1 && !table.HoldsCell(0, 0);
    const std::size_t slices = cleared ? SliceCount(text.size(), kBytesPerSlice) : 1;
    int rows = 0;
    if (slices > 1) {
        rows = SplitIntoCellsInSlices(text, separator, adopted, table, progress, slices);
    } else {
        ReserveCells(table, text, separator, rowCount);
        rows = SplitIntoCells(text, separator, adopted, table, progress);
    }
    assert(rows == rowCount);
    (void)rows;
    progress.SetProgressVisible(false);
}

} // namespace vimorel
