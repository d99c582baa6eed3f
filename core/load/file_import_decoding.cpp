// The import's decoding of a file's bytes to the core's Windows-1252
// (DecodeToCp1252, file_import.h): UTF-16 LE and UTF-8 checked and converted
// in pieces. The cutting into rows and cells is in file_import.cpp.
#include "load/file_import.h"

#include "support/large_memory.h"
#include "support/parallel_for.h"
#include "support/text_codec.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace vimorel {

namespace {

// A large UTF-8 or UTF-16 text is checked and converted in pieces on several
// threads, cut where a character begins (UTF-8: never before a continuation
// byte; UTF-16: at a whole unit, never inside a surrogate pair): every
// character, malformed sequence and stray byte then lies whole in one piece,
// and each piece converts as it does inside the whole text. Below this many
// bytes a piece costs more than it saves (a thread, as for the split);
// converted, a round of pieces is at most this many bytes a thread.
constexpr std::size_t kDecodeBytesPerSlice = std::size_t{1} << 20;
constexpr std::size_t kDecodePieceBytes = std::size_t{1} << 20;

// Past three continuation bytes a fourth begins a malformed piece of its own
// (no sequence is longer than four bytes): a run of them is cut like any text.
std::size_t Utf8CharacterFrom(std::string_view text, std::size_t at) {
    for (int k = 0; k < 3 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++k)
        ++at;
    return at;
}

std::size_t Utf16CharacterFrom(std::string_view text, std::size_t at) {
    at += at % 2;
    if (at >= 2 && at < text.size()) {
        const unsigned before =
            static_cast<unsigned char>(text[at - 2]) | static_cast<unsigned char>(text[at - 1]) << 8;
        if (before >= 0xD800 && before <= 0xDBFF) // a high surrogate: its pair goes with it
            at += 2;
    }
    return std::min(at, text.size());
}

// Where `pieces` even pieces of `text` begin, each cut moved on to the next
// character start, then text.size().
template <typename CharacterFrom>
std::vector<std::size_t> CharacterCuts(std::string_view text, std::size_t pieces,
                                       CharacterFrom characterFrom) {
    std::vector<std::size_t> cuts(pieces + 1, text.size());
    cuts[0] = 0;
    for (std::size_t k = 1; k < pieces; ++k)
        cuts[k] = characterFrom(text, std::max(cuts[k - 1], SliceOf(text.size(), pieces, k).begin));
    return cuts;
}

bool IsUtf8WithMultibyteInPieces(std::string_view text) {
    const std::size_t slices = SliceCount(text.size(), kDecodeBytesPerSlice);
    if (slices == 1)
        return IsUtf8WithMultibyte(text);
    const std::vector<std::size_t> cuts = CharacterCuts(text, slices, Utf8CharacterFrom);
    std::vector<TUtf8Check> checks(slices);
    RunSlices(slices, slices, [&](const TSlice &slice) {
        const std::size_t k = slice.begin;
        checks[k] = CheckUtf8(text.substr(cuts[k], cuts[k + 1] - cuts[k]));
    });
    bool multibyte = false;
    for (const TUtf8Check &c : checks) {
        if (!c.valid)
            return false;
        multibyte |= c.multibyte;
    }
    return multibyte;
}

// A cut moves on to the next character start by at most this many bytes
// (three continuation bytes; an odd byte and a surrogate's pair).
constexpr std::size_t kCutSlack = 3;

// `convert` (Utf8BytesToCp1252, Utf16LeBytesToCp1252) in pieces of at most
// `maxBytes`, a round of them at a time: each converted on its thread, then
// copied after the ones before it, into room for `bound` bytes (what
// `convert` never exceeds for the whole text: a piece gives no more than its
// share of it). The pieces' results put end to end are the whole text's.
template <typename CharacterFrom>
TByteBuffer ConvertInPieces(std::string_view text, std::size_t bound, CharacterFrom characterFrom,
                            TByteBuffer (*convert)(std::string_view), std::size_t maxBytes) {
    const std::size_t slices = SliceCount(text.size(), kDecodeBytesPerSlice);
    if (slices == 1 && text.size() <= maxBytes)
        return convert(text);
    // Even pieces of at most maxBytes - kCutSlack bytes: each within maxBytes once its end is moved on.
    const std::size_t evenBytes = maxBytes - kCutSlack;
    const std::size_t fewestPieces = (text.size() + evenBytes - 1) / evenBytes;
    const std::size_t rounds = std::max(
        {std::size_t{1}, text.size() / (slices * kDecodePieceBytes), (fewestPieces + slices - 1) / slices});
    const std::vector<std::size_t> cuts = CharacterCuts(text, rounds * slices, characterFrom);
    TByteBuffer out{AllocateLargeBlock(bound), 0};
    std::vector<TByteBuffer> made(slices);
    std::vector<std::size_t> at(slices);
    for (std::size_t round = 0; round < rounds; ++round) {
        const std::size_t first = round * slices;
        RunSlices(slices, slices, [&](const TSlice &slice) {
            const std::size_t k = first + slice.begin;
            assert(cuts[k + 1] - cuts[k] <= maxBytes);
            made[slice.begin] = convert(text.substr(cuts[k], cuts[k + 1] - cuts[k]));
        });
        for (std::size_t i = 0; i < slices; ++i) {
            at[i] = out.size;
            out.size += made[i].size;
        }
        RunSlices(slices, slices, [&](const TSlice &slice) {
            TByteBuffer &piece = made[slice.begin];
            if (piece.size > 0)
                std::memcpy(out.data.get() + at[slice.begin], piece.data.get(), piece.size);
            piece = {};
        });
    }
    return out;
}
} // namespace

TByteBuffer DecodeToCp1252(TByteBuffer bytes, TUnicodeSpaces spaces) {
    return detail::DecodeToCp1252(std::move(bytes), spaces, {Utf8BytesToCp1252, Utf16LeBytesToCp1252});
}

TByteBuffer detail::DecodeToCp1252(TByteBuffer bytes, TUnicodeSpaces spaces,
                                   const TConversions &conversions) {
    assert(conversions.maxBytes > kCutSlack);
    const std::string_view all = bytes.View();
    const bool asSpaces = spaces == TUnicodeSpaces::AsSpaces;
    char *const begin = bytes.data.get();
    TByteBuffer decoded;
    // One byte at most from each UTF-8 byte, from each UTF-16 unit, and from
    // a trailing odd byte. The spaces are rewritten in the file's own bytes
    // (which are the caller's no longer), so that both backends convert the same.
    if (all.starts_with("\xFF\xFE")) {
        if (asSpaces)
            Utf16LeSpaceSeparatorsAsSpaces(begin + 2, all.size() - 2);
        decoded = ConvertInPieces(all.substr(2), all.size() / 2 + 1, Utf16CharacterFrom, conversions.utf16le,
                                  conversions.maxBytes);
    } else if (const bool marked = all.starts_with("\xEF\xBB\xBF");
               marked || IsUtf8WithMultibyteInPieces(all)) {
        const std::size_t from = marked ? 3 : 0;
        const std::size_t size =
            asSpaces ? Utf8SpaceSeparatorsAsSpaces(begin + from, all.size() - from) : all.size() - from;
        decoded = ConvertInPieces(std::string_view(begin + from, size), all.size() + 1, Utf8CharacterFrom,
                                  conversions.utf8, conversions.maxBytes);
    } else {
        return bytes;
    }
    // The file's bytes go back to the system at once: freed, they would stay
    // with the process, a block no later one fits in exactly.
    ReleasePages(bytes.data.get(), bytes.size);
    return decoded;
}

} // namespace vimorel
