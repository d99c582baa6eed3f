#include "output_formats.h"

#include "support/parallel_for.h"
#include "support/text_codec.h"

#include <algorithm>
#include <array>
#include <charconv> // the count as decimal text
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vimorel::cli {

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

// Eight bytes at a time: whether none of them needs more than copying.
// A word holds a byte below n (n <= 128), when it holds no byte of 128 or
// more, exactly when (w - n * ones) & ~w & highs is not 0; it holds the byte
// b when w ^ (b * ones) holds a 0.
constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
constexpr bool HoldsByteBelow(std::uint64_t w, std::uint64_t n) { return ((w - n * kOnes) & ~w & kHighs) != 0; }
constexpr bool HoldsByte(std::uint64_t w, std::uint64_t b) { return HoldsByteBelow(w ^ (b * kOnes), 1); }

struct TJsonPlainWord {
    bool operator()(std::uint64_t w) const {
        return (w & kHighs) == 0 && !HoldsByteBelow(w, 0x20) && !HoldsByte(w, 0x7F) && !HoldsByte(w, '"') &&
               !HoldsByte(w, '\\');
    }
};
struct TAsciiWord {
    bool operator()(std::uint64_t w) const { return (w & kHighs) == 0; }
};
struct TCsvPlainWord {
    bool operator()(std::uint64_t w) const {
        return (w & kHighs) == 0 && !HoldsByte(w, ';') && !HoldsByte(w, '"') && !HoldsByte(w, '\r') &&
               !HoldsByte(w, '\n');
    }
};

// Writes the cell's bytes as the table says, from `out` on. Each entry is
// copied six bytes long: room for what the entries take and five bytes more
// must be there. Sets `quoted` when the cell holds
// a byte that the table says needs quotes.
template <typename PlainWord>
char *WriteCellBytes(char *out, std::string_view cell, const TCellBytes &t, bool &quoted) {
    const auto *p = reinterpret_cast<const unsigned char *>(cell.data());
    const auto *const end = p + cell.size();
    const PlainWord plainWord;
    while (p != end) {
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (plainWord(w)) {
                std::memcpy(out, &w, 8);
                p += 8;
                out += 8;
                continue;
            }
        }
        const unsigned char b = *p++;
        if (t.plain[b]) {
            *out++ = static_cast<char>(b);
            continue;
        }
        quoted |= t.quoted[b];
        const TOutByte &o = t.out[b];
        std::memcpy(out, o.bytes.data(), o.bytes.size());
        out += o.size;
    }
    return out;
}

// The bytes of a run of rows, made in one buffer.
class TRowBytes {
public:
    void Clear() { size_ = 0; }
    std::string_view View() const { return {data_.get(), size_}; }
    // Room for `bytes` more; returns where they go.
    char *Room(std::size_t bytes) {
        if (bytes > capacity_ - size_) {
            capacity_ = std::max(2 * capacity_, size_ + bytes);
            auto grown = std::make_unique_for_overwrite<char[]>(capacity_);
            if (size_ > 0)
                std::memcpy(grown.get(), data_.get(), size_);
            data_ = std::move(grown);
        }
        return data_.get() + size_;
    }
    void Used(char *end) { size_ = static_cast<std::size_t>(end - data_.get()); }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

// The most a row of the table can take written: six bytes per cell byte,
// and the delimiters.
std::size_t RowBound(const TCellTable &table, int r) {
    std::size_t bytes = 4 + 3 * static_cast<std::size_t>(table.ColCount());
    for (int c = 0; c < table.ColCount(); ++c)
        bytes += 6 * table.Cells(c, r).size();
    return bytes;
}

void AppendJsonRow(const TCellTable &table, int r, TRowBytes &bytes) {
    const TCellBytes &t = JsonBytes();
    char *out = bytes.Room(RowBound(table, r));
    bool quoted = false; // no byte needs it in JSON
    *out++ = '[';
    for (int c = 0; c < table.ColCount(); ++c) {
        if (c > 0)
            *out++ = ',';
        *out++ = '"';
        out = WriteCellBytes<TJsonPlainWord>(out, table.Cells(c, r), t, quoted);
        *out++ = '"';
    }
    *out++ = ']';
    *out++ = '\n';
    bytes.Used(out);
}

void AppendCsvRow(const TCellTable &table, int r, TRowBytes &bytes) {
    const TCellBytes &t = CsvBytes();
    char *out = bytes.Room(RowBound(table, r));
    for (int c = 0; c < table.ColCount(); ++c) {
        if (c > 0)
            *out++ = ';';
        // Written as it stands first; a cell that turns out to need quotes
        // (rare) is written again between them.
        const std::string_view cell = table.Cells(c, r);
        bool quoted = false;
        char *const start = out;
        out = WriteCellBytes<TCsvPlainWord>(out, cell, t, quoted);
        if (quoted) {
            out = start;
            *out++ = '"';
            out = WriteCellBytes<TCsvPlainWord>(out, cell, t, quoted);
            *out++ = '"';
        }
    }
    *out++ = '\r';
    *out++ = '\n';
    bytes.Used(out);
}

// Rows are written a block at a time, a block per thread, each block made in
// a buffer of its own and the buffers handed over in row order; the bytes of
// a row do not depend on the block it falls in. A block is large enough to
// be worth a thread, small enough that the buffers stay a small part of the
// table's memory.
constexpr std::size_t kRowsPerBlock = 8192;

template <typename AppendRow> void WriteRows(const TCellTable &table, TOutputSink &out, AppendRow append) {
    const auto rows = static_cast<std::size_t>(table.RowCount());
    std::vector<TRowBytes> blocks(static_cast<std::size_t>(ThreadCount()));
    const std::size_t round = kRowsPerBlock * blocks.size();
    for (std::size_t first = 0; first < rows; first += round) {
        const std::size_t count = std::min(round, rows - first);
        const std::size_t slices = SliceCount(count, kRowsPerBlock);
        RunSlices(count, slices, [&](const TSlice &slice) {
            TRowBytes &bytes = blocks[slice.index];
            bytes.Clear();
            for (std::size_t r = first + slice.begin; r < first + slice.end; ++r)
                append(table, static_cast<int>(r), bytes);
        });
        for (std::size_t b = 0; b < slices; ++b)
            out.Append(blocks[b].View());
    }
}

class TStringSink final : public TOutputSink {
public:
    void Append(std::string_view bytes) override { text += bytes; }
    std::string text;
};

} // namespace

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

void WriteTableAsJsonLines(const TCellTable &table, TOutputSink &out) { WriteRows(table, out, AppendJsonRow); }

std::string TableAsJsonLines(const TCellTable &table) {
    TStringSink sink;
    WriteTableAsJsonLines(table, sink);
    return std::move(sink.text);
}

void WriteTableAsCsv(const TCellTable &table, TOutputSink &out) {
    out.Append(kUtf8ByteOrderMark);
    WriteRows(table, out, AppendCsvRow);
}

std::string TableAsCsv(const TCellTable &table) {
    TStringSink sink;
    WriteTableAsCsv(table, sink);
    return std::move(sink.text);
}

namespace {

// A record as one JSON object per line, the names as keys.
void AppendJsonRecord(std::string &line, std::span<const std::string> names,
                      std::span<const std::string_view> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        line += i == 0 ? '{' : ',';
        AppendJsonString(line, names[i]);
        line += ':';
        AppendJsonString(line, cells[i]);
    }
    line += "}\n";
}

// A record as a CSV line, as a table's row is written.
void AppendCsvRecord(std::string &line, std::span<const std::string>,
                     std::span<const std::string_view> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += ';';
        AppendCsvCell(line, cells[i]);
    }
    line += "\r\n";
}

// In the order of TOutputFormat.
constexpr TOutputFormatEntry kOutputFormats[] = {
    {TOutputFormat::JsonLines, "jsonl", AppendJsonString, WriteTableAsJsonLines, {}, false, AppendJsonRecord},
    {TOutputFormat::Csv, "csv", AppendCsvCell, WriteTableAsCsv, kUtf8ByteOrderMark, true, AppendCsvRecord},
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

std::optional<TOutputFormat> OutputFormatNamed(std::string_view name) {
    for (const TOutputFormatEntry &entry : kOutputFormats)
        if (entry.name == name)
            return entry.format;
    return std::nullopt;
}

std::string_view TUtf8Converter::Convert(std::string_view text) {
    if (3 * text.size() > capacity_) {
        capacity_ = std::max<std::size_t>(3 * text.size(), 256);
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    const auto &table = Cp1252ToUtf8Table();
    const char *in = text.data();
    const std::size_t n = text.size();
    char *const begin = buffer_.get();
    char *out = begin;
    std::size_t i = 0;
    while (i < n) {
        // Exports are mostly ASCII: eight bytes without a high bit go as they are.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, in + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                std::memcpy(out, in + i, 8);
                out += 8;
                i += 8;
                continue;
            }
        }
        const TUtf8OfByte &utf8 = table[static_cast<unsigned char>(in[i++])];
        std::memcpy(out, utf8.bytes.data(), 3); // the room is there; only `size` bytes count
        out += utf8.size;
    }
    return {begin, static_cast<std::size_t>(out - begin)};
}

void TReportText::Prepare(std::string_view line, std::string &prepared) {
    if (!utf8_) {
        prepared.assign(line);
        return;
    }
    // Into `prepared` itself: the search may prepare lines on several threads.
    // A byte takes at most three, but its entry is copied six bytes long.
    prepared.resize(3 * line.size() + 3);
    bool quoted = false; // no byte needs it
    char *const end = WriteCellBytes<TAsciiWord>(prepared.data(), line, Utf8Bytes(), quoted);
    prepared.resize(static_cast<std::size_t>(end - prepared.data()));
}

void TReportText::Append(std::string_view line) {
    out_.Append(line);
    out_.Append("\n");
}

void TReportText::AppendPair(std::string_view first, std::string_view second) {
    out_.Append({first, "\n", second, "\n\n"});
}

// Already the bytes AppendPair writes, pair after pair.
void TReportText::AppendPairs(const TPairTexts &pairs) { out_.Append(pairs.Text()); }

void TReportText::WriteCount(int duplicateCount) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, duplicateCount).ptr;
    std::string line(kDuplicateCountCaption);
    line += ' ';
    line.append(digits, end);
    line += '\n';
    out_.Append(line);
}

std::string ReportAsText(const TReport &report, int duplicateCount, bool utf8) {
    TStringSink sink;
    TReportText text(sink, utf8);
    std::string prepared;
    for (const std::string &line : report) {
        text.Prepare(line, prepared);
        text.Append(prepared);
    }
    text.WriteCount(duplicateCount);
    return std::move(sink.text);
}

} // namespace vimorel::cli
