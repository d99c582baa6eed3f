#include "output_formats.h"

#include "text_codec.h"

#include <charconv> // the count as decimal text

namespace vimorel::cli {

namespace {

// Windows-1252 bytes that stand for control characters: C0, DEL, and the five
// bytes the code page leaves undefined, which read as the C1 controls U+0081 ...
bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 ||
           byte == 0x9D;
}

// Appends the cell as a JSON string, still in Windows-1252: every escape is
// ASCII, so converting the finished line to UTF-8 keeps it valid JSON.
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

// Builds each row in Windows-1252 in one reused buffer and appends it
// converted, so that the cost is one conversion per row.
template <typename AppendRow>
std::string ConvertRows(const TCellTable &table, std::string out, AppendRow append) {
    std::string line;
    for (int r = 0; r < table.RowCount(); ++r) {
        line.clear();
        append(line, r);
        out += Cp1252ToUtf8(line);
    }
    return out;
}

} // namespace

std::string TableAsJsonLines(const TCellTable &table) {
    return ConvertRows(table, std::string(), [&table](std::string &line, int r) {
        line += '[';
        for (int c = 0; c < table.ColCount(); ++c) {
            if (c > 0)
                line += ',';
            AppendJsonString(line, table.Cells(c, r));
        }
        line += "]\n";
    });
}

std::string TableAsCsv(const TCellTable &table) {
    return ConvertRows(table, std::string("\xEF\xBB\xBF"), [&table](std::string &line, int r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            if (c > 0)
                line += ';';
            AppendCsvCell(line, table.Cells(c, r));
        }
        line += "\r\n";
    });
}

std::string ReportAsText(const TReport &report, int duplicateCount, bool utf8) {
    // Joined first and converted in one pass: a report has hundreds of
    // thousands of short lines on a large export.
    std::size_t size = 64;
    for (const std::string &line : report)
        size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string &line : report) {
        text += line;
        text += '\n';
    }
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, duplicateCount).ptr;
    text += kDuplicateCountCaption;
    text += ' ';
    text.append(digits, end);
    text += '\n';
    return utf8 ? Cp1252ToUtf8(text) : text;
}

} // namespace vimorel::cli
