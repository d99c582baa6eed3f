#include "memory_reuse.h"

#include <cstdlib> // also tells whether this is glibc

#if defined(__GLIBC__)
#include "support/large_memory.h"

#include <malloc.h> // mallopt
#include <new>
#endif

// The sanitizers bring their own allocator: leave them theirs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIMOREL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VIMOREL_OWN_ALLOCATOR 1
#endif
#endif

namespace vimorel::cli {

void ReuseFreedMemory() {
#if defined(__GLIBC__)
    // Every block comes from the heap and stays there once freed. glibc takes
    // no mmap threshold above 32 MiB, so the large blocks are kept off mmap
    // altogether (it still falls back to mmap when the heap cannot grow).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

} // namespace vimorel::cli

#if defined(__GLIBC__) && !defined(VIMOREL_OWN_ALLOCATOR)
// Large blocks are asked for huge pages before their first write: a step's
// working arrays of a large file then cost a fraction of the page faults, and
// the advice stays with that part of the heap when it is reused.
void *operator new(std::size_t size) {
    constexpr std::size_t kLarge = 4u << 20;
    for (;;) {
        if (void *block = std::malloc(size == 0 ? 1 : size)) {
            if (size >= kLarge)
                vimorel::AdviseHugePages(block, size);
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}
#endif
