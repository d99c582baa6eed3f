// Blocks made ahead: the same blocks in the same order whether a thread makes
// them or the pass does, the maker's failure handed to the pass, and no hang
// when the pass ends early (the search fails, or is over) while the maker
// waits for room. Each case runs both ways where both can be had.
#include "support/made_ahead.h"

#include <gtest/gtest.h>

#include <algorithm> // std::min
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vimorel;

namespace {

using TBlock = std::vector<std::size_t>;
using TAhead = TMadeAhead<TBlock>;

// The ways a pass can have its blocks made; "on a thread" only where a second
// processor makes one worth it (the one-processor case is the other way).
struct TWay {
    const char *name;
    bool ahead;
};
std::vector<TWay> Ways() {
    std::vector<TWay> ways{{"as taken", false}};
    if (std::thread::hardware_concurrency() > 1)
        ways.push_back({"on a thread", true});
    return ways;
}

// Block b holds b + 1 values, each 1000 b + i: a block made for the wrong
// number, or overwritten while the pass holds it, shows.
bool MakeNumbered(std::size_t b, TBlock &block, std::size_t count) {
    if (b >= count)
        return false;
    block.clear();
    for (std::size_t i = 0; i <= b % 50; ++i)
        block.push_back(1000 * b + i);
    return true;
}
bool IsBlock(const TBlock &block, std::size_t b) {
    if (block.size() != b % 50 + 1)
        return false;
    for (std::size_t i = 0; i < block.size(); ++i)
        if (block[i] != 1000 * b + i)
            return false;
    return true;
}

} // namespace

TEST(MadeAhead, EveryBlockInOrder) {
    for (const TWay &way : Ways()) {
        SCOPED_TRACE(way.name);
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, TAhead::kRing, std::size_t{1000}}) {
            SCOPED_TRACE(count);
            std::vector<std::size_t> asked; // by the maker alone
            TAhead blocks(way.ahead, [&asked, count](std::size_t b, TBlock &block) {
                asked.push_back(b);
                return MakeNumbered(b, block, count);
            });
            EXPECT_EQ(blocks.OnThread(), way.ahead);
            for (std::size_t b = 0; b < count; ++b) {
                const TBlock &block = blocks.Take(b);
                ASSERT_TRUE(IsBlock(block, b)) << "block " << b;
                blocks.Done(b);
            }
            // Past the last block: an error, not a block of another pass.
            EXPECT_THROW(blocks.Take(count), std::logic_error);
            // The maker was asked for each block once, in order, then for one
            // more (its "no more"), and never again after.
            std::vector<std::size_t> expected(count + 1);
            for (std::size_t b = 0; b <= count; ++b)
                expected[b] = b;
            EXPECT_EQ(asked, expected);
        }
    }
}

// A block the pass holds stays as it was while the maker runs ahead, which it
// does only as far as its ring: never over a block not yet done with.
TEST(MadeAhead, TheMakerStaysWithinItsRingOfThePass) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: no thread makes blocks ahead";
    std::atomic<std::size_t> asked{0};
    TAhead blocks(true, [&asked](std::size_t b, TBlock &block) {
        asked.store(b + 1);
        return MakeNumbered(b, block, 100);
    });
    for (std::size_t b = 0; b < 100; ++b) {
        const TBlock &block = blocks.Take(b);
        if (b % 10 == 0) // give the maker time to overrun, if it would
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_LE(asked.load(), std::min<std::size_t>(b + TAhead::kRing, 101))
            << "while the pass holds " << b;
        ASSERT_TRUE(IsBlock(block, b)) << "block " << b;
        blocks.Done(b);
    }
}

// What the maker throws reaches the pass at the first block it did not make,
// after the blocks it made; either way, as thrown.
TEST(MadeAhead, TheMakersFailureReachesThePass) {
    for (const TWay &way : Ways()) {
        SCOPED_TRACE(way.name);
        TAhead blocks(way.ahead, [](std::size_t b, TBlock &block) {
            if (b == 6)
                throw std::runtime_error("block 6 failed");
            return MakeNumbered(b, block, 100);
        });
        for (std::size_t b = 0; b < 6; ++b) {
            ASSERT_TRUE(IsBlock(blocks.Take(b), b)) << "block " << b;
            blocks.Done(b);
        }
        try {
            blocks.Take(6);
            ADD_FAILURE() << "block 6 was taken";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), "block 6 failed");
        }
    }
    // Out of memory, the failure the search can meet, keeps its type.
    for (const TWay &way : Ways()) {
        SCOPED_TRACE(way.name);
        TAhead blocks(way.ahead, [](std::size_t, TBlock &) -> bool { throw std::bad_alloc(); });
        EXPECT_THROW(blocks.Take(0), std::bad_alloc);
    }
}

// The pass can end at any point: before taking anything, holding a block
// while the maker waits for room, after the maker ended, while the maker is
// in the middle of a block. Destruction must return each time (a lost
// wake-up here hung the search under Wine).
TEST(MadeAhead, EndsWhereverThePassStops) {
    for (const TWay &way : Ways()) {
        SCOPED_TRACE(way.name);
        for (int repeat = 0; repeat < 200; ++repeat) {
            {
                TAhead untouched(way.ahead,
                                 [](std::size_t b, TBlock &block) { return MakeNumbered(b, block, 1000); });
            }
            {
                TAhead waiting(way.ahead,
                               [](std::size_t b, TBlock &block) { return MakeNumbered(b, block, 1000); });
                ASSERT_TRUE(IsBlock(waiting.Take(0), 0));
                if (repeat % 2 == 0)
                    waiting.Done(0);
                if (repeat % 20 == 0) // the maker surely waits for room now
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            {
                TAhead ended(way.ahead,
                             [](std::size_t b, TBlock &block) { return MakeNumbered(b, block, 2); });
                ASSERT_TRUE(IsBlock(ended.Take(0), 0));
                ended.Done(0);
                ASSERT_TRUE(IsBlock(ended.Take(1), 1));
                if (repeat % 20 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        std::atomic<bool> inMaker{false};
        {
            TAhead slow(way.ahead, [&inMaker](std::size_t b, TBlock &block) {
                inMaker.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return MakeNumbered(b, block, 1000);
            });
            if (way.ahead)
                while (!inMaker.load())
                    std::this_thread::yield();
        }
    }
}
