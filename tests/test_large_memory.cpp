// Faulting pages in ahead of a pass: it must change no byte the pass writes,
// never run further ahead of the pass than its lead, and leave the pass to
// its own faults when no thread can be had.
#include "support/large_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h> // setrlimit: no room for a thread's stack
#include <sys/wait.h>
#include <unistd.h>

using namespace vimorel;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A block of fresh anonymous memory, none of it resident yet.
class TFreshBlock {
public:
    explicit TFreshBlock(std::size_t bytes) : bytes_(bytes) {
        void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
    }
    ~TFreshBlock() {
        if (data_)
            ::munmap(data_, bytes_);
    }
    TFreshBlock(const TFreshBlock &) = delete;
    TFreshBlock &operator=(const TFreshBlock &) = delete;
    unsigned char *Data() const { return data_; }
    std::size_t Bytes() const { return bytes_; }

    std::size_t ResidentBytes() const {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident((bytes_ + page - 1) / page);
        if (::mincore(data_, bytes_, resident.data()) != 0)
            return 0;
        std::size_t count = 0;
        for (const unsigned char r : resident)
            count += r & 1;
        return count * page;
    }

private:
    unsigned char *data_ = nullptr;
    std::size_t bytes_;
};

// Waits until the block holds at least `bytes` resident, or a few seconds pass.
std::size_t WaitForResident(const TFreshBlock &block, std::size_t bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t now = block.ResidentBytes();
    while (now < bytes && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now = block.ResidentBytes();
    }
    return now;
}

} // namespace

TEST(PageFaultAhead, KeepsEveryByteThePassWrites) {
    TFreshBlock cells(96 * kMiB), rows(40 * kMiB);
    ASSERT_NE(cells.Data(), nullptr);
    ASSERT_NE(rows.Data(), nullptr);
    {
        TPageFaultAhead ahead({{{cells.Data(), cells.Bytes()}, {rows.Data(), rows.Bytes()}}});
        // The pass writes each block front to back, reporting now and then.
        for (const std::size_t block : {0u, 1u}) {
            const TFreshBlock &b = block == 0 ? cells : rows;
            for (std::size_t at = 0; at < b.Bytes(); at += 4096) {
                std::memset(b.Data() + at, static_cast<int>(at / 4096 % 251 + block), 4096);
                if (at % kMiB == 0)
                    ahead.Filled(block, at);
            }
        }
    }
    for (const std::size_t block : {0u, 1u}) {
        const TFreshBlock &b = block == 0 ? cells : rows;
        for (std::size_t at = 0; at < b.Bytes(); at += 4096)
            for (std::size_t i = 0; i < 4096; i += 509)
                ASSERT_EQ(b.Data()[at + i], at / 4096 % 251 + block) << "block " << block << " at " << at + i;
    }
}

TEST(PageFaultAhead, StaysWithinItsLeadOfThePassThenFaultsTheWholeBlock) {
    constexpr std::size_t kLead = TPageFaultAhead::kLead;
    TFreshBlock block(kLead * 4);
    ASSERT_NE(block.Data(), nullptr);
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: no thread faults ahead";
    // A heap block starts anywhere in a page, and a pass reports any count.
    const std::size_t offset = 100;
    const std::size_t bytes = block.Bytes() - offset;
    // A generous allowance: one step in flight and a huge page on either side.
    const std::size_t slack = 8 * kMiB;

    TPageFaultAhead ahead({{{block.Data() + offset, bytes}, {}}});
    EXPECT_GE(WaitForResident(block, kLead - slack), kLead - slack);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // it would go on if it could
    EXPECT_LE(block.ResidentBytes(), kLead + slack);

    ahead.Filled(0, kLead + 12345);
    EXPECT_GE(WaitForResident(block, 2 * kLead - slack), 2 * kLead - slack);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(block.ResidentBytes(), 2 * kLead + slack);

    ahead.Filled(0, bytes);
    EXPECT_GE(WaitForResident(block, bytes - 2 * 4096), bytes - 2 * 4096);
}

// The sanitizers' own allocators need address space of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIMOREL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VIMOREL_TEST_SANITIZED 1
#endif
#endif

// A process left no address space for a thread's stack: std::thread throws
// std::system_error there, and the helper must go without a thread instead.
TEST(PageFaultAhead, WithoutAThreadThePassGoesOnAlone) {
#ifdef VIMOREL_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's allocator needs the address space this test takes away";
#else
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: the helper asks for no thread";
    TFreshBlock block(48 * kMiB); // more than enough for a thread
    ASSERT_NE(block.Data(), nullptr);
    enum : int { kPassed = 0, kThrew = 1, kWrongBytes = 2, kThreadsStillCome = 3 };
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Only what the process has mapped now, and a little heap.
        long pages = 0;
        if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{now + kMiB, now + kMiB};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(kThreadsStillCome);
        try {
            std::thread([] {}).join();
            ::_exit(kThreadsStillCome);
        } catch (const std::system_error &) {
        }
        try {
            TPageFaultAhead ahead({{{block.Data(), block.Bytes()}, {}}});
            for (std::size_t at = 0; at < block.Bytes(); at += 4096) {
                block.Data()[at] = static_cast<unsigned char>(at / 4096 % 251);
                ahead.Filled(0, at);
            }
        } catch (...) {
            ::_exit(kThrew);
        }
        for (std::size_t at = 0; at < block.Bytes(); at += 4096)
            if (block.Data()[at] != at / 4096 % 251)
                ::_exit(kWrongBytes);
        ::_exit(kPassed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kThreadsStillCome)
        GTEST_SKIP() << "threads could still be had under the limit";
    EXPECT_NE(WEXITSTATUS(status), kThrew) << "the constructor let the failure out";
    EXPECT_EQ(WEXITSTATUS(status), kPassed);
#endif
}
