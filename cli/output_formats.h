#pragma once
// What the batch companion writes on standard output. The run writes it only
// once the load has succeeded, as it is made (the search hands its lines over
// only when it can no longer fail), through a TOutputSink; the whole-text
// forms serve the tests. Input cells and report lines are the core's
// Windows-1252; the results are UTF-8 unless stated. None of these functions
// throws, apart from std::bad_alloc and what the sink throws.

#include "decisions/record_formats.h" // TOutputSink, TOutputFormat, the cells' writers
#include "export_layout.h"
#include "search/report/duplicate_search.h" // TReport, TReportLines
#include "table/cell_table.h"

#include <cstddef>
#include <memory> // the converter's buffer
#include <string>
#include <string_view>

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

// The table writers make a large table's rows in blocks on several threads
// (parallel_for.h) and hand the blocks to the sink in row order, on the
// caller's thread.

// Every row 0 .. RowCount-1, columns 0 .. ColCount-1, as the format writes a
// table (decisions/record_formats.h: what the output starts with, then each
// row as its appendTableRow writes it). The formats' rows are those of the
// decisions file: `table` has no format of its own.
void WriteTable(const TCellTable &table, TOutputFormat format, TOutputSink &out);

// JSON lines: one JSON array of strings per line, each line ended by LF.
// Quotes, backslashes and every control character (C0, DEL and the C1
// controls of Windows-1252's undefined bytes) are escaped, so the lines stay
// printable.
void WriteTableAsJsonLines(const TCellTable &table, TOutputSink &out);
std::string TableAsJsonLines(const TCellTable &table);

// The same rows as a spreadsheet-ready CSV: a UTF-8 byte-order mark, ";"
// between cells, CR LF after each row; a cell holding ";", a double quote, CR
// or LF is enclosed in double quotes with its inner quotes doubled.
void WriteTableAsCsv(const TCellTable &table, TOutputSink &out);
std::string TableAsCsv(const TCellTable &table);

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
