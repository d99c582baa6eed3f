#pragma once
// How the conversions shared by both platforms (text_codec.cpp) and the
// Windows backend (text_codec_win.cpp) read UTF-8: where a well-formed
// sequence ends. Inline, as the scans that use it run over whole files.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vimorel {

// The length of the well-formed UTF-8 sequence that begins `s` (which holds
// `left` bytes, at least one), or minus the length of its maximal ill-formed
// beginning, at least 1 (the table of well-formed sequences of the Unicode
// standard: no overlong forms, no surrogates, nothing beyond U+10FFFF).
inline int Utf8Sequence(const unsigned char *s, std::size_t left) {
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return 1;
    int trailing = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the first trailing byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (int k = 1; k <= trailing; ++k) {
        if (static_cast<std::size_t>(k) >= left || s[k] < low || s[k] > high)
            return -k;
        low = 0x80;
        high = 0xBF;
    }
    return trailing + 1;
}

// Whether the eight bytes at `s` are all ASCII.
inline bool AllAscii8(const unsigned char *s) {
    std::uint64_t word;
    std::memcpy(&word, s, 8);
    return (word & 0x8080808080808080ull) == 0;
}

// Errors: none.

} // namespace vimorel
