#include "decisions/record_formats.h"

#include "support/text_codec.h"

#include <algorithm>
#include <array>
#include <bit> // the words' byte order, the first byte marked
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vimorel {

namespace {

// Windows-1252 bytes that stand for control characters: C0, DEL, and the five
// bytes the code page leaves undefined, which read as the C1 controls U+0081 ...
bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 ||
           byte == 0x9D;
}

// What each Windows-1252 byte of a cell becomes in the output, already UTF-8:
// `plain` bytes stand for themselves and are copied in runs; every other one
// is written as its entry (at most six bytes, copied whole, advanced by size).
struct TOutByte {
    std::array<char, 6> bytes{};
    std::uint8_t size = 0;
};
struct TCellBytes {
    std::array<TOutByte, 256> out;
    std::array<bool, 256> plain{};
    std::array<bool, 256> quoted{}; // CSV: a cell holding one is enclosed in quotes
};

TOutByte Utf8Of(unsigned char byte) {
    const TUtf8OfByte &utf8 = Cp1252ToUtf8Table()[byte];
    TOutByte o;
    std::copy(utf8.bytes.begin(), utf8.bytes.end(), o.bytes.begin());
    o.size = utf8.size;
    return o;
}

// The one JSON escape set: for each Windows-1252 byte, what stands for it
// inside a JSON string (size 0: the byte itself). Quotes, backslashes and
// every control character, with a letter where JSON has one.
const std::array<TOutByte, 256> &JsonEscapes() {
    static const std::array<TOutByte, 256> escapes = [] {
        static constexpr std::string_view kNamed = "\"\\\n\r\t\b\f";
        static constexpr std::string_view kLetters = "\"\\nrtbf";
        static constexpr char kHex[] = "0123456789abcdef";
        std::array<TOutByte, 256> t{};
        for (unsigned b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            if (const std::size_t named = kNamed.find(static_cast<char>(byte));
                named != std::string_view::npos)
                t[b] = TOutByte{{'\\', kLetters[named]}, 2};
            else if (IsControl(byte))
                t[b] = TOutByte{{'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]}, 6};
        }
        return t;
    }();
    return escapes;
}

// A JSON string's bytes: the escapes above, the rest in UTF-8.
const TCellBytes &JsonBytes() {
    static const TCellBytes table = [] {
        TCellBytes t;
        for (unsigned b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            TOutByte &o = t.out[b];
            o = JsonEscapes()[b].size > 0 ? JsonEscapes()[b] : Utf8Of(byte);
            t.plain[b] = o.size == 1 && static_cast<unsigned char>(o.bytes[0]) == byte;
        }
        return t;
    }();
    return table;
}

// A report line's bytes: UTF-8, nothing escaped.
const TCellBytes &Utf8Bytes() {
    static const TCellBytes table = [] {
        TCellBytes t;
        for (unsigned b = 0; b < 256; ++b) {
            t.out[b] = Utf8Of(static_cast<unsigned char>(b));
            t.plain[b] = b < 0x80;
        }
        return t;
    }();
    return table;
}

// A CSV cell's bytes: UTF-8, a double quote doubled (the cell is quoted then).
const TCellBytes &CsvBytes() {
    static const TCellBytes table = [] {
        TCellBytes t = Utf8Bytes();
        for (const unsigned char byte : {';', '"', '\r', '\n'}) {
            t.quoted[byte] = true;
            t.plain[byte] = false;
        }
        t.out['"'] = TOutByte{{'"', '"'}, 2};
        return t;
    }();
    return table;
}

// Eight bytes at a time: which of them need more than copying. In a word
// without a byte of 128 or more, a byte below n (n <= 128) sets the high bit
// of its own byte of w - n * ones, and no byte sets one otherwise but above
// such a byte (a borrow only starts there); a byte b is one below 1 in
// w ^ (b * ones). So the high bits of w and of such differences, or'ed
// together, mark every byte that is high, below n or one of them, and
// perhaps some after the first such byte, never one before it.
constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
constexpr std::uint64_t Below(std::uint64_t w, std::uint64_t n) {
    return w - n * kOnes;
}
constexpr std::uint64_t Equal(std::uint64_t w, std::uint64_t b) {
    return (w ^ (b * kOnes)) - kOnes;
}

struct TJsonSpecialBytes {
    std::uint64_t operator()(std::uint64_t w) const {
        return (w | Below(w, 0x20) | Equal(w, 0x7F) | Equal(w, '"') | Equal(w, '\\')) & kHighs;
    }
};
struct TAsciiSpecialBytes {
    std::uint64_t operator()(std::uint64_t w) const { return w & kHighs; }
};
struct TCsvSpecialBytes {
    // Below 0x20 for CR and LF: the other control bytes, rare, are copied one by one.
    std::uint64_t operator()(std::uint64_t w) const {
        return (w | Below(w, 0x20) | Equal(w, ';') | Equal(w, '"')) & kHighs;
    }
};

// The last n bytes of a cell (1 <= n < 8) in a word's first n bytes, the
// others 'A' (plain in every table), read without leaving the cell: as
// eight bytes ending with it when the cell has them, else as two
// overlapping halves or quarters.
inline std::uint64_t LastBytes(const unsigned char *begin, const unsigned char *end, std::size_t n) {
    static_assert(std::endian::native == std::endian::little, "a word's first bytes are its low ones");
    std::uint64_t w;
    if (end - begin >= 8) {
        std::memcpy(&w, end - 8, 8);
        w >>= 8 * (8 - n);
    } else if (n >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, end - n, 4);
        std::memcpy(&high, end - 4, 4);
        w = low | std::uint64_t{high} << 8 * (n - 4);
    } else if (n >= 2) {
        std::uint16_t low, high;
        std::memcpy(&low, end - n, 2);
        std::memcpy(&high, end - 2, 2);
        w = low | std::uint64_t{high} << 8 * (n - 2);
    } else {
        w = end[-1];
    }
    const std::uint64_t kept = ~std::uint64_t{0} >> 8 * (8 - n);
    return (w & kept) | ('A' * kOnes & ~kept);
}

// Writes the cell's bytes as the table says, from `out` on, eight at a time
// (a cell's last ones as one word too): the bytes before the first that
// needs more than copying go as they are, that one as its entry. A write may
// reach kScratchBytes past the bytes it keeps (a word, an entry copied six
// bytes long): that room must be there. Sets `quoted` when the cell holds a
// byte that the table says needs quotes.
constexpr std::size_t kScratchBytes = 8;
static_assert(Utf8Bound(0) == kScratchBytes);
template <typename SpecialBytes>
[[gnu::always_inline]] inline char *WriteCellBytes(char *out, std::string_view cell, const TCellBytes &t,
                                                   bool &quoted) {
    const auto *const begin = reinterpret_cast<const unsigned char *>(cell.data());
    const auto *const end = begin + cell.size();
    const auto *p = begin;
    const SpecialBytes specialBytes;
    // The word's bytes up to the first special one, then that one.
    const auto writeUpToSpecial = [&](std::uint64_t special) {
        const auto copied = static_cast<std::size_t>(std::countr_zero(special) / 8);
        p += copied;
        out += copied;
        const unsigned char b = *p++;
        if (t.plain[b]) {
            *out++ = static_cast<char>(b);
            return;
        }
        quoted |= t.quoted[b];
        const TOutByte &o = t.out[b];
        std::memcpy(out, o.bytes.data(), o.bytes.size());
        out += o.size;
    };
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        std::memcpy(out, &w, 8);
        if (const std::uint64_t special = specialBytes(w); special != 0) {
            writeUpToSpecial(special);
        } else {
            p += 8;
            out += 8;
        }
    }
    while (p != end) {
        const auto left = static_cast<std::size_t>(end - p);
        const std::uint64_t w = LastBytes(begin, end, left);
        std::memcpy(out, &w, 8);
        const std::uint64_t special = specialBytes(w);
        if (special == 0)
            return out + left;
        writeUpToSpecial(special);
    }
    return out;
}

// The most a cell can take written: six bytes per byte, and two quotes.
constexpr std::size_t CellBound(std::size_t size) {
    return 6 * size + 2;
}

// The most a row of the table can take written: six bytes per cell byte,
// and the delimiters; and the room a write may reach past that.
std::size_t RowBound(const TCellTable &table, int r) {
    std::size_t bytes = 4 + kScratchBytes + 3 * static_cast<std::size_t>(table.ColCount());
    for (int c = 0; c < table.ColCount(); ++c)
        bytes += 6 * table.Cells(c, r).size();
    return bytes;
}

// A CSV cell that needs quotes (rare), between them.
[[gnu::noinline]] char *WriteQuotedCsvCell(char *out, std::string_view cell) {
    bool quoted = false;
    *out++ = '"';
    out = WriteCellBytes<TCsvSpecialBytes>(out, cell, CsvBytes(), quoted);
    *out++ = '"';
    return out;
}

// One cell at a time from `out` on, with room for CellBound bytes; the
// table taken once for a row's cells. JSON: a string. CSV: a cell, written
// as it stands first (a cell that turns out to need quotes is written again
// between them).
struct TJsonCells {
    const TCellBytes &t = JsonBytes();
    char *operator()(char *out, std::string_view cell) const {
        bool quoted = false; // no byte needs it in JSON
        *out++ = '"';
        out = WriteCellBytes<TJsonSpecialBytes>(out, cell, t, quoted);
        *out++ = '"';
        return out;
    }
};
struct TCsvCells {
    const TCellBytes &t = CsvBytes();
    char *operator()(char *out, std::string_view cell) const {
        bool quoted = false;
        char *const end = WriteCellBytes<TCsvSpecialBytes>(out, cell, t, quoted);
        return quoted ? WriteQuotedCsvCell(out, cell) : end;
    }
};
char *WriteJsonCell(char *out, std::string_view cell) {
    return TJsonCells()(out, cell);
}
char *WriteCsvCell(char *out, std::string_view cell) {
    return TCsvCells()(out, cell);
}

void AppendJsonRow(const TCellTable &table, int r, TLineBytes &bytes) {
    const TJsonCells write;
    char *out = bytes.Room(RowBound(table, r));
    *out++ = '[';
    for (int c = 0; c < table.ColCount(); ++c) {
        if (c > 0)
            *out++ = ',';
        out = write(out, table.Cells(c, r));
    }
    *out++ = ']';
    *out++ = '\n';
    bytes.Used(out);
}

void AppendCsvRow(const TCellTable &table, int r, TLineBytes &bytes) {
    const TCsvCells write;
    char *out = bytes.Room(RowBound(table, r));
    for (int c = 0; c < table.ColCount(); ++c) {
        if (c > 0)
            *out++ = ';';
        out = write(out, table.Cells(c, r));
    }
    *out++ = '\r';
    *out++ = '\n';
    bytes.Used(out);
}

// A record's parts around its cells: JSON, one object per line, the names as
// keys; CSV, a line as a table's row is written.
std::string BeforeJsonCell(std::size_t index, std::string_view name) {
    std::string before(CellBound(name.size()) + 2 + kScratchBytes, '\0');
    before[0] = index == 0 ? '{' : ',';
    char *end = WriteJsonCell(before.data() + 1, name);
    *end++ = ':';
    before.resize(static_cast<std::size_t>(end - before.data()));
    return before;
}
std::string BeforeCsvCell(std::size_t index, std::string_view) {
    return index == 0 ? "" : ";";
}

// A record written with this cell writer; each part copied kRecordPartCopy
// bytes at a time (most are shorter: no call to copy them).
template <typename TCells>
void AppendRecordWith(const TRecordParts &parts, std::span<const std::string_view> cells, TLineBytes &bytes) {
    const TCells write;
    // Each part's copy may reach kRecordPartCopy bytes past it.
    std::size_t bound = parts.bytes.size() + kRecordPartCopy + kScratchBytes;
    for (const std::string_view cell : cells)
        bound += CellBound(cell.size());
    char *out = bytes.Room(bound);
    const auto copyPart = [&](std::size_t i) {
        const std::size_t at = parts.starts[i], size = parts.starts[i + 1] - at;
        for (std::size_t c = 0; c < size; c += kRecordPartCopy)
            std::memcpy(out + c, parts.bytes.data() + at + c, kRecordPartCopy);
        out += size;
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        copyPart(i);
        out = write(out, cells[i]);
    }
    copyPart(cells.size());
    bytes.Used(out);
}

// In the order of TOutputFormat.
constexpr TOutputFormatEntry kOutputFormats[] = {
    {TOutputFormat::JsonLines,
     "jsonl",
     {},
     false,
     BeforeJsonCell,
     "}\n",
     WriteJsonCell,
     AppendRecordWith<TJsonCells>,
     AppendJsonRow},
    {TOutputFormat::Csv, "csv", kUtf8ByteOrderMark, true, BeforeCsvCell, "\r\n", WriteCsvCell,
     AppendRecordWith<TCsvCells>, AppendCsvRow},
};

constexpr bool InTheEnumsOrder() {
    for (std::size_t i = 0; i < std::size(kOutputFormats); ++i)
        if (static_cast<std::size_t>(kOutputFormats[i].format) != i)
            return false;
    return true;
}
static_assert(InTheEnumsOrder());

} // namespace

const TOutputFormatEntry &OutputFormat(TOutputFormat format) {
    return kOutputFormats[static_cast<std::size_t>(format)];
}

std::span<const TOutputFormatEntry> OutputFormats() {
    return kOutputFormats;
}

std::optional<TOutputFormat> OutputFormatNamed(std::string_view name) {
    for (const TOutputFormatEntry &entry : kOutputFormats)
        if (entry.name == name)
            return entry.format;
    return std::nullopt;
}

void TLineBytes::Grow(std::size_t bytes) {
    capacity_ = std::max(2 * capacity_, size_ + bytes);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity_);
    if (size_ > 0)
        std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
}

TRecordWriter::TRecordWriter(TOutputFormat format, std::span<const std::string> names)
    : append_(OutputFormat(format).appendRecord) {
    const TOutputFormatEntry &entry = OutputFormat(format);
    for (std::size_t i = 0; i <= names.size(); ++i) {
        const std::string part =
            i < names.size() ? entry.beforeCell(i, names[i]) : std::string(entry.recordEnd);
        parts_.starts.push_back(parts_.bytes.size());
        parts_.bytes += part;
    }
    parts_.starts.push_back(parts_.bytes.size());
    // Room to copy the last part kRecordPartCopy bytes long.
    parts_.bytes.append(kRecordPartCopy, '\0');
}

char *WriteUtf8(char *out, std::string_view cp1252) {
    bool quoted = false; // no byte needs it
    return WriteCellBytes<TAsciiSpecialBytes>(out, cp1252, Utf8Bytes(), quoted);
}

void AppendJsonString(std::string &out, std::string_view cell) {
    const auto &escapes = JsonEscapes();
    out += '"';
    for (const char c : cell) {
        const TOutByte &escape = escapes[static_cast<unsigned char>(c)];
        if (escape.size == 0)
            out += c;
        else
            out.append(escape.bytes.data(), escape.size);
    }
    out += '"';
}

void AppendCsvCell(std::string &out, std::string_view cell) {
    // One pass over the cell's bytes (find_first_of would look each up in the set with memchr).
    if (std::none_of(cell.begin(), cell.end(),
                     [](char c) { return c == ';' || c == '"' || c == '\r' || c == '\n'; })) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace vimorel
