// The conversions that are the same on every platform: those from
// Windows-1252, through a table per byte filled from the backend's
// Cp1252ToUnicodeTable, and the UTF-8 checks both backends need.
#include "support/text_codec.h"
#include "support/text_codec_backend.h"

#include <array>
#include <cstdint>

namespace vimorel {

namespace {

// The UTF-8 form of one BMP character.
TUtf8OfByte EncodeUtf8(char16_t c) {
    const unsigned u = c;
    TUtf8OfByte out;
    if (u < 0x80) {
        out.bytes = {static_cast<char>(u)};
        out.size = 1;
    } else if (u < 0x800) {
        out.bytes = {static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F))};
        out.size = 2;
    } else {
        out.bytes = {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (u & 0x3F))};
        out.size = 3;
    }
    return out;
}

} // namespace

const std::array<TUtf8OfByte, 256> &Cp1252ToUtf8Table() {
    static const std::array<TUtf8OfByte, 256> table = [] {
        std::array<TUtf8OfByte, 256> t;
        const auto &unicode = Cp1252ToUnicodeTable();
        for (std::size_t b = 0; b < t.size(); ++b)
            t[b] = EncodeUtf8(unicode[b]);
        return t;
    }();
    return table;
}

std::string Cp1252ToUtf8(std::string_view text) {
    const auto &t = Cp1252ToUtf8Table();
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
        const TUtf8OfByte &utf8 = t[static_cast<unsigned char>(text[ascii])];
        out.append(utf8.bytes.data(), utf8.size);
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

std::string Utf8ToCp1252(std::string_view text) {
    TByteBuffer b = Utf8BytesToCp1252(text);
    return std::string(b.View());
}

TUtf8Check CheckUtf8(std::string_view bytes) {
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    TUtf8Check check;
    std::size_t i = 0;
    while (i < n) {
        // Most of an export is ASCII: eight bytes at a time.
        if (i + 8 <= n && AllAscii8(s + i)) {
            i += 8;
            continue;
        }
        const int length = Utf8Sequence(s + i, n - i);
        if (length < 0)
            return {false, false};
        check.multibyte |= length > 1;
        i += static_cast<std::size_t>(length);
    }
    return check;
}

std::size_t Utf8SpaceSeparatorsAsSpaces(char *bytes, std::size_t size) {
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    std::size_t out = 0;
    for (std::size_t i = 0; i < size;) {
        // Every one of them is three bytes, led by E1 to E3, whose trailing
        // bytes may be any continuation bytes: the sequence is then whole and
        // well formed, and no other one can hold it.
        if (s[i] >= 0xE1 && s[i] <= 0xE3 && size - i >= 3 && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80 &&
            IsSpaceSeparatorBeyondCp1252(char32_t{s[i] & 0x0Fu} << 12 | char32_t{s[i + 1] & 0x3Fu} << 6 |
                                         char32_t{s[i + 2] & 0x3Fu})) {
            bytes[out++] = ' ';
            i += 3;
            continue;
        }
        bytes[out++] = bytes[i++];
    }
    return out;
}

void Utf16LeSpaceSeparatorsAsSpaces(char *bytes, std::size_t size) {
    auto *s = reinterpret_cast<unsigned char *>(bytes);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        if (IsSpaceSeparatorBeyondCp1252(char32_t{s[i]} | char32_t{s[i + 1]} << 8)) {
            s[i] = ' ';
            s[i + 1] = 0;
        }
}

bool IsUtf8WithMultibyte(std::string_view bytes) {
    const TUtf8Check check = CheckUtf8(bytes);
    return check.valid && check.multibyte;
}

} // namespace vimorel
