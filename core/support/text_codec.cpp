// The conversions from Windows-1252, the same on every platform: a table per
// byte, filled by the platform's backend.
#include "support/text_codec.h"
#include "support/text_codec_backend.h"

#include <array>
#include <cstdint>

namespace vimorel {

namespace {

struct TUtf8Table {
    std::array<char, 4> bytes[256];
    std::uint8_t length[256];
};

const TUtf8Table &Cp1252ToUtf8Table() {
    static const TUtf8Table table = [] {
        TUtf8Table t{};
        const auto &unicode = Cp1252ToUnicodeTable();
        for (std::size_t b = 0; b < 256; ++b)
            t.length[b] = static_cast<std::uint8_t>(EncodeUtf8(unicode[b], t.bytes[b].data()));
        return t;
    }();
    return table;
}

} // namespace

std::string Cp1252ToUtf8(std::string_view text) {
    const TUtf8Table &t = Cp1252ToUtf8Table();
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // Runs of ASCII, most of any text here, are copied whole.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t ascii = i;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80)
            ++ascii;
        out.append(text.data() + i, ascii - i);
        if (ascii == text.size())
            break;
        const auto b = static_cast<unsigned char>(text[ascii]);
        out.append(t.bytes[b].data(), t.length[b]);
        i = ascii + 1;
    }
    return out;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
    const auto &t = Cp1252ToUnicodeTable();
    std::u16string out(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = t[static_cast<unsigned char>(text[i])];
    return out;
}

} // namespace vimorel
