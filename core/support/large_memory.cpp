#include "support/large_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error> // no thread to be had

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h> // sysconf
#endif

namespace vimorel {

#if defined(__linux__)
namespace {

// The pages of `size` bytes wholly inside [data, data + bytes): madvise
// takes whole pages, and one partly outside belongs to somebody else too.
struct TWholePages {
    std::uintptr_t begin, end; // end >= begin
};
TWholePages WholePages(const void *data, std::size_t bytes, std::uintptr_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (at + size - 1) & ~(size - 1);
    return {begin, std::max(begin, (at + bytes) & ~(size - 1))};
}

std::uintptr_t PageSize() {
    return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace
#endif

void AdviseHugePages(const void *data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < 2 * kHuge)
        return;
    const TWholePages pages = WholePages(data, bytes, kHuge);
    if (pages.end > pages.begin) // advice only: errors don't matter
        ::madvise(reinterpret_cast<void *>(pages.begin), pages.end - pages.begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void ReleasePages(void *data, std::size_t bytes) {
#if defined(__linux__)
    const TWholePages pages = WholePages(data, bytes, PageSize());
    if (pages.end > pages.begin) // errors only keep the memory
        ::madvise(reinterpret_cast<void *>(pages.begin), pages.end - pages.begin, MADV_DONTNEED);
#else
    (void)data;
    (void)bytes;
#endif
}

std::unique_ptr<char[]> AllocateLargeBlock(std::size_t size) {
    auto block = std::make_unique_for_overwrite<char[]>(size);
    AdviseHugePages(block.get(), size);
    return block;
}

namespace {

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
constexpr bool kCanFaultAhead = true;
#else
constexpr bool kCanFaultAhead = false;
#endif
// Below this, a pass is over before a thread would have started.
constexpr std::size_t kMinFaultAheadBytes = std::size_t{32} << 20;
// One call at a time faults in this much: it holds the process's memory map
// for reading meanwhile, and a step that grows the heap waits for it.
constexpr std::size_t kFaultStep = std::size_t{2} << 20;

} // namespace

TPageFaultAhead::TPageFaultAhead(const std::array<TBlock, kBlocks> &blocks) : blocks_(blocks) {
    std::size_t total = 0;
    for (const TBlock &b : blocks_)
        total += b.bytes;
    if (!kCanFaultAhead || total < kMinFaultAheadBytes || std::thread::hardware_concurrency() < 2)
        return;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        // No thread to be had: the pass faults its own pages in, as it would without this help.
    }
}

void TPageFaultAhead::Stop() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

void TPageFaultAhead::Run() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const std::uintptr_t page = PageSize();
    // Each block's whole pages, and how far they are faulted in.
    std::array<std::uintptr_t, kBlocks> end{}, done{};
    for (std::size_t i = 0; i < kBlocks; ++i) {
        const TWholePages pages = WholePages(blocks_[i].data, blocks_[i].bytes, page);
        done[i] = pages.begin;
        end[i] = pages.end;
    }
    while (!stop_.load(std::memory_order_relaxed)) {
        bool faulted = false, left = false;
        for (std::size_t i = 0; i < kBlocks; ++i) {
            const auto data = reinterpret_cast<std::uintptr_t>(blocks_[i].data);
            const std::uintptr_t ahead = data + filled_[i].load(std::memory_order_relaxed) + kLead;
            const std::uintptr_t wanted = std::min(end[i], ahead & ~(page - 1)); // madvise takes whole pages
            left = left || done[i] < end[i];
            if (done[i] >= wanted)
                continue;
            const std::uintptr_t step = std::min(kFaultStep, wanted - done[i]);
            // An error (an older kernel, no memory) only leaves the block's pages to the pass.
            if (::madvise(reinterpret_cast<void *>(done[i]), step, MADV_POPULATE_WRITE) != 0) {
                done[i] = end[i];
                continue;
            }
            done[i] += step;
            faulted = true;
        }
        if (!left)
            return;
        if (!faulted)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
#endif
}

} // namespace vimorel
