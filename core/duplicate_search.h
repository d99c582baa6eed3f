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

} // namespace vimorel
