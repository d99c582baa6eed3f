#pragma once
// The standard library's hash of a text, std::hash<std::string_view>, made
// inline: the wider search hashes several short texts a row, and the call,
// with its byte-at-a-time tail, costs more there than the hashing itself.
// Where the library is GNU's on a 64-bit size_t, this is its own algorithm
// (MurmurHash2's 64-bit mix, the tail read in one or two loads) and gives
// the same value for every text, so that the keys made from it do not
// change; elsewhere it is std::hash itself.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace vimorel {

#if defined(__GLIBCXX__) && SIZE_MAX == UINT64_MAX
inline constexpr bool kTextHashInline = true;

namespace text_hash_detail {
inline std::uint64_t Load64(const char *p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint64_t Load32(const char *p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint64_t ShiftMix(std::uint64_t v) {
    return v ^ (v >> 47);
}
// The last n (1 to 7) bytes as one little-endian number, as the library's
// byte loop reads them: two loads that may overlap, their common bytes equal.
inline std::uint64_t LoadTail(const char *p, std::size_t n) {
    if (n >= 4)
        return Load32(p) | Load32(p + n - 4) << (8 * (n - 4));
    const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    return byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
}
} // namespace text_hash_detail

inline std::size_t TextHash(std::string_view text) {
    using namespace text_hash_detail;
    constexpr std::uint64_t kMul = (std::uint64_t{0xc6a4a793u} << 32) + 0x5bd1e995u;
    constexpr std::uint64_t kSeed = 0xc70f6907u;
    const char *p = text.data();
    const std::size_t len = text.size();
    const char *const end = p + (len & ~std::size_t{7});
    std::uint64_t hash = kSeed ^ (len * kMul);
    for (; p != end; p += 8) {
        hash ^= ShiftMix(Load64(p) * kMul) * kMul;
        hash *= kMul;
    }
    if ((len & 7) != 0) {
        hash ^= LoadTail(end, len & 7);
        hash *= kMul;
    }
    hash = ShiftMix(hash) * kMul;
    return ShiftMix(hash);
}
#else
inline constexpr bool kTextHashInline = false;

inline std::size_t TextHash(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}
#endif

// Errors: none. Threads: a pure function.

} // namespace vimorel
