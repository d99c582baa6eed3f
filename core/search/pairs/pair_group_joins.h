#pragma once
// How two groups of rows that an edit or a swap joins are paired into
// candidates (pair_candidate.h), for the swaps and the edits alike.
//
// Internal to the wider search.

#include "search/pairs/pair_blockings.h"
#include "search/pairs/pair_candidate.h"
#include "search/pairs/pair_keys.h"
#include "search/pairs/pair_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vimorel::pairs {

// A spelling held by at most this many rows may be a typo of another.
inline constexpr std::size_t kRareSpellingRows = 3;

// Joins two groups of rows that an edit or a swap joined (JoinGroups): all
// their pairs when one side is a rare spelling (at most kRareSpellingRows of
// its rows can pair with the other's, pair_search.h) and the groups are small
// (at most kFullCrossPairs pairs), else only those that share strong
// evidence. Pairs that a blocking joins are left to it. One per thread.
class TGroupJoiner {
public:
    // `rowOf(item)` gives an item's row.
    template <typename TItem, typename TRowOf>
    void JoinGroups(const TRowKeys &keys, const TEvidenceHashes &evidence, std::span<const TItem> one,
                    std::span<const TItem> other, bool rare, TJoin join, TRowOf rowOf,
                    std::vector<TCandidate> &candidates);

private:
    void Add(const TRowKeys &keys, int x, int y, TJoin join, std::vector<TCandidate> &candidates) const;
    // The pairs of rows, one of each side, that share a strong evidence value, each once, in order.
    void PairsSharingEvidence(const TRowKeys &keys, TJoin join, std::vector<TCandidate> &candidates);

    std::vector<TRowEntry> oneValues_, otherValues_; // (evidence hash and kind, row), by hash
    std::vector<std::pair<int, int>> found_;
};

inline void TGroupJoiner::Add(const TRowKeys &keys, int x, int y, TJoin join,
                              std::vector<TCandidate> &candidates) const {
    const int a = std::min(x, y), b = std::max(x, y);
    if (!AgreeBefore(kBlockingCount, keys.Keys(a), keys.Keys(b)))
        candidates.push_back({a, b, join, 0});
}

template <typename TItem, typename TRowOf>
void TGroupJoiner::JoinGroups(const TRowKeys &keys, const TEvidenceHashes &evidence,
                              std::span<const TItem> one, std::span<const TItem> other, bool rare, TJoin join,
                              TRowOf rowOf, std::vector<TCandidate> &candidates) {
    if (rare && one.size() * other.size() <= kFullCrossPairs) {
        for (const TItem &x : one)
            for (const TItem &y : other)
                Add(keys, rowOf(x), rowOf(y), join, candidates);
        return;
    }
    const auto valuesOf = [&](std::span<const TItem> side, std::vector<TRowEntry> &values) {
        values.clear();
        for (int kind = 0; kind < kPairEvidenceCount; ++kind) {
            if (!kEvidenceKinds[kind].strong)
                continue;
            for (const TItem &x : side)
                if (const TKey h = evidence.At(kind, rowOf(x)); h != 0)
                    values.push_back({Mix(h, static_cast<TKey>(kind)), rowOf(x)});
        }
    };
    valuesOf(one, oneValues_);
    valuesOf(other, otherValues_);
    PairsSharingEvidence(keys, join, candidates);
}

} // namespace vimorel::pairs
