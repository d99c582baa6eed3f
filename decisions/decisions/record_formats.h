#pragma once
// The output formats of the decisions file and of `vimorel-cli table`, CSV
// and JSON lines, one row each (kOutputFormats, record_formats.cpp): a record
// of cells written in a format, straight in UTF-8 from the core's
// Windows-1252 cells, for a list whose fields have names (the decisions
// file, TRecordWriter) or for a table's row (appendTableRow). Adding a
// format is a row there, its enum value here and its --format value in the
// usage text (cli/command_line.cpp).
//
// None of these functions throws, apart from std::bad_alloc and what a sink
// throws. The writers only read their tables: they may run on several threads
// at once.

#include "table/cell_table.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory> // TLineBytes' buffer
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vimorel {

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

// The room WriteUtf8 needs for a text of `bytes` bytes: three a byte, and
// the 8 a write may reach past what it keeps.
constexpr std::size_t Utf8Bound(std::size_t bytes) {
    return 3 * bytes + 8;
}
// The UTF-8 of a Windows-1252 text (the same as Cp1252ToUtf8, eight bytes at
// a time), written from `out` on, with room for Utf8Bound bytes; returns the end.
char *WriteUtf8(char *out, std::string_view cp1252);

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
enum class TOutputFormat : std::uint8_t { JsonLines, Csv };

// A table's row 0 .. ColCount-1 appended as the format writes a row: JSON, an
// array of strings ended by LF (quotes, backslashes and every control
// character, C0, DEL and the C1 controls of Windows-1252's undefined bytes,
// escaped, so that the lines stay printable); CSV, ";" between cells and CR
// LF after, a cell holding ";", a double quote, CR or LF enclosed in double
// quotes with its inner quotes doubled.
using TRowAppender = void (*)(const TCellTable &table, int row, TLineBytes &bytes);

struct TOutputFormatEntry {
    TOutputFormat format;
    std::string_view name; // the value of --format
    // A list of records whose fields have names (TRecordWriter), or of a
    // table's rows: what the output starts with (CSV: the byte-order mark,
    // then, for a list, a line of the names written as a record), what goes
    // before each cell of a record (from its place and its field's name) and
    // after the last, in UTF-8, and how one Windows-1252 cell is written: the
    // bytes of its escaping (AppendJsonString, AppendCsvCell) converted to
    // UTF-8, from `out` on (room for 6 bytes a byte, 2 more, and 8 past those
    // that it may write over); it returns the end.
    std::string_view listStart;
    bool namesLine;
    std::string (*beforeCell)(std::size_t index, std::string_view name);
    std::string_view recordEnd;
    char *(*writeCell)(char *out, std::string_view cell);
    // One record: those parts with the cells between them (TRecordWriter::Append).
    void (*appendRecord)(const TRecordParts &parts, std::span<const std::string_view> cells,
                         TLineBytes &bytes);
    TRowAppender appendTableRow;
};

const TOutputFormatEntry &OutputFormat(TOutputFormat format);
// Every format, in the order of TOutputFormat.
std::span<const TOutputFormatEntry> OutputFormats();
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

} // namespace vimorel
