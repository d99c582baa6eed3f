#pragma once
// What the batch companion writes on standard output. The run writes it only
// once the load has succeeded, as it is made (the search hands its lines over
// only when it can no longer fail), through a TOutputSink; the whole-text
// forms serve the tests. Input cells and report lines are the core's
// Windows-1252; the results are UTF-8 unless stated. None of these functions
// throws, apart from std::bad_alloc and what the sink throws.

#include "export_layout.h"
#include "search/report/duplicate_search.h" // TReport, TReportLines
#include "table/cell_table.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory> // the converter's buffer
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vimorel::cli {

// Windows-1252 to UTF-8 (the same as Cp1252ToUtf8) into a buffer it keeps, so
// that the lines of a large output cost no allocation each.
class TUtf8Converter {
public:
    // The UTF-8 of `text`, valid until the next call.
    std::string_view Convert(std::string_view text);

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
};

// Where formatted output goes, piece by piece.
class TOutputSink {
public:
    virtual ~TOutputSink() = default;
    virtual void Append(std::string_view bytes) = 0;
    // The pieces one after another, as one call: the report's pairs are
    // millions of short pieces.
    virtual void Append(std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces)
            Append(piece);
    }
};

// One cell appended to a line still in Windows-1252, as the writers below
// write it: a JSON string (every escape is ASCII, so the finished line stays
// valid JSON once converted to UTF-8), or a CSV cell (quoted when it holds
// ";", a double quote, CR or LF, its quotes doubled).
void AppendJsonString(std::string &out, std::string_view cell);
void AppendCsvCell(std::string &out, std::string_view cell);

// The UTF-8 byte-order mark that starts a CSV output.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The table writers make a large table's rows in blocks on several threads
// (parallel_for.h) and hand the blocks to the sink in row order, on the
// caller's thread.

// Every row 0 .. RowCount-1, columns 0 .. ColCount-1, one JSON array of
// strings per line, each line ended by LF. Quotes, backslashes and every
// control character (C0, DEL and the C1 controls of Windows-1252's undefined
// bytes) are escaped, so the lines stay printable.
void WriteTableAsJsonLines(const TCellTable &table, TOutputSink &out);
std::string TableAsJsonLines(const TCellTable &table);

// The same rows as a spreadsheet-ready CSV: a UTF-8 byte-order mark, ";"
// between cells, CR LF after each row; a cell holding ";", a double quote, CR
// or LF is enclosed in double quotes with its inner quotes doubled.
void WriteTableAsCsv(const TCellTable &table, TOutputSink &out);
std::string TableAsCsv(const TCellTable &table);

// Bytes made a line after another in one buffer that grows as needed (and
// is never filled beforehand), for the writers' blocks of lines.
class TLineBytes {
public:
    void Clear() { size_ = 0; }
    std::string_view View() const { return {data_.get(), size_}; }
    // Room for `bytes` more; returns where they go.
    char *Room(std::size_t bytes) {
        if (bytes > capacity_ - size_)
            Grow(bytes);
        return data_.get() + size_;
    }
    // The bytes up to `end` (within the room) are made.
    void Used(char *end) { size_ = static_cast<std::size_t>(end - data_.get()); }

private:
    void Grow(std::size_t bytes);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

// The parts around a record's cells, made once for a list's names: part i
// (before cell i, then after the last) is bytes[starts[i], starts[i + 1]).
// The bytes go on kRecordPartCopy bytes past the last part.
inline constexpr std::size_t kRecordPartCopy = 32;
struct TRecordParts {
    std::string bytes;
    std::vector<std::size_t> starts;
};

// ---- The output formats -------------------------------------------------------------
// The formats of `table` and `pairs`, one entry each in one table: adding one
// is an entry here and its --format value in the usage text.
enum class TOutputFormat : std::uint8_t { JsonLines, Csv };

struct TOutputFormatEntry {
    TOutputFormat format;
    std::string_view name; // the value of --format
    // Its writer of a whole table (`table`).
    void (*writeTable)(const TCellTable &table, TOutputSink &out);
    // A list of records whose fields have names (`pairs`, TRecordWriter):
    // what the output starts with (CSV: the byte-order mark, then a line of
    // the names written as a record), what goes before each cell of a record
    // (from its place and its field's name) and after the last, in UTF-8, and
    // how one Windows-1252 cell is written: the bytes of its escaping
    // (AppendJsonString, AppendCsvCell) converted to UTF-8, from `out` on
    // (room for 6 bytes a byte, 2 more, and 8 past those that it may write
    // over); it returns the end.
    std::string_view listStart;
    bool namesLine;
    std::string (*beforeCell)(std::size_t index, std::string_view name);
    std::string_view recordEnd;
    char *(*writeCell)(char *out, std::string_view cell);
    // One record: those parts with the cells between them (TRecordWriter::Append).
    void (*appendRecord)(const TRecordParts &parts, std::span<const std::string_view> cells,
                         TLineBytes &bytes);
};

const TOutputFormatEntry &OutputFormat(TOutputFormat format);
// The format whose --format value is `name`; nothing when none has it.
std::optional<TOutputFormat> OutputFormatNamed(std::string_view name);

// The records of a list in one format, with these names of their fields,
// written straight in UTF-8 (the parts around the cells made once): the
// bytes of each Windows-1252 cell escaped as the format escapes it, the
// line converted to UTF-8. Append may run on several threads at once.
class TRecordWriter {
public:
    TRecordWriter(TOutputFormat format, std::span<const std::string> names);
    // One record, its line end included: a cell for each name.
    void Append(std::span<const std::string_view> cells, TLineBytes &bytes) const {
        append_(parts_, cells, bytes);
    }

private:
    void (*append_)(const TRecordParts &parts, std::span<const std::string_view> cells, TLineBytes &bytes);
    TRecordParts parts_;
};

// The report lines, each followed by LF, then the count line. With utf8 false
// the Windows-1252 bytes are kept as they are.
std::string ReportAsText(const TReport &report, int duplicateCount, bool utf8);

// The same text written as the search hands over its lines (FindDuplicates
// with a TReportLines), then the count line from WriteCount. Prepare may run
// on several threads at once.
class TReportText final : public TReportLines {
public:
    TReportText(TOutputSink &out, bool utf8) : out_(out), utf8_(utf8) {}
    void Prepare(std::string_view line, std::string &prepared) override;
    void Append(std::string_view line) override;
    void AppendPair(std::string_view first, std::string_view second) override;
    void AppendPairs(const TPairTexts &pairs) override;
    void WriteCount(int duplicateCount);

private:
    TOutputSink &out_;
    bool utf8_;
};

} // namespace vimorel::cli
