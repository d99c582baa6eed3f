/*
 * Turns raw file bytes into rows of strings, and reworks or searches tables that already exist.
 * The import decodes the bytes, picks one separator near the start of the text and splits each
 * line by it. The guardian, identifier and sort steps change a table in place and take row 0 as
 * its heading. Guardian extraction looks for a pupil just above its guardians, so it needs the
 * rows in file order; the duplicate search compares only runs of equal initials, so it relies on
 * rows sorted by last name.
 */
#include "literal_steps.h"

#include "export_layout.h"
#include "load/file_import.h" // kMaxLineLength
#include "search/report/name_normalization.h"
#include "sort/collation.h"
#include "support/text_codec.h"

#include <algorithm>

namespace vimorel::literal {

namespace {

using namespace column;

// The file's text in Windows-1252, as the import decodes it (UTF-16 LE by its
// mark, UTF-8 by its mark or by its multi-byte sequences), without NUL bytes.
std::string DecodedText(std::string_view bytes) {
    std::string text;
    if (bytes.starts_with("\xFF\xFE"))
        text = Utf16LeBytesToCp1252(bytes.substr(2)).View();
    else if (bytes.starts_with("\xEF\xBB\xBF"))
        text = Utf8BytesToCp1252(bytes.substr(3)).View();
    else if (IsUtf8WithMultibyte(bytes))
        text = Utf8BytesToCp1252(bytes).View();
    else
        text = bytes;
    // NULs go only after decoding: in UTF-16 they are halves of ordinary characters, and dropping
    // them earlier would shift the byte pairs.
    std::erase(text, '\0');
    return text;
}

// CR, LF and CR LF each end one line, LF CR ends two, and a final break starts no further line:
// "a\n\rb\n" gives "a", "" and "b". The views point into `text`, which must outlive them.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(text.substr(i, end - i));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        i = end + 1;
    }
    return lines;
}

bool HoldsPupilOf(const TCellTable &t, int pupil, std::string_view id) {
    return t.Cells(kProfile, pupil) == "Eleve" &&
           (t.Cells(kGuardian1, pupil) == id || t.Cells(kGuardian2, pupil) == id);
}

std::string LineOf(const TCellTable &t, int row) {
    // Spelled out here rather than taken from kReportLineParts, so that a
    // wrong entry there shows.
    static constexpr struct {
        int column;
        const char *after;
    } kParts[] = {{kLastName, " --- "},
                  {kFirstName, "--- "},
                  {kPupilLastName, "--- "},
                  {kPupilFirstName, "--- "},
                  {kPupilIdentifier, "--- "},
                  {kActivationCode, "--- "},
                  {kTown, "--- "},
                  {kAddress, ""}};
    std::string line;
    for (const auto &part : kParts) {
        // A column past the shown width may still hold a text, so it is left out, but its dashes
        // are written all the same.
        if (part.column < t.ColCount())
            line += t.Cells(part.column, row);
        line += part.after;
    }
    return line;
}

} // namespace

TLiteralImport ImportLiterally(std::string_view bytes) {
    const std::string text = DecodedText(bytes);
    TLiteralImport out;
    // The first line ends at the first CR or Ctrl-Z.
    const std::string_view first =
        std::string_view(text).substr(0, std::min(text.find('\r'), text.find('\x1A')));
    int separator = -1;
    // The order of this list decides, not the position in the line: "a,b;c" is split at the
    // semicolon.
    for (const char c : {';', ',', ':', '\t'}) {
        if (first.find(c) != std::string_view::npos) {
            separator = static_cast<unsigned char>(c);
            break;
        }
    }
    out.warned = separator < 0;
    const std::vector<std::string_view> lines = Lines(text);
    // An empty text still gives one row, holding just its number "0".
    for (std::size_t r = 0; r < std::max<std::size_t>(lines.size(), 1); ++r) {
        std::vector<std::string> row = {std::to_string(r)};
        const std::string_view line = r < lines.size() ? lines[r].substr(0, kMaxLineLength) : "";
        std::size_t column = 1;
        std::string field;
        const auto write = [&] {
            row.resize(std::max(row.size(), column + 1));
            row[column] = field;
        };
        for (const char c : line) {
            if (separator >= 0 && static_cast<unsigned char>(c) == separator) {
                // A separator writes its field even when empty, but the last field is written only
                // if it has text: "a;" gives the row "0", "a" and yet raises colCount to 3.
                write();
                ++column;
                field.clear();
                out.colCount = std::max(out.colCount, static_cast<int>(column) + 1);
            } else {
                field += c;
            }
        }
        if (!field.empty())
            write();
        out.rows.push_back(std::move(row));
    }
    return out;
}

void ExtractGuardianRowsLiterally(TCellTable &t) {
    const int n = t.RowCount();
    t.SetColCount(t.ColCount() + 3);
    const int u = t.ColCount() - 1, f = u - 1, p = u - 2;
    t.SetCells(u, 0, "UID eleve");
    t.SetCells(f, 0, "Pr\xE9nom eleve");
    t.SetCells(p, 0, "Nom eleve");
    // Going upwards, a removal shifts only rows already dealt with, and a pupil's row is still in
    // place when the guardians below it look for it.
    for (int r = n - 1; r >= 1; --r) {
        int pupil = -1;
        const std::string id(t.Cells(kIdentifier, r));
        if (t.Cells(kProfile, r) == "Tuteur" && !t.Cells(kActivationCode, r).empty()) {
            // Two guardians may follow one pupil: with Eleve, Tuteur, Tuteur in rows 1, 2, 3, row
            // 3 finds no pupil in row 2 and looks past it to row 1.
            if (HoldsPupilOf(t, r - 1, id))
                pupil = r - 1;
            else if (r >= 2 && t.Cells(kProfile, r - 1) == "Tuteur" && HoldsPupilOf(t, r - 2, id))
                pupil = r - 2;
        }
        // Pupil rows go here too, as do guardians without an activation code.
        if (pupil < 0) {
            t.RemoveRow(r);
            continue;
        }
        t.SetCells(u, r, std::string(t.Cells(kIdentifier, pupil)));
        t.SetCells(p, r, std::string(t.Cells(kLastName, pupil)));
        t.SetCells(f, r, std::string(t.Cells(kFirstName, pupil)));
    }
}

// Keeps the first row of each identifier; empty identifiers count as equal to one another. After a
// removal the next row has moved into j, so j stays.
void RemoveRepeatedIdentifiersLiterally(TCellTable &t) {
    for (int a = 1; a < t.RowCount() - 1; ++a) {
        const std::string id(t.Cells(kIdentifier, a));
        for (int j = a + 1; j < t.RowCount();) {
            if (t.Cells(kIdentifier, j) == id)
                t.RemoveRow(j);
            else
                ++j;
        }
    }
}

// Each entry is the key, "@" and the row's text, so rows with equal keys are ordered by the rest,
// starting with column 0. The way back through SetRowText leaves a space in shown cells that were
// empty.
void SortRowsByColumnLiterally(TCellTable &t, int keyColumn) {
    std::vector<std::string> entries;
    for (int r = 1; r < t.RowCount(); ++r)
        entries.push_back(std::string(t.Cells(keyColumn, r)) + "@" + t.RowText(r));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string &a, const std::string &b) { return CollateTexts(a, b) < 0; });
    for (std::size_t k = 0; k < entries.size(); ++k)
        t.SetRowText(static_cast<int>(k) + 1, std::string_view(entries[k]).substr(entries[k].find('@') + 1));
    NumberRows(t);
}

int FindDuplicatesLiterally(const TCellTable &t, TReport &report) {
    report.clear();
    const int n = t.RowCount();
    std::vector<std::string> last(static_cast<std::size_t>(n)), first(static_cast<std::size_t>(n));
    for (int r = 1; r < n; ++r) {
        last[static_cast<std::size_t>(r)] = NormalizeName(t.Cells(kLastName, r));
        first[static_cast<std::size_t>(r)] = NormalizeName(t.Cells(kFirstName, r));
    }
    // An empty key has no first character: such rows make a run of their own.
    const auto initial = [](const std::string &key) {
        // 256 is outside the range of a byte, so it equals no real initial.
        return key.empty() ? 256 : static_cast<unsigned char>(key[0]);
    };
    int count = 0;
    for (int a = 1; a <= n - 2; ++a) {
        const auto ia = static_cast<std::size_t>(a);
        for (int j = a + 1; j < n; ++j) {
            const auto ij = static_cast<std::size_t>(j);
            if (initial(last[ij]) != initial(last[ia]))
                break;
            // Equal rows need not be neighbours, so the scan goes on after a match: three rows of
            // one name give pairs 1-2, 1-3 and 2-3, a count of 3 and nine report entries.
            if (last[ij] == last[ia] && first[ij] == first[ia]) {
                report.push_back(LineOf(t, a));
                report.push_back(LineOf(t, j));
                report.emplace_back();
                ++count;
            }
        }
    }
    return count;
}

} // namespace vimorel::literal
