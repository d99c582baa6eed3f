#pragma once
// Text-encoding conversions between the core's Windows-1252 bytes and Unicode.
// Backed by ICU, or on Windows by the system's code-page functions (the same
// bytes either way). Windows-1252 here is Windows' own table: the five bytes it
// leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) stand for the C1 controls of the
// same value. Converting to Windows-1252, a character it lacks becomes "?"
// (no best-fit: U+011A does not become "E"); malformed input (unpaired
// surrogates, invalid UTF-8, a trailing odd byte) becomes "?" too.

#include "support/byte_buffer.h" // the import's whole-buffer conversions

#include <array>   // the 256-entry tables
#include <cstddef> // character counts
#include <cstdint> // TUtf8OfByte
#include <string>
#include <string_view>

namespace vimorel {

// The Unicode character (all in the BMP) of each Windows-1252 byte.
const std::array<char16_t, 256> &Cp1252ToUnicodeTable();

// The UTF-8 form of one Windows-1252 byte: `size` bytes (1 to 3), padded with
// zeros to three, so that a writer may copy all three and advance by `size`.
struct TUtf8OfByte {
    std::array<char, 3> bytes{};
    std::uint8_t size = 0;
};
// The UTF-8 form of each Windows-1252 byte, made from Cp1252ToUnicodeTable.
const std::array<TUtf8OfByte, 256> &Cp1252ToUtf8Table();

std::string Cp1252ToUtf8(std::string_view text);
std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);
std::string Utf8ToCp1252(std::string_view text);

// Whole-buffer conversions for the import. ICU takes lengths under 2^31:
// the import hands them pieces well within that (file_import.h).
TByteBuffer Utf16LeBytesToCp1252(std::string_view bytes);
TByteBuffer Utf8BytesToCp1252(std::string_view bytes);

// Whether `c` is one of the Unicode space separators (general category Zs)
// that Windows-1252 lacks: U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000
// (not the space nor the no-break space, which it holds).
constexpr bool IsSpaceSeparatorBeyondCp1252(char32_t c) {
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}
// Rewrites each of those characters as a plain space, in place, before a
// conversion to Windows-1252 would make "?" of it: for a text typed into a
// spreadsheet, where a narrow or thin space stands for a space. UTF-8: each
// (a sequence of three bytes) becomes one byte; returns the new size.
// Everything else is left as it is, malformed sequences included. UTF-16 LE:
// each unit becomes U+0020, the size stays (a trailing odd byte is left).
std::size_t Utf8SpaceSeparatorsAsSpaces(char *bytes, std::size_t size);
void Utf16LeSpaceSeparatorsAsSpaces(char *bytes, std::size_t size);

// True when the bytes are entirely valid UTF-8 and hold at least one
// multi-byte sequence (pure ASCII is not reported as UTF-8).
bool IsUtf8WithMultibyte(std::string_view bytes);
// Both halves of that answer, for a text checked in pieces: whether the bytes
// are valid UTF-8, and if so whether they hold a multi-byte sequence.
struct TUtf8Check {
    bool valid = true;
    bool multibyte = false;
};
TUtf8Check CheckUtf8(std::string_view bytes);

// The characters of a UTF-8 text: its bytes but the continuation bytes (one
// column each, for the French texts of a terminal).
inline std::size_t Utf8CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Errors: none of these functions throws, apart from std::bad_alloc, and
// TUserError (errors.h) in French should the platform's conversion service
// itself be broken (an ICU that cannot open its Windows-1252 converter: a
// damaged installation; the Windows backend cannot fail so).
// Threads: every function may be called from several threads; the tables are
// made on first use.

} // namespace vimorel
