#pragma once
// What each backend of the text conversions (text_codec_icu.cpp,
// text_codec_win.cpp) gives the code they share (text_codec.cpp).

#include <cstddef>

namespace vimorel {

// Writes the UTF-8 form of one BMP character (1 to 3 bytes) to `out`, which
// has room for 4, and returns its length.
std::size_t EncodeUtf8(char16_t c, char *out);

} // namespace vimorel
