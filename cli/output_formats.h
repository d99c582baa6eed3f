#pragma once
// What the batch companion writes on standard output, built whole in memory so
// that nothing is written before the run has succeeded. Input cells and report
// lines are the core's Windows-1252; the results are UTF-8 unless stated.
// None of these functions throws, apart from std::bad_alloc.

#include "cell_table.h"
#include "duplicate_search.h" // TReport

#include <string>

namespace vimorel::cli {

// The caption the window shows in front of the count.
inline constexpr std::string_view kDuplicateCountCaption = "Nombre de doublons possibles :";

// Every row 0 .. RowCount-1, columns 0 .. ColCount-1, one JSON array of
// strings per line, each line ended by LF. Quotes, backslashes and every
// control character (C0, DEL and the C1 controls of Windows-1252's undefined
// bytes) are escaped, so the lines stay printable.
std::string TableAsJsonLines(const TCellTable &table);

// The same rows as a spreadsheet-ready CSV: a UTF-8 byte-order mark, ";"
// between cells, CR LF after each row; a cell holding ";", a double quote, CR
// or LF is enclosed in double quotes with its inner quotes doubled.
std::string TableAsCsv(const TCellTable &table);

// The report lines, each followed by LF, then the count line. With utf8 false
// the Windows-1252 bytes are kept as they are.
std::string ReportAsText(const TReport &report, int duplicateCount, bool utf8);

} // namespace vimorel::cli
