/*
 * Pairs the rows of two groups that have an evidence hash in common, by sorting both lists and
 * walking them together rather than comparing every row with every other.
 */
#include "search/pairs/pair_group_joins.h"

#include <algorithm>

namespace vimorel::pairs {

void TGroupJoiner::PairsSharingEvidence(const TRowKeys &keys, TJoin join,
                                        std::vector<TCandidate> &candidates) {
    const auto byKey = [](const TRowEntry &x, const TRowEntry &y) { return x.key < y.key; };
    std::sort(oneValues_.begin(), oneValues_.end(), byKey);
    std::sort(otherValues_.begin(), otherValues_.end(), byKey);
    found_.clear();
    for (std::size_t i = 0, j = 0; i < oneValues_.size() && j < otherValues_.size();) {
        const TKey key = oneValues_[i].key;
        if (key < otherValues_[j].key) {
            ++i;
            continue;
        }
        if (otherValues_[j].key < key) {
            ++j;
            continue;
        }
        // Both runs of the key are taken whole, so 2 rows against 3 give 6 pairs and neither list
        // is walked back.
        std::size_t oneEnd = i + 1, otherEnd = j + 1;
        while (oneEnd < oneValues_.size() && oneValues_[oneEnd].key == key)
            ++oneEnd;
        while (otherEnd < otherValues_.size() && otherValues_[otherEnd].key == key)
            ++otherEnd;
        for (std::size_t x = i; x < oneEnd; ++x)
            for (std::size_t y = j; y < otherEnd; ++y)
                found_.emplace_back(oneValues_[x].row, otherValues_[y].row);
        i = oneEnd;
        j = otherEnd;
    }
    // Rows that share two kinds of evidence are found twice; sorting brings the repeats together
    // so that one candidate is added.
    std::sort(found_.begin(), found_.end());
    found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
    for (const auto &[x, y] : found_)
        Add(keys, x, y, join, candidates);
}

} // namespace vimorel::pairs
