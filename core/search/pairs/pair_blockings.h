#pragma once
// The blockings of the wider search: the pairs of (last-name key, first-name
// key) under which two rows' names agree, and the step that joins the rows of
// each (FindAgreeingNames). A pair that an earlier blocking joins is left to it.
// The sound keys come last: the names that only they join are « faible »
// without evidence, and a name that no other key of the pair agrees on has
// the reason « même son » (or « une lettre » when it is one edit apart and the
// other name's folded keys agree, as the edits would have joined them).
//
// Internal to the wider search.

#include "search/pairs/pair_candidate.h"
#include "search/pairs/pair_keys.h"
#include "search/pairs/pair_search.h" // TPairStrength

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vimorel::pairs {

struct TBlocking {
    TNameText last;  // the last name's key
    TNameText first; // the first name's key
    // The strength of a pair it joins that shares no strong evidence.
    TPairStrength withoutEvidence = TPairStrength::Medium;
    // A TPairReason for a name that no other key agrees on, 0 for none.
    unsigned nameReason = 0;
    // Its keys are the transliterated or sound ones (pair_keys.h).
    bool spelt = false;
};

inline constexpr TBlocking kBlockings[] = {
    {TNameText::Coarse, TNameText::Coarse},
    {TNameText::Folded, TNameText::Folded},
    {TNameText::Cut, TNameText::Cut},
    {TNameText::Folded, TNameText::Cut},
    {TNameText::Cut, TNameText::Folded},
    {TNameText::NoParticle, TNameText::Folded},
    {TNameText::NoParticle, TNameText::Cut},
    {TNameText::Translit, TNameText::Translit, TPairStrength::Medium, 0, true},
    {TNameText::Sound, TNameText::Sound, TPairStrength::Weak, kReasonSameSound, true},
};
inline constexpr std::size_t kBlockingCount = std::size(kBlockings);

namespace pair_blockings_check {
constexpr bool KeysOfTheirNames() {
    for (const TBlocking &b : kBlockings)
        if (!IsNameKey({TName::Last, b.last}) || !IsNameKey({TName::First, b.first}))
            return false;
    return true;
}
} // namespace pair_blockings_check
static_assert(pair_blockings_check::KeysOfTheirNames(), "a blocking on a key that its name has not");

inline bool AgreeIn(const TBlocking &blocking, const TPairKeys &a, const TPairKeys &b) {
    return a.last[blocking.last] == b.last[blocking.last] &&
           a.first[blocking.first] == b.first[blocking.first];
}

// Whether the two rows agree in a blocking before `blocking` (all of them for kBlockingCount).
inline bool AgreeBefore(std::size_t blocking, const TPairKeys &a, const TPairKeys &b) {
    for (std::size_t c = 0; c < blocking; ++c)
        if (AgreeIn(kBlockings[c], a, b))
            return true;
    return false;
}

// The rows of each blocking that share its key with another row, sorted by
// key, each group's rows in order: a pair of rows agrees in a blocking only
// when both are in one of its groups.
struct TBlockingGroups {
    struct TRowEntries {
        std::vector<TRowEntry> entries; // groups of two or more
        std::uint64_t pairs = 0;        // the pairs within its groups, a bound on its candidates
    };
    std::array<TRowEntries, kBlockingCount> of;

    std::uint64_t Pairs() const {
        std::uint64_t pairs = 0;
        for (const TRowEntries &blocking : of)
            pairs += blocking.pairs;
        return pairs;
    }
};

// The groups of every blocking. The values that more than kCommonValueRows
// rows hold are dropped from `evidence` meanwhile (DropCommonValues), which
// the blockings do not read: on a large table, on the threads beside theirs.
TBlockingGroups GroupByBlockings(const TRowKeys &keys, TEvidenceHashes &evidence);

// Whether the pair of rows whose entries are `i` < `j` in blocking c's group
// is its candidate: they agree there, and in no blocking before.
inline bool IsBlockingCandidate(const TRowKeys &keys, std::size_t c, int a, int b) {
    const TPairKeys ka = keys.Keys(a), kb = keys.Keys(b);
    return AgreeIn(kBlockings[c], ka, kb) && !AgreeBefore(c, ka, kb);
}

// Each blocking's groups cut into `parts` ranges in order, never inside a
// group: part p of blocking c is entries cuts[c][p] .. cuts[c][p + 1].
std::array<std::vector<std::size_t>, kBlockingCount> CutBlockings(const TBlockingGroups &groups,
                                                                  unsigned parts);

// Every blocking's candidates, appended to `candidates` in the order of the
// blockings; on a large table the parts of CutBlockings side by side.
void FindAgreeingNames(const TRowKeys &keys, const TBlockingGroups &groups,
                       std::vector<TCandidate> &candidates);

} // namespace vimorel::pairs
