#pragma once
// The wider search's last step: each candidate checked on its texts (what
// joined it must hold there, not only on the hashes), given its reasons,
// the evidence its rows share and a strength, and the pairs put in order.
//
// Internal to the wider search.

#include "search/pairs/pair_candidate.h"
#include "search/pairs/pair_keys.h"
#include "search/pairs/pair_search.h"
#include "table/cell_table.h"

#include <vector>

namespace vimorel::pairs {

// The pairs of the candidates that hold, strongest first, then by first
// row, then by second row; on several threads for many candidates. A pair
// one of whose rows has no identifier (HasIdentifier) is left out: it is
// never listed (pair_search.h).
std::vector<TPair> JudgeCandidates(const TCellTable &table, const TRowKeys &keys,
                                   const TEvidenceHashes &evidence,
                                   const std::vector<TCandidate> &candidates);

// The pairs of the candidates that hold and are of `strength`, by first row
// then second row, the same left out. For "fort", the candidates whose rows
// share no hash of a strong kind of evidence are passed over unjudged.
std::vector<TPair> JudgeOfStrength(const TCellTable &table, const TRowKeys &keys,
                                   const TEvidenceHashes &evidence, const std::vector<TCandidate> &candidates,
                                   TPairStrength strength);

// Pairs of one strength put by first row, then second row.
void SortByRows(std::vector<TPair> &pairs);

} // namespace vimorel::pairs
