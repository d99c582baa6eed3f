// vimorel-cli's output formats and the text conversions under them, on
// tables of arbitrary cells: every JSON line and CSV row must read back as the
// cells it was made of, the report text must be its lines and the count, and
// Windows-1252 must survive each round trip through Unicode.
#include "fuzz_check.h"
#include "output_formats.h"

#include "support/text_codec.h"
#include "table/cell_table.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace vimorel;
using namespace vimorel::cli;

namespace {

using fuzz::Check;

// Covers codes up to 0xFFFF, all that four hex digits can express. 0xE9 becomes C3 A9, and 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string &out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads one JSON string at `at` (on its opening quote), returns its UTF-8
// value and moves `at` past its closing quote. Raw control characters (C0,
// DEL, C1) must not appear: the format escapes them all.
std::string ReadJsonString(std::string_view line, std::size_t &at) {
    Check(at < line.size() && line[at] == '"', "a JSON string opens with a quote");
    std::string value;
    // Each pass ends with `at` on the last byte it used, and the loop's increment moves on from
    // there; the escapes below rely on this.
    for (++at;; ++at) {
        Check(at < line.size(), "a JSON string is closed on its line");
        const auto c = static_cast<unsigned char>(line[at]);
        Check(c >= 0x20 && c != 0x7F, "no raw C0 control or DEL in a JSON line");
        // In UTF-8 the C1 controls U+0080 to U+009F are C2 80 to C2 9F, so after a C2 the first
        // byte accepted is A0.
        if (c == 0xC2 && at + 1 < line.size())
            Check(static_cast<unsigned char>(line[at + 1]) >= 0xA0, "no raw C1 control in a JSON line");
        if (c == '"') {
            ++at;
            return value;
        }
        if (c != '\\') {
            value += static_cast<char>(c);
            continue;
        }
        // The increment inside the check moves from the backslash to the escape's letter, so Check
        // has to evaluate its argument in every build.
        Check(++at < line.size(), "an escape is complete");
        switch (line[at]) {
        case '"':
            value += '"';
            break;
        case '\\':
            value += '\\';
            break;
        case '/':
            value += '/';
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case 't':
            value += '\t';
            break;
        case 'b':
            value += '\b';
            break;
        case 'f':
            value += '\f';
            break;
        case 'u': {
            Check(at + 4 < line.size(), "a \\u escape has four digits");
            const std::string hex(line.substr(at + 1, 4));
            // Checked before std::stoul, which would accept a sign or leading spaces, stop early
            // at a stray character, or throw when there is no digit.
            Check(hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos, "hex digits");
            AppendUtf8(value, static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
            // Leaves `at` on the last digit, not past it, for the loop's increment.
            at += 4;
            break;
        }
        default:
            Check(false, "a known escape");
        }
    }
}

// Empty text gives no rows. An empty array is refused, since a string is read before any closing
// bracket is looked for.
std::vector<std::vector<std::string>> ReadJsonLines(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        Check(end != std::string_view::npos, "every JSON line ends with LF");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        Check(line.starts_with('[') && line.ends_with(']'), "a JSON line is one array");
        std::vector<std::string> row;
        std::size_t at = 1;
        for (;;) {
            row.push_back(ReadJsonString(line, at));
            // In range without a check: the line ends with a bracket, so a closing quote is never
            // its last byte.
            if (line[at] == ']')
                break;
            Check(line[at] == ',', "array items are separated by commas");
            ++at;
        }
        // The loop stops at the first bracket outside a string. In ["a"]] that is index 4, and 5
        // differs from the size 6, so the line fails.
        Check(at + 1 == line.size(), "nothing after the array");
        rows.push_back(std::move(row));
    }
    return rows;
}

// Cells are separated by semicolons and rows end with CR LF. Inside quotes everything is taken as
// it stands, line ends included, except that a doubled quote stands for one.
std::vector<std::vector<std::string>> ReadCsv(std::string_view text) {
    Check(text.starts_with("\xEF\xBB\xBF"), "the CSV starts with a UTF-8 mark");
    text.remove_prefix(3);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::size_t at = 0;
    while (at < text.size()) {
        std::string cell;
        if (text[at] == '"') {
            for (++at;; ++at) {
                Check(at < text.size(), "a quoted cell is closed");
                if (text[at] == '"') {
                    // A quote followed by another is one quote of the cell: "a""b" reads as a"b.
                    // Both are stepped over, the second by the loop's increment.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        cell += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                cell += text[at];
            }
        } else {
            // An empty cell stops where it starts and gives an empty string. The quote is among
            // the stop characters only so that the check below can refuse it.
            const std::size_t end = text.find_first_of(";\"\r\n", at);
            Check(end != std::string_view::npos, "a row ends with CR LF");
            Check(text[end] != '"', "a quote only in a quoted cell");
            cell = text.substr(at, end - at);
            at = end;
        }
        row.push_back(std::move(cell));
        Check(at < text.size(), "a row ends with CR LF");
        // A separator promises another cell, even an empty one: after a; the loop resumes on the
        // CR, reads an empty cell and ends the row with two cells.
        if (text[at] == ';') {
            ++at;
            continue;
        }
        Check(text.substr(at, 2) == "\r\n", "a cell is followed by ';' or CR LF");
        at += 2;
        rows.push_back(std::move(row));
        // A moved-from vector has unspecified contents, so it is cleared before the next row.
        row.clear();
    }
    return rows;
}

void CheckConversions(std::string_view text) {
    const std::string utf8 = Cp1252ToUtf8(text);
    Check(Utf8ToCp1252(utf8) == text, "Windows-1252 through UTF-8 and back");
    Check(Utf16ToCp1252(Cp1252ToUtf16(text)) == text, "Windows-1252 through UTF-16 and back");
    std::string le;
    for (const char16_t u : Cp1252ToUtf16(text)) {
        // Low byte first: 0x20AC is stored as AC 20.
        le += static_cast<char>(u & 0xFF);
        le += static_cast<char>(u >> 8);
    }
    Check(Utf16LeBytesToCp1252(le).View() == text, "Windows-1252 through UTF-16 LE bytes and back");
    // The cast matters where char is signed: a byte such as 0xE9 would otherwise be negative and
    // never reach 0x80.
    const bool high =
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    Check(IsUtf8WithMultibyte(utf8) == high,
          "converted text is UTF-8 with multi-byte sequences when not ASCII");
    // Arbitrary bytes: at most one output byte per character.
    Check(Utf8BytesToCp1252(text).size <= text.size(), "UTF-8 decoding does not grow");
    // The extra one leaves room for an odd last byte: 5 bytes may give up to 3.
    Check(Utf16LeBytesToCp1252(text).size <= text.size() / 2 + 1,
          "UTF-16 decoding gives at most one byte per unit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Once the input runs out, the provider returns the lower bound and empty strings, so even an
    // empty input gives a table of one empty cell.
    const int cols = input.ConsumeIntegralInRange(1, 6);
    const int rows = input.ConsumeIntegralInRange(1, 6);
    TCellTable table;
    table.SetColCount(cols);
    table.SetRowCount(rows);
    std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Any byte may occur, including quotes, semicolons, line ends and NUL, which is what
            // puts the quoting and escaping to the test.
            cells[static_cast<std::size_t>(r)].push_back(input.ConsumeRandomLengthString(40));
            table.SetCells(c, r, cells[static_cast<std::size_t>(r)].back());
        }
    }

    // The table holds Windows-1252 while both formats are read back as UTF-8, so the expected
    // cells are converted first.
    std::vector<std::vector<std::string>> utf8Cells = cells;
    for (auto &row : utf8Cells)
        for (std::string &cell : row)
            cell = Cp1252ToUtf8(cell);
    // Comparing whole vectors also compares the number of rows and of cells in each, so a dropped
    // empty cell at the end of a row is noticed.
    Check(ReadJsonLines(TableAsJsonLines(table)) == utf8Cells, "JSON lines read back as the cells");
    Check(ReadCsv(TableAsCsv(table)) == utf8Cells, "CSV reads back as the cells");

    TReport report;
    const int lines = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < lines; ++i)
        report.push_back(input.ConsumeRandomLengthString(60));
    // Unrelated to the number of lines, and possibly negative: ReportAsText has to print the count
    // it is given.
    const int count = input.ConsumeIntegral<int>();
    const std::string countLine = std::string(kDuplicateCountCaption) + " " + std::to_string(count) + "\n";
    std::string plain, converted;
    // A line may be empty or hold an LF itself; either way exactly one LF is added after it.
    for (const std::string &line : report) {
        plain += line + "\n";
        converted += Cp1252ToUtf8(line) + "\n";
    }
    Check(ReportAsText(report, count, false) == plain + countLine, "the report's bytes, then the count");
    Check(ReportAsText(report, count, true) == converted + countLine, "the report in UTF-8, then the count");

    // Comes last because it uses up whatever input the table and the report left.
    CheckConversions(input.ConsumeRemainingBytesAsString());
    return 0;
}
