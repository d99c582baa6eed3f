/*
 * Finds rows holding the same two folded names in opposite order by sorting rather than by
 * comparing rows pair by pair. Both orders share one key apart from its lowest bit, so the sort
 * lays them side by side. The parts then join neighbouring groups into lists of their own, which
 * are appended to the caller's candidates at the end.
 */
#include "search/pairs/pair_swaps.h"

#include "support/key_groups.h"
#include "support/parallel_parts.h"
#include "support/radix_sort.h"

#include <algorithm>
#include <span>

namespace vimorel::pairs {

void FindSwaps(const TRowKeys &keys, const TEvidenceHashes &evidence, std::vector<TCandidate> &candidates) {
    const unsigned parts = PartsFor(static_cast<std::size_t>(keys.rows));
    std::vector<TRowEntry> entries, spare;
    FillInParts(entries, keys.RowsAfterHeader(), parts,
                [&](unsigned, std::size_t begin, std::size_t end, TRowEntry *out) {
                    TRowEntry *const start = out;
                    for (int r = 1 + static_cast<int>(begin); r < 1 + static_cast<int>(end); ++r) {
                        const TPairKeys k = keys.Keys(r);
                        const TKey last = k.last[TNameText::Folded], first = k.first[TNameText::Folded];
                        // Equal names read the same both ways and would leave the order bit
                        // without meaning; empty ones would bring together rows that merely lack a
                        // name.
                        if (last == first || last == kEmptyKey || first == kEmptyKey)
                            continue;
                        // One key for both ways of writing the two names, then the way in its lowest bit.
                        const TKey both = Mix(std::min(last, first), std::max(last, first));
                        *out++ = {(both & ~TKey{1}) | (last > first ? 1 : 0), r};
                    }
                    return static_cast<std::size_t>(out - start);
                });
    SortBy(
        entries, spare, [](const TRowEntry &e) { return e.key; }, parts > 1);
    // Cut between keys that are not the two ways of one pair of names.
    const std::span<const TRowEntry> all(entries);
    const std::vector<std::size_t> cuts = CutsBetween(
        all.size(), parts, [&](std::size_t i) { return (all[i].key | 1) == (all[i - 1].key | 1); });
    std::vector<TGroupJoiner> joiners(parts);
    std::vector<std::vector<TCandidate>> found(parts);
    RunTasks(parts, parts > 1, [&](unsigned p) {
        for (std::size_t i = cuts[p]; i < cuts[p + 1];) {
            std::size_t split = i + 1;
            while (split < cuts[p + 1] && all[split].key == all[i].key)
                ++split;
            std::size_t end = split;
            // Only an even key can have its other order after it. Keys 10, 10, 11 give split 2 and
            // end 3, so two rows join one; a group starting at 11 has no partner and is skipped.
            if ((all[i].key & 1) == 0)
                while (end < cuts[p + 1] && all[end].key == (all[i].key | 1))
                    ++end;
            if (end > split) {
                const std::span<const TRowEntry> one = all.subspan(i, split - i),
                                                 other = all.subspan(split, end - split);
                joiners[p].JoinGroups(
                    keys, evidence, one, other, std::min(one.size(), other.size()) <= kRareSpellingRows,
                    TJoin::Swap, [](const TRowEntry &e) { return e.row; }, found[p]);
            }
            i = end;
        }
    });
    AppendParts(found, candidates);
}

} // namespace vimorel::pairs
