#pragma once
// Search for possible duplicate persons in a loaded, sorted table.

#include "cell_table.h"

#include <string>
#include <vector>

namespace vimorel {

// The report: Windows-1252 lines, owned by the caller.
using TReport = std::vector<std::string>;

// Empties the report, then appends three lines per pair of rows whose
// normalized last names (column 6) and first names (column 5) are equal,
// within runs of rows whose normalized last names begin with the same byte.
// Returns the number of pairs. Never changes the table.
int FindDuplicates(const TCellTable &table, TReport &report);

// The same, with the keys kept in the caller's `nameTable` (refilled here):
// column 1 of row r holds the normalized last name of row r, column 2 its
// normalized first name. `nameTable` must not be `table`.
int FindDuplicates(const TCellTable &table, TCellTable &nameTable, TReport &report);

// The report line of one row: columns 6, 5, 16, 17, 18, 3, 15 and 14 joined by
// " --- " after the first and "--- " after each later one; a column at or
// beyond ColCount reads empty.
std::string ReportLine(const TCellTable &table, int row);

} // namespace vimorel
