#pragma once
// Removal of the rows whose identifier repeats one above it: an account listed
// again (a guardian under each of several siblings) is kept once, with the row
// that came first. Comparisons are exact, byte for byte.

#include "table/cell_table.h"

namespace vimorel {

// Keeps only the first data row of each column::kIdentifier text (empty counts
// as a text); row 0 takes no part. The rows keep their order.
void RemoveRepeatedIdentifiers(TCellTable &table);

// Errors: std::bad_alloc when memory runs out; the table stays valid
// (errors.h).
// Threads: a large table's identifiers are hashed and searched for repeats
// by hash partitions, and its rows moved, on several threads (parallel_for.h).

} // namespace vimorel
