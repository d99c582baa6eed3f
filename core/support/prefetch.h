#pragma once
// A hint to start fetching memory a loop will read soon, so that many cache
// misses are in flight at once instead of one after another. The one place
// that names the compiler's builtin.

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h> // _mm_prefetch
#endif

namespace vimorel {

// Starts fetching the cache line that holds `address` into every cache level,
// for reading. Changes nothing the program can observe but its speed; a
// compiler without such a hint makes it a no-op.
inline void Prefetch(const void *address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char *>(address), _MM_HINT_T0);
#else
    (void)address;
#endif
}

// Errors: none; the hint never faults, whatever the address.

} // namespace vimorel
