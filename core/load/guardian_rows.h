#pragma once
// Reduction of an identifiers export to its guardian rows, each with the name
// and identifier of the pupil it follows. Comparisons are exact, byte for byte.
// The rows that repeat an identifier go in the next step
// (repeated_identifiers.h).

#include "support/progress.h"
#include "table/cell_table.h"

namespace vimorel {

// Keeps the "Tuteur" rows with a filled column 3 that follow their "Eleve"
// (directly, or as the second guardian under it), adds the columns
// "Nom eleve", "Prénom eleve", "UID eleve" with the pupil's column 6, 5 and 2,
// and removes every other data row. Reports progress once per row.
void ExtractGuardianRows(TCellTable &table, TProgress &progress);

// Errors: std::bad_alloc when memory runs out; the table stays valid
// (errors.h).
// Threads: a large table's rows are decided, moved and given their pupil's
// cells on several threads (parallel_for.h); `progress` is called on the
// caller's thread only, once per row from the bottom up, after the decisions.

} // namespace vimorel
