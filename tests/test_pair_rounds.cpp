// The wider search's rounds, at their own interface: the blockings'
// candidates made a range of first rows at a time are theirs, each once, a
// round of more than one row holding at most kCandidatesPerRound; and their
// count, exact up to its limit.
#include "search/pairs/pair_rounds.h"

#include "pair_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace vimorel;
using namespace vimorel::pairs;

namespace {

// One name on a thousand rows among names that pair in every blocking, in a random order.
TCellTable ManyOfOneName() {
    std::mt19937 random(5);
    std::vector<test::TPairRow> rows = test::MixedNames(random, 300);
    rows.insert(rows.end(), 1000, test::TPairRow{"MARTIN", "Jean"});
    std::shuffle(rows.begin(), rows.end(), random);
    return test::PairTableOf(rows);
}

} // namespace

TEST(PairRounds, RangesOfFirstRowsGiveTheBlockingsCandidatesEachOnce) {
    const TCellTable table = ManyOfOneName();
    TReadRows rows = ReadRows(table);
    const TBlockingGroups groups = GroupByBlockings(rows.keys, rows.evidence);
    std::vector<TCandidate> all;
    FindAgreeingNames(rows.keys, groups, all);
    ASSERT_GT(all.size(), kCandidatesPerRound);

    const TBlockingRounds rounds(rows.keys, groups);
    EXPECT_GT(rounds.Ranges().size(), 1u);
    std::vector<TCandidate> inRounds;
    int next = 1;
    for (const auto &[begin, end] : rounds.Ranges()) {
        SCOPED_TRACE(std::to_string(begin) + ".." + std::to_string(end));
        EXPECT_EQ(begin, next);
        EXPECT_LT(begin, end);
        next = end;
        std::vector<TCandidate> candidates;
        rounds.Candidates(begin, end, candidates);
        EXPECT_TRUE(candidates.size() <= kCandidatesPerRound || end - begin == 1) << candidates.size();
        for (const TCandidate &c : candidates)
            EXPECT_TRUE(c.a >= begin && c.a < end) << c.a;
        inRounds.insert(inRounds.end(), candidates.begin(), candidates.end());
    }
    EXPECT_EQ(next, table.RowCount());
    EXPECT_EQ(test::Sorted(inRounds), test::Sorted(all));
}

TEST(PairRounds, CountedExactlyUpToTheLimitAndBeyondItPast) {
    const TCellTable table = ManyOfOneName();
    TReadRows rows = ReadRows(table);
    const TBlockingGroups groups = GroupByBlockings(rows.keys, rows.evidence);
    std::vector<TCandidate> all;
    FindAgreeingNames(rows.keys, groups, all);
    const std::uint64_t n = all.size();
    EXPECT_EQ(CountAgreeingCandidates(rows.keys, groups, UINT64_MAX), n);
    EXPECT_EQ(CountAgreeingCandidates(rows.keys, groups, n), n);
    for (const std::uint64_t limit : {n - 1, n / 2, std::uint64_t{0}}) {
        SCOPED_TRACE(limit);
        EXPECT_GT(CountAgreeingCandidates(rows.keys, groups, limit), limit);
    }
}
