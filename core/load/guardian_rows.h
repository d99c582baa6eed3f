#pragma once
// Reduction of an identifiers export to its guardian rows, and removal of rows
// whose identifier (column 2) repeats. Comparisons are exact, byte for byte.

#include "export_layout.h" // IsIdentifiersExportPath
#include "table/cell_table.h"
#include "support/progress.h"

#include <string_view>

namespace vimorel {

// Keeps the "Tuteur" rows with a filled column 3 that follow their "Eleve"
// (directly, or as the second guardian under it), adds the columns
// "Nom eleve", "Prénom eleve", "UID eleve" with the pupil's column 6, 5 and 2,
// and removes every other data row. Reports progress once per row.
void ExtractGuardianRows(TCellTable &table, TProgress &progress);

// Keeps only the first data row of each column-2 text (empty counts as a text).
void RemoveRepeatedIdentifiers(TCellTable &table);

} // namespace vimorel
