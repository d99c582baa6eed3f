/*
 * Runs the slicing loops ParallelFor and RunSlices under fixed thread counts and checks which
 * slices ran, on which threads, and what the caller gets back when a slice fails. A loop test
 * holds a test::TThreadCount before it starts a loop, because the number of slices ParallelFor
 * makes depends on that count. Slice bodies record into elements picked by slice.index, and the
 * test thread reads them once the loop has returned. TRendezvous keeps slices on separate threads
 * where a test counts thread ids. Further tests cover the reading and reporting of the threads
 * variable, the sleep point and, on Linux, processor affinity and loops in a forked child short of
 * address space.
 */
#include "support/parallel_for.h"
#include "support/parallel_for_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <filesystem>
#include <fstream>
#include <sched.h>        // sched_setaffinity
#include <sys/resource.h> // setrlimit
#include <sys/wait.h>     // waitpid
#include <unistd.h>       // fork
#endif

using namespace vimorel;

namespace {

// Holds each slice until `threads` threads are in the loop at once (or a
// few seconds went by), so that every thread asked for has to take a slice.
class TRendezvous {
public:
    explicit TRendezvous(std::size_t threads) : threads_(threads) {}
    // Counts distinct thread ids, not calls: a thread that arrives twice adds nothing to the set.
    // After ten seconds it returns as if all had come, so a shortfall shows up only in the size of
    // Ids().
    void Arrive() {
        std::unique_lock lock(mutex_);
        ids_.insert(std::this_thread::get_id());
        all_.notify_all();
        // The wait releases the mutex, which lets the other threads insert their ids, and checks
        // the set again after each wake-up. The last thread to arrive finds the condition true and
        // does not sleep.
        all_.wait_for(lock, std::chrono::seconds(10), [&] { return ids_.size() >= threads_; });
    }
    std::set<std::thread::id> Ids() {
        const std::lock_guard lock(mutex_);
        return ids_;
    }

private:
    std::size_t threads_;
    std::mutex mutex_;
    std::condition_variable all_;
    std::set<std::thread::id> ids_;
};

} // namespace

TEST(ParallelFor, SlicesCoverTheRangeOnceInOrder) {
    struct TCase {
        std::size_t size, minPerSlice;
        int threads;
        std::size_t slices;
    };
    // The columns are size, least items per slice, threads and expected slices. For {100, 30, 8,
    // 3}, 100 items hold only three slices of at least 30, so eight threads don't matter; for
    // {1000003, 1000, 15, 15}, 1000 slices would fit and the thread count is the limit. A range
    // below the minimum, as in {100, 200, 8, 1}, still makes one slice, and a minimum of 0 is
    // accepted.
    const TCase cases[] = {
        {0, 1, 4, 1},    {1, 1, 4, 1},    {7, 1, 4, 4},     {7, 1, 16, 7},
        {100, 10, 4, 4}, {100, 30, 8, 3}, {100, 200, 8, 1}, {1000003, 1000, 15, 15},
        {5, 0, 3, 3},    {64, 16, 1, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", at least " + std::to_string(c.minPerSlice) +
                     " per slice, " + std::to_string(c.threads) + " threads");
        const test::TThreadCount threads(c.threads);
        EXPECT_EQ(SliceCount(c.size, c.minPerSlice), c.slices);
        std::vector<std::atomic<int>> visits(c.size);
        // One element per expected slice. Slices write different elements, so the vector needs no
        // lock.
        std::vector<TSlice> seen(c.slices);
        std::atomic<std::size_t> calls{0};
        ParallelFor(c.size, c.minPerSlice, [&](const TSlice &slice) {
            ++calls;
            seen[slice.index] = slice;
            for (std::size_t i = slice.begin; i < slice.end; ++i)
                ++visits[i];
        });
        // An empty range still counts as one slice, but the body is not called for it.
        EXPECT_EQ(calls, c.size == 0 ? 0u : c.slices);
        for (std::size_t i = 0; i < c.size; ++i)
            ASSERT_EQ(visits[i], 1) << "item " << i;
        if (c.size == 0)
            continue;
        EXPECT_EQ(seen.front().begin, 0u);
        EXPECT_EQ(seen.back().end, c.size);
        // Neighbours must share their border. With the first slice starting at 0 and the last
        // ending at size, this leaves no gap and no overlap.
        for (std::size_t k = 0; k + 1 < seen.size(); ++k) {
            EXPECT_EQ(seen[k].end, seen[k + 1].begin);
            EXPECT_GE(seen[k].end - seen[k].begin, c.slices > 1 ? c.minPerSlice : 0);
            EXPECT_EQ(seen[k], SliceOf(c.size, c.slices, k));
        }
    }
}

TEST(ParallelFor, SmallRangeRunsOnTheCallerAlone) {
    const test::TThreadCount threads(8);
    // A plain variable is enough here: 1000 items at 1000 per slice make a single slice, and the
    // loop has returned before the value is read.
    std::thread::id ran;
    ParallelFor(1000, 1000, [&](const TSlice &) { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(ParallelFor, LargeRangeRunsOnSeveralThreadsTheCallerAmongThem) {
    const test::TThreadCount threads(4);
    // Four slices meet four threads. As a slice is held until four ids are in, no thread can
    // finish one and take a second, which is what makes the count of 4 below dependable.
    TRendezvous rendezvous(4);
    std::atomic<std::thread::id> first;
    ParallelFor(4, 1, [&](const TSlice &slice) {
        if (slice.index == 0)
            first = std::this_thread::get_id();
        rendezvous.Arrive();
    });
    EXPECT_EQ(rendezvous.Ids().size(), 4u);
    EXPECT_EQ(first.load(), std::this_thread::get_id());
}

TEST(ParallelFor, AFreeThreadTakesTheSlicesAnotherHasNotReached) {
    // Slice 1 waits for the last slice: with slices dealt out to threads
    // beforehand, the thread holding slice 1 would also hold the last one.
    for (const int count : {2, 3}) {
        SCOPED_TRACE(std::to_string(count) + " threads");
        const test::TThreadCount threads(count);
        constexpr std::size_t kSlices = 8;
        std::atomic<bool> lastRan{false};
        std::vector<int> visits(kSlices, 0);
        // Eight items in eight slices, so slice.index is also the item's number. RunSlices takes
        // the number of slices from its caller instead of working it out from a minimum size.
        RunSlices(kSlices, kSlices, [&](const TSlice &slice) {
            ++visits[slice.index];
            if (slice.index == kSlices - 1)
                lastRan = true;
            if (slice.index == 1) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                // The deadline turns a stuck schedule into a failed expectation instead of a test
                // that never ends.
                while (!lastRan && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_TRUE(lastRan) << "the last slice waited for the thread in slice 1";
            }
        });
        EXPECT_EQ(visits, std::vector<int>(kSlices, 1));
    }
}

TEST(ParallelFor, WorkersExceptionReachesTheCallerAfterEverySliceEnded) {
    const test::TThreadCount threads(6);
    struct TCase {
        const char *name;
        std::set<std::size_t> throwing;
        std::string expected;
    };
    // Where several slices throw, the expected text is that of the lowest index, whichever threw
    // first in time: {5, 2, 4} gives "slice 2".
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
                    // Counted before the throw, so that throwing slices are part of the six
                    // expected at the end.
                    ++ended;
                    throw std::runtime_error("slice " + std::to_string(slice.index));
                }
                // The delay keeps the other slices busy while the exception is already on its way.
                // A rethrow that did not wait for them would find fewer than six ended.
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
    // Read before any override, as the value that must be back once the inner scope has ended.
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
    std::vector<std::set<std::thread::id>> ids(3);
    for (std::set<std::thread::id> &loop : ids) {
        // A new rendezvous for each loop starts with no ids, so each set holds only the threads of
        // its own loop. Equal sets then mean that the same helpers came back.
        TRendezvous rendezvous(4);
        ParallelFor(4, 1, [&](const TSlice &) { rendezvous.Arrive(); });
        loop = rendezvous.Ids();
    }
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
            // Cycles through 1 to 9 slices: loop 0 has 1, loop 8 has 9, loop 9 has 1 again. Loops
            // thus have fewer slices than threads as well as more, even with 8 threads.
            const auto slices = static_cast<std::size_t>(1 + loop % 9);
            std::vector<int> visits(slices, 0);
            RunSlices(slices, slices, [&](const TSlice &slice) { ++visits[slice.index]; });
            ASSERT_EQ(std::vector<int>(slices, 1), visits) << "loop " << loop;
        }
    }
}

TEST(ParallelFor, LoopsStartedFromASliceOrFromAnotherThreadStillRunEverySlice) {
    const test::TThreadCount threads(4);
    // Adds up 0 to size - 1 in four slices, each with a partial sum of its own. A slice that is
    // lost or run twice changes the total: 499500 for size 1000, 4950 for size 100.
    const auto sum = [](std::size_t size) {
        std::vector<std::size_t> parts(4, 0);
        RunSlices(size, 4, [&](const TSlice &slice) {
            for (std::size_t i = slice.begin; i < slice.end; ++i)
                parts[slice.index] += i;
        });
        return parts[0] + parts[1] + parts[2] + parts[3];
    };
    std::vector<std::size_t> nested(4, 0);
    // Each outer slice starts a loop of its own while the outer one is still running, so the inner
    // loops must finish even if no helper is free.
    ParallelFor(4, 1, [&](const TSlice &slice) { nested[slice.index] = sum(1000); });
    EXPECT_EQ(nested, std::vector<std::size_t>(4, 499500));

    std::vector<std::size_t> apart(3, 0);
    std::vector<std::thread> others;
    // The index t is captured by value because it changes while the threads run. The rest is
    // captured by reference and outlives them through the joins below.
    for (std::size_t t = 0; t < apart.size(); ++t)
        others.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k)
                apart[t] += sum(100);
        });
    for (std::thread &t : others)
        t.join();
    EXPECT_EQ(apart, std::vector<std::size_t>(3, 200 * 4950));
}

TEST(ParallelFor, ThreadsVariableIsReadAndCappedAtFourPerProcessor) {
    constexpr TThreadsVariable kRejected{0, false, true}; // set, but no positive whole number
    struct TCase {
        const char *text;
        int processors;
        TThreadsVariable expected;
    };
    // Unset text gives the default value, unlike empty text, which is rejected. Signs and leading
    // spaces are rejected too, though strtol would take them. On 4 processors the cap is 16, so
    // "16" passes unchanged and "17" becomes 16 with the second field set. A number too long for
    // 64 bits counts as too large, not as malformed: on 2 processors it gives 8. With 0
    // processors, "2" is still taken as 2.
    const TCase cases[] = {
        {nullptr, 4, {}},
        {"", 4, kRejected},
        {"0", 4, kRejected},
        {"-3", 4, kRejected},
        {"3x", 4, kRejected},
        {" 3", 4, kRejected},
        {"+3", 4, kRejected},
        {"1e9", 4, kRejected},
        {"abc", 4, kRejected},
        {"-1", 4, kRejected},
        {"3", 4, {3, false}},
        {"16", 4, {16, false}},
        {"17", 4, {16, true}},
        {"5000", 15, {60, true}},
        {"99999999", 15, {60, true}},
        {"99999999999999999999", 2, {8, true}},
        {"9", 1, {4, true}},
        {"2", 0, {2, false}},
    };
    for (const TCase &c : cases) {
        // The text may be null, which std::string must not be built from.
        SCOPED_TRACE(std::string(c.text ? c.text : "(unset)") + " on " + std::to_string(c.processors));
        EXPECT_EQ(ReadThreadsVariable(c.text, c.processors), c.expected);
    }
}

// What the user is told of the variable: nothing when it is taken as it is,
// else one sentence that quotes it shortened, its unprintable bytes escaped.
TEST(ParallelFor, ThreadsVariableNoticeSaysWhatWasDoneWithIt) {
    const std::string notNumber =
        " : ce n'est pas un nombre de fils ; le nombre de processeurs est utilis\xC3\xA9";
    struct TCase {
        const char *text;
        std::string expected;
    };
    // The newline and the lone byte E9 come out as \x0A and \xE9. The 25-character text keeps its
    // first 24 characters, followed by an ellipsis in UTF-8. The last literal is split after \xA9
    // because the "c" that follows is a hexadecimal digit and would be read as part of the escape.
    const TCase cases[] = {
        {nullptr, ""},
        {"3", ""},
        {"abc", "VIMOREL_THREADS=abc" + notNumber},
        {"", "VIMOREL_THREADS=" + notNumber},
        {"-1", "VIMOREL_THREADS=-1" + notNumber},
        {"1e9", "VIMOREL_THREADS=1e9" + notNumber},
        {"4\n\xE9", "VIMOREL_THREADS=4\\x0A\\xE9" + notNumber},
        {"123456789012345678901234x", "VIMOREL_THREADS=123456789012345678901234\xE2\x80\xA6" + notNumber},
        {"5000", "VIMOREL_THREADS demande plus de 4 fils d'ex\xC3\xA9"
                 "cution par processeur : 16 sont utilis\xC3\xA9s"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(ThreadsVariableNotice(c.text, ReadThreadsVariable(c.text, 4)), c.expected);
    }
}

TEST(ParallelFor, SleepPointWakesASleeperOnceItsValueChanged) {
    parallel::TSleepPoint point;
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> value{0};
        std::thread sleeper([&] { point.SleepUntil([&] { return value.load() == 1; }); });
        if (round % 2)
            std::this_thread::yield(); // now and then the sleeper asleep first
        // The value has to change before the wake-up. The other way round, the sleeper could wake,
        // still read 0 and go back to sleep with no further call to wake it.
        value.store(1);
        point.WakeAll();
        sleeper.join(); // hangs if a wake-up was missed
    }
}

#if defined(__linux__)
TEST(ParallelFor, UsableProcessorsFollowTheAffinity) {
    // A thread of its own takes the narrowed affinity with it when it ends, so later tests keep
    // the full set of processors.
    std::thread([] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        EXPECT_EQ(parallel::UsableProcessors(),
                  std::min<int>(CPU_COUNT(&allowed), std::thread::hardware_concurrency()));
        // Looks for a processor this thread may already use, since number 0 need not be among
        // them.
        int first = 0;
        while (!CPU_ISSET(first, &allowed))
            ++first;
        CPU_ZERO(&allowed);
        CPU_SET(first, &allowed);
        ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0); // this thread only
        EXPECT_EQ(parallel::UsableProcessors(), 1);
    }).join();
}

// The sanitizers' own allocators need address space of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIMOREL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// The call to __has_feature stands in an #if of its own: a preprocessor without that operator
// could not parse it, even after a defined() test joined by &&.
#define VIMOREL_TEST_SANITIZED 1
#endif
#endif

// How many threads this process runs.
std::size_t ThreadsOfThisProcess() {
    std::size_t threads = 0;
    // Linux shows one entry per live thread in this directory, the calling thread included.
    for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

// In a child process that may have no address space left for a thread's
// stack: loops that want more helpers than can be had still run each slice
// once, and a slice's failure to allocate reaches the caller.
TEST(ParallelFor, WithoutThreadsOrMemoryLoopsEndAndTheFailureReachesTheCaller) {
#ifdef VIMOREL_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's allocator needs the address space this test takes away";
#else
    // A condition variable some thread sleeps on is left unusable in a
    // forked child: only a process that has started no helper yet forks.
    if (ThreadsOfThisProcess() > 1)
        GTEST_SKIP() << "helper threads already run in this process (CTest runs each test alone)";
    // The child's exit codes. Expectations that fail in the child would not reach the parent's
    // test result, so the exit status carries the outcome.
    enum : int { kPassed = 0, kWrongVisits = 1, kNoBadAlloc = 2, kNoLimit = 3 };
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        alarm(60); // a loop waiting for a helper that is not there would hang here
        const auto everySliceOnce = [](int threads) {
            SetThreadCount(threads);
            for (int loop = 0; loop < 50; ++loop) {
                std::vector<std::atomic<int>> visits(64);
                RunSlices(64, 64, [&](const TSlice &slice) { ++visits[slice.index]; });
                for (const std::atomic<int> &v : visits)
                    if (v != 1)
                        return false;
            }
            return true;
        };
        // Runs before the limit is set, so that the helpers for four threads can still get their
        // stacks.
        if (!everySliceOnce(4))
            ::_exit(kWrongVisits);
        long pages = 0;
        if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // The first number in statm is the total program size in pages. With 10000 pages of 4096
        // bytes, the limit becomes 40960000 + 1048576 = 42008576 bytes: what is mapped stays
        // usable, but a usual thread stack of several megabytes no longer fits.
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{now + (1u << 20), now + (1u << 20)};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(kNoLimit);
        // 3 helpers, and at most a few more (no stack can be mapped).
        if (!everySliceOnce(64))
            ::_exit(kWrongVisits);
        try {
            // Slice 5 asks for 2^40 bytes, far beyond the limit, so its allocation throws. The
            // child leaves through _exit in every outcome, which skips the exit handlers and
            // static destructors copied from the parent.
            RunSlices(8, 8, [](const TSlice &slice) {
                if (slice.index == 5)
                    std::vector<char> huge(std::size_t{1} << 40);
            });
            ::_exit(kNoBadAlloc);
        } catch (const std::bad_alloc &) {
        }
        ::_exit(kPassed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child stopped by its alarm ends by signal and is reported here, before the exit code is
    // read.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
    // A system that refuses the limit says nothing about the loops, so the test is skipped rather
    // than failed.
    if (WEXITSTATUS(status) == kNoLimit)
        GTEST_SKIP() << "no limit could be set";
    EXPECT_NE(WEXITSTATUS(status), kWrongVisits) << "a slice ran twice or never";
    EXPECT_NE(WEXITSTATUS(status), kNoBadAlloc) << "the slice's failure did not reach the caller";
    EXPECT_EQ(WEXITSTATUS(status), kPassed);
#endif
}
#endif
