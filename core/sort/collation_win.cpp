// Windows backend of the collation: the system's own word sort for the user's
// locale, CompareStringA with NORM_IGNORECASE, which is the order by
// definition. The "A" functions read the bytes in the locale's ANSI code page,
// which is Windows-1252 for a French user.
#include "sort/collation.h"

#include "support/windows_api.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vimorel {

namespace {

constexpr DWORD kFlags = NORM_IGNORECASE;

int CheckedLength(std::size_t size) {
    if (size > INT_MAX)
        throw std::length_error("CollateTexts: text too long");
    return static_cast<int>(size);
}

[[noreturn]] void FailSetUp(const char *what) {
    throw std::runtime_error(std::string("Windows collation failed: ") + what + " (error " +
                             std::to_string(GetLastError()) + ")");
}

// The system's sort key of `text` (LCMAP_SORTKEY), without its final 0 byte:
// the bytes [0, returned size) of `key`. Comparing two such keys byte by byte
// is documented to give CompareString's order, and a key holds no other 0 byte.
std::size_t WholeSortKey(std::string_view text, std::vector<std::uint8_t> &key) {
    // The function refuses an empty source; an empty C string is the same text.
    const char *source = text.empty() ? "" : text.data();
    const int length = text.empty() ? -1 : CheckedLength(text.size());
    const auto map = [&](char *to, int size) {
        return LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kFlags, source, length, to, size);
    };
    if (key.size() < 64 + 4 * text.size())
        key.resize(64 + 4 * text.size());
    int size = map(reinterpret_cast<char *>(key.data()), CheckedLength(key.size()));
    if (size == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        key.resize(static_cast<std::size_t>(map(nullptr, 0)));
        size = map(reinterpret_cast<char *>(key.data()), CheckedLength(key.size()));
    }
    if (size <= 0)
        FailSetUp("LCMapStringA");
    return static_cast<std::size_t>(size - 1);
}

// A key begins with the characters' first weights, in text order, up to its
// first 1 byte: a text's first weights begin with those of its beginning, but
// for a contraction cut in two (a locale's "cs", "ch"), which changes the
// last few. So key bytes that lie this far before the first 1 byte of the key
// of a beginning of the text are the whole text's.
constexpr std::size_t kCutMargin = 16;

// The key of the beginning of `text` whose bytes [0, need) are the whole
// text's, or of the whole text: the system makes the key of a long text
// slower, and Wine's takes the process heap's lock for one of more than 128
// characters (a row's entry is longer), so that threads making keys side by
// side waited on each other, more the more there were. Returns the key's size
// and whether it is the whole text's.
std::pair<std::size_t, bool> KeyBeginning(const std::string &text, std::size_t need,
                                          std::vector<std::uint8_t> &key) {
    for (std::size_t length = need / 2 + kCutMargin; length < text.size(); length *= 2) {
        const std::size_t size = WholeSortKey(std::string_view(text).substr(0, length), key);
        const std::size_t firstWeightsEnd = static_cast<std::size_t>(
            std::find(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(size), 1) - key.begin());
        if (firstWeightsEnd >= need + kCutMargin)
            return {size, false};
    }
    return {WholeSortKey(text, key), true};
}

} // namespace

int CollateTexts(std::string_view a, std::string_view b) {
    const int result = CompareStringA(LOCALE_USER_DEFAULT, kFlags, a.data(), CheckedLength(a.size()),
                                      b.data(), CheckedLength(b.size()));
    if (result == 0)
        FailSetUp("CompareStringA");
    return result - CSTR_EQUAL;
}

bool SortKeyPart(std::span<const std::string_view> pieces, std::size_t offset, std::span<std::uint8_t> out) {
    // The system makes keys of whole texts only.
    thread_local std::string text;
    thread_local std::vector<std::uint8_t> key;
    text.clear();
    for (const std::string_view piece : pieces)
        text += piece;
    const auto [keySize, whole] = KeyBeginning(text, offset + out.size(), key);
    if (!whole) { // the whole key goes on past the part
        std::copy_n(key.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return false;
    }
    const std::size_t from = std::min(offset, keySize);
    const std::size_t size = std::min(out.size(), keySize - from);
    std::copy_n(key.begin() + static_cast<std::ptrdiff_t>(from), size, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(), std::uint8_t{0});
    return offset + out.size() > keySize;
}

} // namespace vimorel
