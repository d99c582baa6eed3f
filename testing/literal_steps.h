#pragma once
// The load operation's steps and the duplicate search done the plain way,
// one rule at a time as they are described (row by row, RemoveRow, whole
// entries compared), for the tests and the fuzzers to hold the fast versions
// against.
// Slow on purpose: quadratic in the rows for the guardian and identifier
// steps, so callers keep them to small tables.

#include "table_builders.h" // TRows

#include "search/report/duplicate_search.h" // TReport
#include "table/cell_table.h"

#include <string_view>

namespace vimorel::literal {

using test::TRows;

// The table the import must give for `bytes`: every row's cells from
// column 0 on, as far as that row writes (no separator: column 1 too).
struct TLiteralImport {
    TRows rows;
    int colCount = 1;
    bool warned = false; // no separator in the first line
};
TLiteralImport ImportLiterally(std::string_view bytes);

void ExtractGuardianRowsLiterally(TCellTable &table);
void RemoveRepeatedIdentifiersLiterally(TCellTable &table);
void SortRowsByColumnLiterally(TCellTable &table, int keyColumn);
// Fills `report` and returns the number of pairs.
int FindDuplicatesLiterally(const TCellTable &table, TReport &report);

} // namespace vimorel::literal
