#include "search/pairs/pair_search.h"

#include "search/pairs/pair_blockings.h"
#include "search/pairs/pair_candidates.h"
#include "search/pairs/pair_edits.h"
#include "search/pairs/pair_judging.h"
#include "search/pairs/pair_keys.h"
#include "search/pairs/pair_swaps.h"

namespace vimorel {

std::vector<TPair> FindLikelyDuplicates(const TCellTable &table) {
    using namespace pairs;
    // Every row's keys and evidence, made once.
    TReadRows rows = ReadRows(table);
    // The candidates of each finder, one finder after another, each on every
    // thread for a large table (a loop started inside another would run on
    // its caller alone): names that agree in a blocking (the values too common
    // to be evidence dropped meanwhile), swapped names, one edit in the last
    // name, one edit in the first.
    std::vector<TCandidate> candidates;
    FindAgreeingNames(rows.keys, rows.evidence, candidates);
    FindSwaps(rows.keys, rows.evidence, candidates);
    FindEdits(table, rows.keys, rows.evidence, kEditedLastName, candidates);
    FindEdits(table, rows.keys, rows.evidence, kEditedFirstName, candidates);
    // Each checked on its texts and judged, the pairs in order.
    return JudgeCandidates(table, rows.keys, rows.evidence, candidates);
}

} // namespace vimorel
