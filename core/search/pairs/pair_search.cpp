#include "search/pairs/pair_search.h"

#include "search/pairs/pair_blockings.h"
#include "search/pairs/pair_candidate.h"
#include "search/pairs/pair_edits.h"
#include "search/pairs/pair_judging.h"
#include "search/pairs/pair_keys.h"
#include "search/pairs/pair_rounds.h"
#include "search/pairs/pair_swaps.h"
#include "support/errors.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace vimorel {

namespace {

using namespace pairs;

// The pairs [at, end) of `pairs` down to `weakest` (strongest first). The
// judging gives only pairs whose rows both have an identifier: a decision on
// a pair is kept by its two identifiers, so a pair with a row without one
// (the load keeps at most one such row, and the sort may show a second, a
// lone space, as empty too) could never be found again, in this run or the
// next, and is not listed.
void HandOver(const std::vector<TPair> &pairs, std::size_t at, std::size_t end, TPairStrength weakest,
              TPairSink &sink) {
    std::size_t stop = at;
    while (stop < end && pairs[stop].strength <= weakest)
        ++stop;
    if (stop > at)
        sink.Append(std::span<const TPair>(pairs).subspan(at, stop - at));
}

// The blockings' candidates a range of first rows at a time, once for each
// strength, strongest first (the sound keys' give "faible" too): each round's pairs
// go out with the pairs of `held` (the swaps' and edits', judged and in
// order) of the same strength and rows, so that the order holds throughout.
void HandOverInRounds(const TCellTable &table, const TReadRows &rows, const TBlockingGroups &groups,
                      const std::vector<TPair> &held, TPairStrength weakest, TPairSink &sink) {
    const TBlockingRounds rounds(rows.keys, groups);
    std::size_t at = 0; // in held
    for (const TPairStrength strength : {TPairStrength::Strong, TPairStrength::Medium, TPairStrength::Weak}) {
        if (strength > weakest)
            return;
        for (const auto &[begin, end] : rounds.Ranges()) {
            std::vector<TCandidate> candidates;
            rounds.Candidates(begin, end, candidates);
            std::vector<TPair> pairs = JudgeOfStrength(table, rows.keys, rows.evidence, candidates, strength);
            candidates = {};
            const std::size_t joined = pairs.size();
            for (; at < held.size() && held[at].strength == strength && held[at].first < end; ++at)
                pairs.push_back(held[at]);
            if (pairs.size() > joined)
                SortByRows(pairs);
            HandOver(pairs, 0, pairs.size(), weakest, sink);
        }
    }
    HandOver(held, at, held.size(), weakest, sink);
}

} // namespace

void FindLikelyDuplicates(const TCellTable &table, TPairSink &sink, TPairStrength weakest) {
    // Every row's keys and evidence, made once.
    TReadRows rows = ReadRows(table);
    // The groups of each blocking (the values too common to be evidence
    // dropped meanwhile), then the candidates of the swapped names and of
    // one edit in the last name, then in the first: each finder on every
    // thread for a large table, one after another (a loop started inside
    // another would run on its caller alone).
    const TBlockingGroups groups = GroupByBlockings(rows.keys, rows.evidence);
    std::vector<TCandidate> candidates;
    FindSwaps(rows.keys, rows.evidence, candidates);
    FindEdits(table, rows.keys, rows.evidence, kEditedLastName, candidates);
    FindEdits(table, rows.keys, rows.evidence, kEditedFirstName, candidates);
    // The swaps and edits give candidates as the rows do; a group of one
    // name gives its rows' every pair. The blockings' candidates are counted
    // (their groups' pairs bound them) before any pair goes out.
    const std::uint64_t others = candidates.size();
    const std::uint64_t limit = INT_MAX - std::min<std::uint64_t>(INT_MAX, others);
    // One round when the blockings give no more candidates than the table
    // has rows (as an export does): the memory is then what the table's size
    // allows anyway, and each candidate is judged once.
    const std::uint64_t oneRound = std::max<std::uint64_t>(kCandidatesPerRound, rows.keys.RowsAfterHeader());
    std::uint64_t agreeing = groups.Pairs();
    if (agreeing + others > oneRound)
        agreeing = CountAgreeingCandidates(rows.keys, groups, limit);
    if (others > INT_MAX || agreeing > limit)
        throw TUserError("trop de doublons possibles : plus de " + std::to_string(INT_MAX) +
                         " paires, que l'outil ne peut pas compter");
    if (agreeing + others > oneRound) {
        const std::vector<TPair> held = JudgeCandidates(table, rows.keys, rows.evidence, candidates);
        candidates = {};
        HandOverInRounds(table, rows, groups, held, weakest, sink);
        return;
    }
    // Few enough for one round: each checked on its texts and judged, the pairs in order.
    std::vector<TCandidate> all;
    FindAgreeingNames(rows.keys, groups, all);
    all.insert(all.end(), candidates.begin(), candidates.end());
    candidates = {};
    const std::vector<TPair> pairs = JudgeCandidates(table, rows.keys, rows.evidence, all);
    HandOver(pairs, 0, pairs.size(), weakest, sink);
}

std::vector<TPair> FindLikelyDuplicates(const TCellTable &table) {
    class TKept final : public TPairSink {
    public:
        void Append(std::span<const TPair> pairs) override {
            kept.insert(kept.end(), pairs.begin(), pairs.end());
        }
        std::vector<TPair> kept;
    } kept;
    FindLikelyDuplicates(table, kept);
    return std::move(kept.kept);
}

} // namespace vimorel
