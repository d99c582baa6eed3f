/*
 * Turns a file's bytes, or bytes already in memory, into Windows-1252 text; both entry points go
 * through one helper that rewords decoding errors to name the file. A separate check, run on text
 * already decoded, looks for NUL patterns first, then for a mixture of encodings, and gives a
 * French reason or an empty string.
 */
#include "decisions/text_file.h"

#include "load/file_import.h" // DecodeToCp1252
#include "load/read_whole_file.h"
#include "support/errors.h"
#include "support/guillemets.h"
#include "support/text_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vimorel {

namespace {

TByteBuffer Decoded(TByteBuffer bytes, const std::filesystem::path &path) {
    try {
        return DecodeToCp1252(std::move(bytes), TUnicodeSpaces::AsSpaces);
    } catch (const TUserError &e) {
        throw TUserError("Impossible de lire le fichier " + FileNameInGuillemets(path) + " : " + e.what());
    }
}

} // namespace

TByteBuffer ReadTextFile(const std::filesystem::path &path) {
    // The read happens before Decoded's try block is entered, so its own errors pass through
    // without a second prefix.
    return Decoded(ReadWholeFile(path), path);
}

TByteBuffer DecodeText(std::string_view bytes, const std::filesystem::path &path) {
    TByteBuffer copy{std::make_unique_for_overwrite<char[]>(bytes.size()), bytes.size()};
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(copy.data.get(), bytes.data(), bytes.size());
    return Decoded(std::move(copy), path);
}

std::string EncodingDoubt(std::string_view text) {
    constexpr std::size_t kLookedAt = 4096;
    const std::string_view start = text.substr(0, kLookedAt);
    // UTF-16 of mostly Latin text: every other byte is NUL, the second of each
    // unit in little-endian, the first in big-endian.
    std::size_t evenNuls = 0, oddNuls = 0;
    for (std::size_t i = 0; i < start.size(); ++i)
        (i % 2 == 0 ? evenNuls : oddNuls) += start[i] == '\0';
    const std::size_t units = start.size() / 2;
    // Three quarters of the units must have a NUL on one side and under a quarter on the other:
    // "a;b" and LF in little-endian gives 4 units, oddNuls 4, evenNuls 0, so the next test
    // matches.
    if (start.starts_with("\xFE\xFF") || (units >= 2 && evenNuls * 4 >= units * 3 && oddNuls * 4 < units))
        return "il semble en UTF-16 big-endian, que l'outil ne lit pas : enregistrez-le en UTF-8";
    if (units >= 2 && oddNuls * 4 >= units * 3 && evenNuls * 4 < units)
        return "il semble en UTF-16 sans marque d'ordre des octets, que l'outil ne lit pas : "
               "enregistrez-le en UTF-8";
    // Valid UTF-8 sequences beside bytes that are not: the text was read as
    // Windows-1252, its UTF-8 letters as two or three characters each.
    bool sequence = false, stray = false;
    // Unsigned, since a signed char above 0x7F would be negative and pass for ASCII below.
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t i = 0; i < text.size() && !(sequence && stray);) {
        const unsigned char b = s[i];
        const std::size_t length = b < 0x80             ? 1
                                   : (b & 0xE0) == 0xC0 ? 2
                                   : (b & 0xF0) == 0xE0 ? 3
                                   : (b & 0xF8) == 0xF0 ? 4
                                                        : 0;
        if (length == 1) {
            ++i;
            continue;
        }
        if (length == 0 || i + length > text.size() ||
            !std::all_of(s + i + 1, s + i + length, [](unsigned char c) { return (c & 0xC0) == 0x80; })) {
            stray = true;
            // One byte only, so that a valid sequence right after it is still seen: E9 C3 A9 gives
            // a stray, then a sequence.
            ++i;
            continue;
        }
        sequence = true;
        i += length;
    }
    if (sequence && stray)
        return "il semble mêler UTF-8 et Windows-1252 (des lettres accentuées en UTF-8 et des octets "
               "qui n'en sont pas) : enregistrez-le en UTF-8 d'un bout à l'autre";
    return {};
}

} // namespace vimorel
