/*
 * Counts the candidate pairs that the blockings' groups give, and makes them in batches of bounded
 * size. The constructor notes where each row stands in each blocking's groups and how many entries
 * follow it there, then cuts the rows into ranges by these bounds. Candidates splits one range
 * among threads, and CandidatesOfRows walks on from each row's noted place to the end of its
 * group. The keys and groups are held by reference and the places are indexes into the groups'
 * entries, so both must outlive the rounds and stay unchanged.
 */
#include "search/pairs/pair_rounds.h"

#include "support/key_groups.h"
#include "support/parallel_parts.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace vimorel::pairs {

namespace {

// Whether every row of the group [begin, end) has the coarse keys of the
// first: then every pair agrees in the first blocking, and in no later one first.
bool OneName(const TRowKeys &keys, const std::vector<TRowEntry> &entries, std::size_t begin,
             std::size_t end) {
    const TPairKeys first = keys.Keys(entries[begin].row);
    for (std::size_t i = begin + 1; i < end; ++i)
        if (!AgreeIn(kBlockings[0], first, keys.Keys(entries[i].row)))
            return false;
    return true;
}

} // namespace

std::uint64_t CountAgreeingCandidates(const TRowKeys &keys, const TBlockingGroups &groups,
                                      std::uint64_t limit) {
    // Each blocking's parts side by side; past the limit the exact number no
    // longer matters, so every part stops once their sum is beyond it.
    const unsigned parts = PartsFor(static_cast<std::size_t>(keys.rows));
    const auto cuts = CutBlockings(groups, parts);
    std::atomic<std::uint64_t> total{0};
    RunTasks(static_cast<unsigned>(kBlockingCount * parts), parts > 1, [&](unsigned t) {
        // Tasks are numbered blocking by blocking: with 4 parts, task 6 is part 2 of blocking 1.
        const std::size_t c = t / parts, p = t % parts;
        const std::vector<TRowEntry> &entries = groups.of[c].entries;
        std::uint64_t count = 0;
        // The sum leaves out what other running parts have counted so far, so a part may stop
        // late. It never stops too early: its own count is still added below, and the result is
        // then above the limit.
        const auto beyond = [&] { return total.load(std::memory_order_relaxed) + count > limit; };
        ForEachGroupIn(entries, cuts[c][p], cuts[c][p + 1], [&](std::size_t begin, std::size_t end) {
            if (beyond())
                return;
            if (OneName(keys, entries, begin, end)) {
                // A group of 5 rows gives 5 * 4 / 2 = 10 pairs. Under a later blocking the same
                // pairs add 0, as the first has already counted them.
                count += c == 0 ? std::uint64_t{end - begin} * (end - begin - 1) / 2 : 0;
                return;
            }
            for (std::size_t i = begin; i < end && !beyond(); ++i)
                for (std::size_t j = i + 1; j < end; ++j)
                    count += IsBlockingCandidate(keys, c, entries[i].row, entries[j].row);
        });
        total.fetch_add(count, std::memory_order_relaxed);
    });
    return total.load();
}

TBlockingRounds::TBlockingRounds(const TRowKeys &keys, const TBlockingGroups &groups)
    : keys_(keys), groups_(groups) {
    const auto rows = static_cast<std::size_t>(keys.rows);
    bounds_.assign(rows, 0);
    for (std::size_t c = 0; c < kBlockingCount; ++c) {
        const std::vector<TRowEntry> &entries = groups.of[c].entries;
        positions_[c].assign(rows, -1);
        ForEachGroup(entries, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const auto row = static_cast<std::size_t>(entries[i].row);
                positions_[c][row] = static_cast<int>(i);
                // In a group at entries 10 to 13 the rows add 3, 2, 1 and 0. A pair that shares
                // groups in two blockings is counted in both, so the sum is an upper bound on the
                // row's candidates. It is made in 64 bits so that it is capped below rather than
                // wrapping round.
                const std::uint64_t later = std::uint64_t{bounds_[row]} + (end - i - 1);
                bounds_[row] = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(later, std::numeric_limits<std::uint32_t>::max()));
            }
        });
    }
    std::uint64_t inRound = 0;
    // Row 0 is the header, so the ranges start at 1.
    int begin = 1;
    for (int r = 1; r < keys.rows; ++r) {
        const std::uint32_t bound = bounds_[static_cast<std::size_t>(r)];
        // With bounds of 200000 and 100000 the second row opens a new range, since the sum would
        // pass 262144. The test `r > begin` lets a row whose own bound is too large still enter a
        // range, and prevents an empty one.
        if (r > begin && inRound + bound > kCandidatesPerRound) {
            ranges_.emplace_back(begin, r);
            begin = r;
            inRound = 0;
        }
        inRound += bound;
    }
    // Closes the last range; a table with no row after its header gets none.
    if (begin < keys.rows)
        ranges_.emplace_back(begin, keys.rows);
}

void TBlockingRounds::Candidates(int begin, int end, std::vector<TCandidate> &candidates) const {
    // Parts of about equal bounds: the first rows of a large group have the most pairs.
    std::uint64_t total = 0;
    for (int r = begin; r < end; ++r)
        total += bounds_[static_cast<std::size_t>(r)];
    const unsigned parts = PartsFor(total, kThreadedFrom);
    std::vector<int> cuts{begin};
    std::uint64_t sum = 0;
    for (int r = begin; r < end && cuts.size() < parts; ++r) {
        sum += bounds_[static_cast<std::size_t>(r)];
        // A cut falls after the row that brings the sum to the next equal share. With bounds 6, 1,
        // 1 and two parts, 6 * 2 >= 8 * 1 cuts after the first row.
        if (sum * parts >= total * cuts.size())
            cuts.push_back(r + 1);
    }
    // Each part p reads cuts[p] and cuts[p + 1], so there must be parts + 1 cuts; the surplus ones
    // make empty parts.
    while (cuts.size() <= parts)
        cuts.push_back(end);
    std::vector<std::vector<TCandidate>> found(parts);
    TFirstFailure failure;
    RunTasks(parts, parts > 1, [&](unsigned p) {
        failure.Watch([&] { CandidatesOfRows(cuts[p], cuts[p + 1], failure, found[p]); });
    });
    AppendParts(found, candidates);
}

void TBlockingRounds::CandidatesOfRows(int begin, int end, const TFirstFailure &failure,
                                       std::vector<TCandidate> &found) const {
    for (int a = begin; a < end && !failure.Failed(); ++a)
        for (std::size_t c = 0; c < kBlockingCount; ++c) {
            const int at = positions_[c][static_cast<std::size_t>(a)];
            if (at < 0)
                continue;
            const std::vector<TRowEntry> &entries = groups_.of[c].entries;
            const auto i = static_cast<std::size_t>(at);
            // Entries of equal key lie side by side, so the walk ends at the first other key.
            // Starting after the row's own entry meets each pair of a group once, and the test is
            // the one CountAgreeingCandidates counts with.
            for (std::size_t j = i + 1; j < entries.size() && entries[j].key == entries[i].key; ++j)
                if (IsBlockingCandidate(keys_, c, a, entries[j].row))
                    found.push_back({a, entries[j].row, TJoin::Agree, static_cast<std::uint8_t>(c)});
        }
}

} // namespace vimorel::pairs
