#include "output_formats.h"

#include "support/text_codec.h"

#include <algorithm>
#include <array>
#include <charconv> // the count as decimal text
#include <cstdint>
#include <cstring>

namespace vimorel::cli {

namespace {

// Windows-1252 bytes that stand for control characters: C0, DEL, and the five
// bytes the code page leaves undefined, which read as the C1 controls U+0081 ...
bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 ||
           byte == 0x9D;
}

} // namespace

void AppendJsonString(std::string &out, std::string_view cell) {
    // The characters JSON escapes with a letter, and their letters.
    static constexpr std::string_view kNamed = "\"\\\n\r\t\b\f";
    static constexpr std::string_view kLetters = "\"\\nrtbf";
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : cell) {
        const auto byte = static_cast<unsigned char>(c);
        if (const std::size_t named = kNamed.find(c); named != std::string_view::npos) {
            out += '\\';
            out += kLetters[named];
        } else if (IsControl(byte)) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendCsvCell(std::string &out, std::string_view cell) {
    if (cell.find_first_of(";\"\r\n") == std::string_view::npos) {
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

namespace {

// Builds each row in Windows-1252 in one reused buffer and writes it
// converted, so that the cost is one conversion per row.
template <typename AppendRow> void WriteRows(const TCellTable &table, TOutputSink &out, AppendRow append) {
    std::string line;
    TUtf8Converter converter;
    for (int r = 0; r < table.RowCount(); ++r) {
        line.clear();
        append(line, r);
        out.Append(converter.Convert(line));
    }
}

class TStringSink final : public TOutputSink {
public:
    void Append(std::string_view bytes) override { text += bytes; }
    std::string text;
};

} // namespace

void WriteTableAsJsonLines(const TCellTable &table, TOutputSink &out) {
    WriteRows(table, out, [&table](std::string &line, int r) {
        line += '[';
        for (int c = 0; c < table.ColCount(); ++c) {
            if (c > 0)
                line += ',';
            AppendJsonString(line, table.Cells(c, r));
        }
        line += "]\n";
    });
}

std::string TableAsJsonLines(const TCellTable &table) {
    TStringSink sink;
    WriteTableAsJsonLines(table, sink);
    return std::move(sink.text);
}

void WriteTableAsCsv(const TCellTable &table, TOutputSink &out) {
    out.Append(kUtf8ByteOrderMark);
    WriteRows(table, out, [&table](std::string &line, int r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            if (c > 0)
                line += ';';
            AppendCsvCell(line, table.Cells(c, r));
        }
        line += "\r\n";
    });
}

std::string TableAsCsv(const TCellTable &table) {
    TStringSink sink;
    WriteTableAsCsv(table, sink);
    return std::move(sink.text);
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
    prepared.assign(utf8_ ? converter_.Convert(line) : line);
}

void TReportText::Append(std::string_view line) {
    out_.Append(line);
    out_.Append("\n");
}

void TReportText::AppendPair(std::string_view first, std::string_view second) {
    out_.Append({first, "\n", second, "\n\n"});
}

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
