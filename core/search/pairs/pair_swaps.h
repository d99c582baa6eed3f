#pragma once
// Rows whose folded last name is another's folded first name and the other
// way round: the step of the wider search that finds the swapped names.
//
// Internal to the wider search.

#include "search/pairs/pair_group_joins.h"
#include "search/pairs/pair_keys.h"

#include <vector>

namespace vimorel::pairs {

// The candidates of the swapped names, appended to `candidates`; joined as
// TGroupJoiner does (pair_group_joins.h). On several threads for a large table.
void FindSwaps(const TRowKeys &keys, const TEvidenceHashes &evidence, std::vector<TCandidate> &candidates);

} // namespace vimorel::pairs
