#pragma once
// How a fuzzer says that an invariant broke: the invariant on standard error,
// then abort, which libFuzzer reports with the input that broke it.

#include <cstdio>
#include <cstdlib>

namespace vimorel::fuzz {

[[noreturn]] inline void Fail(const char *what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void Check(bool holds, const char *what) {
    if (!holds)
        Fail(what);
}

} // namespace vimorel::fuzz
