// operator new and delete from a heap per thread (Windows; thread_heaps.h):
// this program has thread_heaps_win.cpp among its sources.
#include "support/thread_heaps.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Pattern(std::size_t n, std::size_t seed) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return text;
}

} // namespace

TEST(ThreadHeaps, BlocksOfEveryThreadKeepTheirBytesAndAreFreedOnAnother) {
    // Threads started and ended in turns: the later ones take the heaps of the earlier.
    std::vector<std::unique_ptr<std::string>> made;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::vector<std::unique_ptr<std::string>>> perThread(8);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < perThread.size(); ++t)
            threads.emplace_back([&perThread, t, round] {
                for (std::size_t i = 0; i < 200; ++i)
                    perThread[t].push_back(std::make_unique<std::string>(Pattern(1 + i * 37 % 3000, t + round)));
                perThread[t].erase(perThread[t].begin(), perThread[t].begin() + 100); // freed at home
            });
        for (std::thread &t : threads)
            t.join();
        for (std::size_t t = 0; t < perThread.size(); ++t)
            for (std::size_t i = 0; i < perThread[t].size(); ++i)
                ASSERT_EQ(*perThread[t][i], Pattern(1 + (i + 100) * 37 % 3000, t + round));
        // Half freed here, on another thread than theirs; half kept past their thread's end.
        for (auto &blocks : perThread)
            for (std::size_t i = 0; i < blocks.size(); i += 2)
                made.push_back(std::move(blocks[i]));
    }
    EXPECT_EQ(made.size(), 20u * 8 * 50);
    for (const auto &block : made)
        EXPECT_FALSE(block->empty());
}

TEST(ThreadHeaps, TooLargeABlockThrowsOrGivesNull) {
    volatile std::size_t huge = static_cast<std::size_t>(-1) - 8; // not known when compiling
    EXPECT_THROW((void)::operator new(huge), std::bad_alloc);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_THROW((void)::operator new[](huge / 4), std::bad_alloc);
    void *empty = ::operator new(0);
    EXPECT_NE(empty, nullptr);
    ::operator delete(empty);
    ::operator delete(static_cast<void *>(nullptr));
}

TEST(ThreadHeaps, BlocksAreAlignedForAnyType) {
    for (std::size_t size : {1u, 8u, 24u, 100u, 4096u, 1u << 20}) {
        void *block = ::operator new(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
        ::operator delete(block);
    }
}
