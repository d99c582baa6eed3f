#include "memory_reuse.h"

#if defined(__GLIBC__)
#include <malloc.h> // mallopt
#endif

namespace vimorel::cli {

void ReuseFreedMemory() {
#if defined(__GLIBC__)
    // Blocks up to 1 GiB come from the heap and stay there once freed; the
    // loaded file and its cell store, larger and kept to the end, do not.
    constexpr int kLimit = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, kLimit);
    mallopt(M_TRIM_THRESHOLD, kLimit);
#endif
}

} // namespace vimorel::cli
