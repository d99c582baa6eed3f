#include "load/file_import.h"

#include "support/errors.h"
#include "load/file_read.h"
#include "load/read_whole_file.h"
#include "table/table_fill_ahead.h"
#include "support/text_codec.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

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

struct TLineCount {
    std::size_t lines = 0;
    bool hasNul = false;
};

// Number of lines: every CR LF, lone CR and lone LF ends one; a line break at
// the very end starts no further line. Also tells whether a NUL byte occurs,
// in the same pass.
TLineCount CountLines(std::string_view text) {
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    if (n == 0)
        return {};
    std::size_t breaks = 0, nuls = 0, i = 0;
#ifdef __SSE2__
    // Byte counters in SIMD lanes, emptied before they can overflow.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (i + 17 <= n) {
        __m128i breakCount = zero, nulCount = zero;
        for (int k = 0; k < 255 && i + 17 <= n; ++k, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 1));
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr));
            breakCount = _mm_sub_epi8(breakCount, _mm_or_si128(_mm_cmpeq_epi8(here, lf), loneCr));
            nulCount = _mm_sub_epi8(nulCount, _mm_cmpeq_epi8(here, zero));
        }
        const __m128i sums = _mm_sad_epu8(breakCount, zero), nulSums = _mm_sad_epu8(nulCount, zero);
        breaks += static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        nuls += static_cast<std::size_t>(_mm_cvtsi128_si32(nulSums) + _mm_extract_epi16(nulSums, 4));
    }
#endif
    for (; i + 1 < n; ++i) {
        breaks += (s[i] == '\n') + ((s[i] == '\r') & (s[i + 1] != '\n'));
        nuls += s[i] == 0;
    }
    nuls += s[n - 1] == 0;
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
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, vsep_),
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
        fieldsOfFirstLine += static_cast<std::size_t>(std::count(firstLine.begin(), firstLine.end(), separator));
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

    int colCount = table.ColCount();
    const char sep = separator >= 0 ? static_cast<char>(separator) : '\0'; // NUL never occurs now
    char digits[16];
    const auto startRow = [&](int r) {
        progress.SetProgressPosition(r);
        if (r % kFaultAheadEvery == 0)
            fillAhead.Filled();
        table.SetRowCount(r + 1);
        const auto number = std::to_chars(digits, digits + sizeof digits, r);
        table.SetCellRef(0, r, table.StoreText(std::string_view(digits, number.ptr - digits)));
    };
    const auto field = [&](std::size_t from, std::size_t to) {
        table.AppendCellToLastRow(TCellTable::RefInto(adopted, from, to - from));
    };

    TBreakScanner breaks(text, sep);
    std::size_t lineStart = 0, fieldStart = 0;
    int column = 1, row = 0;
    startRow(0);
    for (;;) {
        std::size_t at = breaks.Next();
        if (at < text.size() && text[at] == sep) {
            if (at - lineStart < kMaxLineLength) {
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
        if (at >= text.size())
            break;
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            at = breaks.Next();
        lineStart = fieldStart = at + 1;
        column = 1;
        if (lineStart >= text.size())
            break; // a break at the very end starts no line
        startRow(++row);
    }
    table.SetColCount(colCount);
    return row + 1;
}

} // namespace

TByteBuffer DecodeToCp1252(TByteBuffer bytes) {
    const std::string_view all = bytes.View();
    if (all.starts_with("\xFF\xFE"))
        return Utf16LeBytesToCp1252(all.substr(2));
    if (all.starts_with("\xEF\xBB\xBF"))
        return Utf8BytesToCp1252(all.substr(3));
    if (IsUtf8WithMultibyte(all))
        return Utf8BytesToCp1252(all);
    return bytes;
}

void LoadDelimitedFile(const std::filesystem::path &path, TCellTable &table, TProgress &progress,
                       TMessages &messages) {
    TByteBuffer bytes = ReadWholeFile(path);
    try {
        LoadDelimitedBytes(std::move(bytes), table, progress, messages);
    } catch (const TUserError &e) {
        throw TUserError("Impossible de charger le fichier " + Quoted(path) + " : " + e.what());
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
    ReserveCells(table, text, separator, rowCount);
    [[maybe_unused]] const int rows = SplitIntoCells(text, separator, adopted, table, progress);
    assert(rows == rowCount);
    progress.SetProgressVisible(false);
}

} // namespace vimorel
