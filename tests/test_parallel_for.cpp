#include "support/parallel_for.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vimorel;

TEST(ParallelFor, SlicesCoverTheRangeOnceInOrder) {
    struct TCase {
        std::size_t size, minPerSlice;
        int threads;
        std::size_t slices;
    };
    const TCase cases[] = {
        {0, 1, 4, 1},       {1, 1, 4, 1},         {7, 1, 4, 4},        {7, 1, 16, 7},
        {100, 10, 4, 4},    {100, 30, 8, 3},      {100, 200, 8, 1},    {1000003, 1000, 15, 15},
        {5, 0, 3, 3},       {64, 16, 1, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", at least " + std::to_string(c.minPerSlice) +
                     " per slice, " + std::to_string(c.threads) + " threads");
        const test::TThreadCount threads(c.threads);
        EXPECT_EQ(SliceCount(c.size, c.minPerSlice), c.slices);
        std::vector<std::atomic<int>> visits(c.size);
        std::vector<TSlice> seen(c.slices);
        std::atomic<std::size_t> calls{0};
        ParallelFor(c.size, c.minPerSlice, [&](const TSlice &slice) {
            ++calls;
            seen[slice.index] = slice;
            for (std::size_t i = slice.begin; i < slice.end; ++i)
                ++visits[i];
        });
        EXPECT_EQ(calls, c.size == 0 ? 0u : c.slices);
        for (std::size_t i = 0; i < c.size; ++i)
            ASSERT_EQ(visits[i], 1) << "item " << i;
        if (c.size == 0)
            continue;
        EXPECT_EQ(seen.front().begin, 0u);
        EXPECT_EQ(seen.back().end, c.size);
        for (std::size_t k = 0; k + 1 < seen.size(); ++k) {
            EXPECT_EQ(seen[k].end, seen[k + 1].begin);
            EXPECT_GE(seen[k].end - seen[k].begin, c.slices > 1 ? c.minPerSlice : 0);
            EXPECT_EQ(seen[k], SliceOf(c.size, c.slices, k));
        }
    }
}

TEST(ParallelFor, SmallRangeRunsOnTheCallerAlone) {
    const test::TThreadCount threads(8);
    std::thread::id ran;
    ParallelFor(1000, 1000, [&](const TSlice &) { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(ParallelFor, LargeRangeRunsOnSeveralThreadsTheCallerAmongThem) {
    const test::TThreadCount threads(4);
    std::mutex mutex;
    std::set<std::thread::id> ids;
    std::thread::id first;
    ParallelFor(4, 1, [&](const TSlice &slice) {
        const std::lock_guard lock(mutex);
        ids.insert(std::this_thread::get_id());
        if (slice.index == 0)
            first = std::this_thread::get_id();
    });
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(first, std::this_thread::get_id());
}

TEST(ParallelFor, WorkersExceptionReachesTheCallerAfterEverySliceEnded) {
    const test::TThreadCount threads(6);
    struct TCase {
        const char *name;
        std::set<std::size_t> throwing;
        std::string expected;
    };
    const TCase cases[] = {
        {"a worker's slice", {3}, "slice 3"},
        {"the caller's own slice", {0}, "slice 0"},
        {"several: the lowest slice's", {5, 2, 4}, "slice 2"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> ended{0};
        try {
            ParallelFor(6, 1, [&](const TSlice &slice) {
                if (c.throwing.contains(slice.index)) {
                    ++ended;
                    throw std::runtime_error("slice " + std::to_string(slice.index));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++ended;
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
        EXPECT_EQ(ended, 6) << "every slice ran to its end before the rethrow";
    }
}

TEST(ParallelFor, ThreadCountIsSetAndRestored) {
    const int fallback = ThreadCount();
    EXPECT_GE(fallback, 1);
    {
        const test::TThreadCount threads(3);
        EXPECT_EQ(ThreadCount(), 3);
    }
    EXPECT_EQ(ThreadCount(), fallback);
}

TEST(ParallelFor, HelperThreadsAreKeptForTheNextLoops) {
    const test::TThreadCount threads(4);
    std::mutex mutex;
    std::vector<std::set<std::thread::id>> ids(3);
    for (std::set<std::thread::id> &loop : ids)
        ParallelFor(4, 1, [&](const TSlice &) {
            const std::lock_guard lock(mutex);
            loop.insert(std::this_thread::get_id());
        });
    EXPECT_EQ(ids[0].size(), 4u);
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
}

TEST(ParallelFor, ManyShortLoopsInARowEachRunEverySliceOnce) {
    // A helper that missed a wake-up would hang here, or a slice run twice.
    for (const int count : {2, 3, 8}) {
        SCOPED_TRACE(std::to_string(count) + " threads");
        const test::TThreadCount threads(count);
        for (int loop = 0; loop < 2000; ++loop) {
            const auto slices = static_cast<std::size_t>(1 + loop % 9);
            std::vector<int> visits(slices, 0);
            RunSlices(slices, slices, [&](const TSlice &slice) { ++visits[slice.index]; });
            ASSERT_EQ(std::vector<int>(slices, 1), visits) << "loop " << loop;
        }
    }
}

TEST(ParallelFor, LoopsStartedFromASliceOrFromAnotherThreadStillRunEverySlice) {
    const test::TThreadCount threads(4);
    const auto sum = [](std::size_t size) {
        std::vector<std::size_t> parts(4, 0);
        RunSlices(size, 4, [&](const TSlice &slice) {
            for (std::size_t i = slice.begin; i < slice.end; ++i)
                parts[slice.index] += i;
        });
        return parts[0] + parts[1] + parts[2] + parts[3];
    };
    std::vector<std::size_t> nested(4, 0);
    ParallelFor(4, 1, [&](const TSlice &slice) { nested[slice.index] = sum(1000); });
    EXPECT_EQ(nested, std::vector<std::size_t>(4, 499500));

    std::vector<std::size_t> apart(3, 0);
    std::vector<std::thread> others;
    for (std::size_t t = 0; t < apart.size(); ++t)
        others.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k)
                apart[t] += sum(100);
        });
    for (std::thread &t : others)
        t.join();
    EXPECT_EQ(apart, std::vector<std::size_t>(3, 200 * 4950));
}
