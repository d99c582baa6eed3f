#pragma once
// The wider search's pairs made in bounded rounds: a group of rows whose
// names agree gives every pair of its rows, so that one name everywhere (a
// placeholder in the name columns) gives more pairs than memory holds. Then
// the blockings' candidates are made a range of first rows at a time, so
// that a round holds about kCandidatesPerRound of them, whatever the groups.
//
// Internal to the wider search.

#include "search/pairs/pair_blockings.h"
#include "search/pairs/pair_candidate.h"
#include "search/pairs/pair_keys.h"
#include "support/parallel_parts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vimorel::pairs {

// About the most candidates a round holds.
inline constexpr std::size_t kCandidatesPerRound = std::size_t{1} << 18;

// The blockings' candidates, counted while no more than `limit`: the
// candidates when they are at most `limit`, else a number above it. A group
// of one name is counted at once; others pair by pair, on several threads
// for a large table.
std::uint64_t CountAgreeingCandidates(const TRowKeys &keys, const TBlockingGroups &groups,
                                      std::uint64_t limit);

// The rounds of the blockings' candidates, by ranges of first rows.
class TBlockingRounds {
public:
    TBlockingRounds(const TRowKeys &keys, const TBlockingGroups &groups);

    // The ranges [begin, end) of first rows, in order, from row 1 to the last:
    // each gives at most about kCandidatesPerRound candidates (a row alone may give more).
    const std::vector<std::pair<int, int>> &Ranges() const { return ranges_; }

    // The candidates whose first row is in [begin, end), in no given order;
    // on several threads for many.
    void Candidates(int begin, int end, std::vector<TCandidate> &candidates) const;

private:
    // The candidates of first rows [begin, end), until another part fails.
    void CandidatesOfRows(int begin, int end, const TFirstFailure &failure,
                          std::vector<TCandidate> &found) const;

    const TRowKeys &keys_;
    const TBlockingGroups &groups_;
    std::array<std::vector<int>, kBlockingCount>
        positions_;                     // each row's entry in each blocking's groups, or -1
    std::vector<std::uint32_t> bounds_; // each row's later rows in its groups, at most 2^32 - 1
    std::vector<std::pair<int, int>> ranges_;
};

} // namespace vimorel::pairs
