// The search's general helpers: steps cut into parts (parallel_parts.h), the
// radix sort (radix_sort.h), the groups of equal keys (key_groups.h), the
// set of keys (key_set.h) and the groups joined side by side
// (joined_groups.h), each against a plain loop, on every number of parts:
// the result must not depend on where the cuts fall. And the inline text
// hash (text_hash.h), against the library's, and the map of texts that
// threads share (shared_text_map.h).
#include "support/joined_groups.h"
#include "support/key_groups.h"
#include "support/key_set.h"
#include "support/parallel_parts.h"
#include "support/radix_sort.h"
#include "support/shared_text_map.h"
#include "support/text_hash.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <new>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace vimorel;

namespace {

struct TItem {
    std::uint32_t key;
    int order; // where it was before the sort
    bool operator==(const TItem &) const = default;
};

// `n` items whose keys take `distinct` values (all bits used), in random order.
std::vector<TItem> Items(std::size_t n, std::uint32_t distinct, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> keys(distinct);
    for (std::uint32_t &k : keys)
        k = static_cast<std::uint32_t>(random());
    std::vector<TItem> items(n);
    for (std::size_t i = 0; i < n; ++i)
        items[i] = {keys[random() % distinct], static_cast<int>(i)};
    return items;
}

constexpr unsigned kPartCounts[] = {1, 2, 3, 8};

} // namespace

TEST(ParallelParts, FillInPartsKeepsTheItemsOfEachPartInOrder) {
    // Small and large ranges, on one part (made a block at a time) and on several.
    for (const std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{4097}, std::size_t{100000}})
        for (const unsigned parts : kPartCounts) {
            SCOPED_TRACE(std::to_string(n) + " items, " + std::to_string(parts) + " parts");
            std::vector<std::size_t> kept{42}; // replaced
            FillInParts(kept, n, parts, [](unsigned, std::size_t begin, std::size_t end, std::size_t *out) {
                std::size_t made = 0;
                for (std::size_t i = begin; i < end; ++i)
                    if (i % 3 != 1)
                        out[made++] = i;
                return made;
            });
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < n; ++i)
                if (i % 3 != 1)
                    expected.push_back(i);
            EXPECT_EQ(kept, expected);
        }
}

TEST(ParallelParts, RunTasksRunsEachOnceAndPassesTheFirstError) {
    const test::TThreadCount threads(4);
    for (const bool threaded : {false, true}) {
        std::vector<int> runs(6, 0);
        RunTasks(6, threaded, [&](unsigned t) { ++runs[t]; });
        EXPECT_EQ(runs, std::vector<int>(6, 1));
        EXPECT_THROW(RunTasks(6, threaded,
                              [&](unsigned t) {
                                  if (t >= 2)
                                      throw std::runtime_error("task " + std::to_string(t));
                              }),
                     std::runtime_error);
    }
    std::vector<std::vector<int>> parts{{1, 2}, {}, {3}};
    std::vector<int> out{0};
    AppendParts(parts, out);
    EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(parts[0].empty() && parts[2].empty());
}

TEST(ParallelParts, TheFirstFailureStopsTheOtherParts) {
    const test::TThreadCount threads(4);
    constexpr std::size_t kLong = std::size_t{1} << 40; // far more than a test's time
    TFirstFailure failure;
    std::vector<std::size_t> done(4, 0);
    EXPECT_THROW(RunTasks(4, true,
                          [&](unsigned p) {
                              failure.Watch([&] {
                                  if (p == 0)
                                      throw std::bad_alloc();
                                  while (done[p] < kLong && !failure.Failed())
                                      ++done[p];
                              });
                          }),
                 std::bad_alloc);
    EXPECT_TRUE(failure.Failed());
    for (unsigned p = 1; p < 4; ++p)
        EXPECT_LT(done[p], kLong);
}

TEST(RadixSort, OrdersByKeyKeepingTheOrderOfEqualKeys) {
    struct TCase {
        std::size_t n;
        std::uint32_t distinct;
    };
    // Below the stable_sort threshold, one key for all (every digit skipped),
    // many equal keys, all keys distinct, and a range large enough for threads.
    const TCase cases[] = {{10, 3}, {300, 1}, {5000, 7}, {5000, 5000}, {200000, 1000}};
    for (const TCase &c : cases)
        for (const int threads : {1, 3, 8}) {
            SCOPED_TRACE(std::to_string(c.n) + " items, " + std::to_string(c.distinct) + " keys, " +
                         std::to_string(threads) + " threads");
            const test::TThreadCount count(threads);
            std::vector<TItem> items = Items(c.n, c.distinct, static_cast<unsigned>(c.n)), spare;
            std::vector<TItem> expected = items;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const TItem &x, const TItem &y) { return x.key < y.key; });
            SortBy(items, spare, [](const TItem &i) { return i.key; });
            EXPECT_EQ(items, expected);
        }
}

TEST(RadixSort, RunsOrderedWithinThemselvesOnAnyNumberOfParts) {
    // Runs of one first key, short (sorted in place) and long (by radix), by
    // a second key with repeats: each run ends as a stable sort leaves it.
    struct TPairItem {
        std::uint32_t first, second;
        int order;
        bool operator==(const TPairItem &) const = default;
    };
    std::mt19937 random(7);
    std::vector<TPairItem> start;
    for (const std::size_t run : {1u, 2u, 31u, 32u, 33u, 5000u, 3u})
        for (std::size_t i = 0; i < run; ++i)
            start.push_back({static_cast<std::uint32_t>(run), static_cast<std::uint32_t>(random() % 40) << 20,
                             static_cast<int>(start.size())});
    std::vector<TPairItem> expected = start;
    for (auto run = expected.begin(); run != expected.end();) {
        const auto end =
            std::find_if(run, expected.end(), [&](const TPairItem &i) { return i.first != run->first; });
        std::stable_sort(run, end,
                         [](const TPairItem &x, const TPairItem &y) { return x.second < y.second; });
        run = end;
    }
    for (const unsigned parts : kPartCounts) {
        SCOPED_TRACE(std::to_string(parts) + " parts");
        std::vector<TPairItem> items = start, spare;
        SortRunsBy(
            items, spare, parts, [](const TPairItem &x, const TPairItem &y) { return x.first == y.first; },
            [](const TPairItem &x, const TPairItem &y) { return x.second < y.second; },
            [](const TPairItem &i) { return i.second; });
        EXPECT_EQ(items, expected);
    }
}

TEST(KeyGroups, EveryGroupOnceAndNoneCutOnAnyNumberOfParts) {
    for (const std::uint32_t distinct : {1u, 10u, 3000u, 100000u}) {
        std::vector<TItem> items = Items(100000, distinct, distinct), spare;
        SortBy(
            items, spare, [](const TItem &i) { return i.key; }, false);
        std::vector<std::pair<std::size_t, std::size_t>> expected;
        ForEachGroup(items, [&](std::size_t begin, std::size_t end) { expected.emplace_back(begin, end); });
        for (std::size_t g = 0; g < expected.size(); ++g) {
            const auto [begin, end] = expected[g];
            ASSERT_GE(end - begin, 2u);
            EXPECT_TRUE(std::all_of(items.begin() + static_cast<std::ptrdiff_t>(begin),
                                    items.begin() + static_cast<std::ptrdiff_t>(end),
                                    [&](const TItem &i) { return i.key == items[begin].key; }));
            EXPECT_TRUE(begin == 0 || items[begin - 1].key != items[begin].key);
            EXPECT_TRUE(end == items.size() || items[end].key != items[begin].key);
        }
        for (const unsigned parts : kPartCounts) {
            SCOPED_TRACE(std::to_string(distinct) + " keys, " + std::to_string(parts) + " parts");
            const test::TThreadCount threads(static_cast<int>(parts));
            std::vector<std::vector<std::pair<std::size_t, std::size_t>>> found(parts);
            ForEachGroupInParts(items, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
                found[p].emplace_back(begin, end);
            });
            std::vector<std::pair<std::size_t, std::size_t>> all;
            AppendParts(found, all);
            EXPECT_EQ(all, expected);
        }
    }
}

TEST(JoinedGroups, EachGroupsRootIsItsSmallestItemOnAnyNumberOfParts) {
    // Joins within ranges of items (long chains, joined from either end) and
    // across the whole range, many of them between the same groups at once.
    constexpr std::uint32_t kItems = 200000;
    std::mt19937 random(7);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> joins;
    for (std::uint32_t i = 0; i + 1 < kItems; i += 1 + random() % 3)
        joins.emplace_back(random() % 2 ? i : i + 1, random() % 2 ? i + 1 : i);
    for (int j = 0; j < 3000; ++j)
        joins.emplace_back(random() % kItems, random() % kItems);
    std::shuffle(joins.begin(), joins.end(), random);
    // A plain union-find, one join after another.
    std::vector<std::uint32_t> parent(kItems);
    std::iota(parent.begin(), parent.end(), 0u);
    const auto root = [&](std::uint32_t i) {
        while (parent[i] != i)
            i = parent[i];
        return i;
    };
    for (const auto &[a, b] : joins) {
        const std::uint32_t ra = root(a), rb = root(b);
        parent[std::max(ra, rb)] = std::min(ra, rb);
    }
    for (const unsigned parts : kPartCounts) {
        SCOPED_TRACE(std::to_string(parts) + " parts");
        const test::TThreadCount threads(static_cast<int>(parts));
        TJoinedGroups joined(kItems, parts);
        ForParts(joins.size(), parts, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t j = begin; j < end; ++j)
                joined.Join(joins[j].first, joins[j].second);
        });
        std::size_t wrong = 0;
        for (std::uint32_t i = 0; i < kItems; ++i)
            wrong += joined.Root(i) != root(i);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(KeySet, HoldsExactlyItsKeysButZero) {
    // Empty, one key, repeats and zero among the keys, keys that differ only
    // in their high bits (the same slot before spreading), and a full range.
    std::mt19937 random(7);
    std::vector<std::uint32_t> many(5000);
    for (std::uint32_t &k : many)
        k = static_cast<std::uint32_t>(random());
    const std::vector<std::vector<std::uint32_t>> cases = {
        {}, {42}, {0, 5, 5, 0, 9}, {1u << 31, 1u << 30, 3u << 30, 1}, many};
    for (const auto &keys : cases) {
        SCOPED_TRACE(std::to_string(keys.size()) + " keys");
        const TKeySet set(keys);
        const std::set<std::uint32_t> expected(keys.begin(), keys.end());
        std::vector<std::uint32_t> asked = keys;
        for (int i = 0; i < 20000; ++i)
            asked.push_back(static_cast<std::uint32_t>(random()) % 64 == 0
                                ? static_cast<std::uint32_t>(i)
                                : static_cast<std::uint32_t>(random()));
        asked.push_back(0);
        for (const std::uint32_t k : asked)
            ASSERT_EQ(set.Has(k), k != 0 && expected.contains(k)) << k;
    }
}

TEST(TextHash, TheLibrarysValueForEveryLength) {
    // Every length through several 8-byte blocks and every tail, at every
    // alignment, with bytes of the upper half (sign-extended if read as char).
    std::mt19937 random(11);
    std::string bytes(200, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    for (std::size_t at = 0; at < 8; ++at)
        for (std::size_t length = 0; at + length <= bytes.size(); ++length) {
            const std::string_view text(bytes.data() + at, length);
            ASSERT_EQ(TextHash(text), std::hash<std::string_view>{}(text)) << at << " " << length;
        }
    for (const std::string_view text : {"", "A", "\xFF", "DUPONT", "Jean-Pierre", "\xC9LODIE\x1F"})
        EXPECT_EQ(TextHash(text), std::hash<std::string_view>{}(text)) << text;
}

TEST(SharedTextMap, FindsWhatWasPutAndStopsTakingWhenFull) {
    using TMap = TSharedTextMap<int>;
    TMap map(16);
    EXPECT_EQ(map.Find("DUPONT", 5), nullptr);
    // One hash for every text: each is found past the others by its text.
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i)
        names.push_back("name " + std::to_string(i));
    std::deque<TMap::TEntry> entries;
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(map.Put(entries.emplace_back(TMap::TEntry{names[static_cast<std::size_t>(i)], i}), 5));
    for (const TMap::TEntry &e : entries)
        ASSERT_NE(map.Find(e.text, 5), nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(*map.Find(entries[static_cast<std::size_t>(i)].text, 5), i);
    // A text put again keeps its first value; a new one finds no room near its hash.
    const TMap::TEntry again{entries[3].text, 99}, late{"LATE", 7};
    EXPECT_TRUE(map.Put(again, 5));
    EXPECT_EQ(*map.Find(again.text, 5), 3);
    EXPECT_FALSE(map.Put(late, 5));
    EXPECT_EQ(map.Find(late.text, 5), nullptr);
}

TEST(SharedTextMap, ThreadsMeetingTheSameTextsFindOneValueEach) {
    // Each thread makes the value of a text it does not find, as the search
    // does; every text ends with the value of its own.
    using TMap = TSharedTextMap<std::size_t>;
    constexpr std::size_t kTexts = 2000;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < kTexts; ++i)
        texts.push_back("PR\xC9NOM " + std::to_string(i));
    TMap map(4 * kTexts);
    std::vector<std::deque<TMap::TEntry>> made(8);
    std::vector<std::size_t> wrong(made.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < made.size(); ++t)
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < kTexts; ++k) {
                const std::size_t i = (k * 7 + t * 311) % kTexts;
                const std::size_t hash = TextHash(texts[i]);
                if (const std::size_t *value = map.Find(texts[i], hash))
                    wrong[t] += *value != i;
                else
                    map.Put(made[t].emplace_back(TMap::TEntry{texts[i], i}), hash);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t t = 0; t < made.size(); ++t)
        EXPECT_EQ(wrong[t], 0u) << t;
    for (std::size_t i = 0; i < kTexts; ++i) {
        const std::size_t *value = map.Find(texts[i], TextHash(texts[i]));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
}
