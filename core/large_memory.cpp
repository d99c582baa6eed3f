/*
 * Rounds a caller's byte range to whole pages and passes it to madvise, on Linux only; elsewhere
 * the blocks are plain heap memory.
 */
#include "large_memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h> // sysconf
#endif

namespace vimorel {

void AdviseHugePages(const void *data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    // From 4 MiB on, at least one whole aligned 2 MiB page fits, wherever the block starts.
    if (bytes < 2 * kHuge)
        return;
    // Start rounds up, end down: 5 MiB at address 3 MiB gives 4 to 8 MiB.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // advice only: errors don't matter
#else
    (void)data;
    (void)bytes;
#endif
}

void ReleasePages(void *data, std::size_t bytes) {
#if defined(__linux__)
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    // Rounding inward is vital here: MADV_DONTNEED discards contents, and an edge page may also
    // hold live elements.
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED); // errors only keep the memory
#else
    (void)data;
    (void)bytes;
#endif
}

std::unique_ptr<char[]> AllocateLargeBlock(std::size_t size) {
    // Left unwritten, so the advice comes before the first touch; zeroing would fault the pages in
    // first.
    auto block = std::make_unique_for_overwrite<char[]>(size);
    AdviseHugePages(block.get(), size);
    return block;
}

} // namespace vimorel
