#pragma once
// Search for possible duplicate persons in a loaded, sorted table.

#include "search/report/report_lines.h"
#include "table/cell_table.h"

#include <cstddef> // line counts
#include <string>
#include <string_view>
#include <vector>

namespace vimorel {

// The report: Windows-1252 lines, owned by the caller.
using TReport = std::vector<std::string>;

// Empties the report, then appends three lines per pair of rows whose
// normalized last names (column 6) and first names (column 5) are equal,
// within runs of rows whose normalized last names begin with the same byte.
// Returns the number of pairs. Never changes the table. Throws TUserError
// (errors.h), with the report left empty, when there are more pairs than a
// signed 32-bit count holds.
int FindDuplicates(const TCellTable &table, TReport &report);

// The same, with the keys kept in the caller's `nameTable` (refilled here):
// column 1 of row r holds the normalized last name of row r, column 2 its
// normalized first name. `nameTable` must not be `table`.
int FindDuplicates(const TCellTable &table, TCellTable &nameTable, TReport &report);

// The same search, the lines handed to `lines` in report order instead of
// kept, a pair at a time: the memory the search needs does not grow with the
// report. The pairs are counted before the first line is handed
// over, so that the error above comes before any line.
int FindDuplicates(const TCellTable &table, TCellTable &nameTable, TReportLines &lines);

// The report line of one row: columns 6, 5, 16, 17, 18, 3, 15 and 14 joined by
// " --- " after the first and "--- " after each later one; a column at or
// beyond ColCount reads empty.
std::string ReportLine(const TCellTable &table, int row);

// Errors: TUserError as above; std::bad_alloc, and what TCellTable throws
// for a key too large to store (std::length_error); whatever a TReportLines
// throws, the lines handed over until then staying handed over.
//
// Threads: for a table of many rows, FindDuplicates makes the keys, their
// links and the report's blocks of pairs on several threads (parallel_for.h;
// with one thread, the lines of a large table are copied ahead on a second
// one); they only read the table and are over when it returns. The
// TReportLines is called on the caller's thread, apart from Prepare (see
// above); the report is the same for every thread count.

} // namespace vimorel
