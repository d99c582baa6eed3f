// Windows backend of the text-encoding conversions: the system's own code-page
// tables through MultiByteToWideChar and WideCharToMultiByte. What the system
// leaves to its own habits is decided here, so that both backends give the
// same bytes: a surrogate pair is one character (WideCharToMultiByte would
// make "??" of it), and malformed UTF-8 gives one "?" per maximal ill-formed
// subsequence, the practice Unicode recommends and ICU follows (the system's
// decoder counts them its own way).
#include "support/text_codec.h"
#include "support/text_codec_backend.h"

#include "support/large_memory.h"

#include "support/windows_api.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vimorel {

namespace {

constexpr UINT kCp1252 = 1252;
// Text goes to the system in pieces of at most this many units, well within its int lengths.
constexpr std::size_t kChunk = 1 << 16;

bool IsSurrogate(char16_t u) {
    return (u & 0xF800) == 0xD800;
}
bool IsHighSurrogate(char16_t u) {
    return (u & 0xFC00) == 0xD800;
}
bool IsLowSurrogate(char16_t u) {
    return (u & 0xFC00) == 0xDC00;
}

// Converts UTF-16 without surrogates to Windows-1252 at `out`, one byte per
// unit, "?" for a character the code page lacks (no best fit).
void BmpToCp1252(const char16_t *units, std::size_t size, char *out) {
    while (size > 0) {
        const int n = static_cast<int>(std::min(size, kChunk));
        const int written = WideCharToMultiByte(kCp1252, WC_NO_BEST_FIT_CHARS,
                                                reinterpret_cast<LPCWCH>(units), n, out, n, "?", nullptr);
        if (written != n) // cannot happen with a single-byte code page; keep the length right anyway
            std::fill(out + std::max(written, 0), out + n, '?');
        units += n;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Converts UTF-16 to Windows-1252 at `out`, which has room for one byte per
// unit; returns the number of bytes written. A unit that is left at the end
// because it may begin a pair is converted only when `last` is set; otherwise
// `*pending` says so and the caller passes it again with what follows.
std::size_t Utf16ToCp1252Into(const char16_t *units, std::size_t size, char *out, bool last = true,
                              bool *pending = nullptr) {
    std::size_t written = 0;
    std::size_t i = 0;
    if (pending)
        *pending = false;
    while (i < size) {
        std::size_t end = i;
        while (end < size && !IsSurrogate(units[end]))
            ++end;
        BmpToCp1252(units + i, end - i, out + written);
        written += end - i;
        i = end;
        if (i == size)
            break;
        if (IsHighSurrogate(units[i]) && i + 1 == size && !last) {
            *pending = true;
            break;
        }
        // A pair is one character that Windows-1252 lacks; a lone surrogate is malformed.
        i += IsHighSurrogate(units[i]) && i + 1 < size && IsLowSurrogate(units[i + 1]) ? 2 : 1;
        out[written++] = '?';
    }
    return written;
}

} // namespace

const std::array<char16_t, 256> &Cp1252ToUnicodeTable() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (std::size_t b = 0; b < t.size(); ++b) {
            const char in = static_cast<char>(b);
            wchar_t out[2] = {};
            // Windows maps every byte, the five gaps to the C1 controls; keep the
            // byte's own value should a system ever lack one.
            const int n = MultiByteToWideChar(kCp1252, 0, &in, 1, out, 2);
            t[b] = n == 1 ? static_cast<char16_t>(out[0]) : static_cast<char16_t>(b);
        }
        return t;
    }();
    return table;
}

std::string Utf16ToCp1252(std::u16string_view text) {
    std::string out(text.size(), '\0');
    out.resize(Utf16ToCp1252Into(text.data(), text.size(), out.data()));
    return out;
}

TByteBuffer Utf16LeBytesToCp1252(std::string_view bytes) {
    // Copied a piece at a time into aligned units; a high surrogate that ends a
    // piece waits for the next one.
    TByteBuffer out;
    out.data = AllocateLargeBlock(bytes.size() / 2 + 1);
    std::vector<char16_t> units(kChunk + 1);
    const std::size_t total = bytes.size() / 2;
    std::size_t done = 0, held = 0;
    while (done < total) {
        const std::size_t n = std::min(kChunk, total - done);
        std::memcpy(units.data() + held, bytes.data() + 2 * done, 2 * n);
        done += n;
        const std::size_t count = held + n;
        bool pending = false;
        out.size +=
            Utf16ToCp1252Into(units.data(), count, out.data.get() + out.size, done == total, &pending);
        held = pending ? 1 : 0;
        if (pending)
            units[0] = units[count - 1];
    }
    if (bytes.size() % 2 != 0) {
        // A stray last byte is a malformed character; after a high surrogate
        // left unpaired by the end of the text it belongs to the same one.
        const bool afterLoneHigh =
            total > 0 &&
            IsHighSurrogate(static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * total - 2]) |
                                                  static_cast<unsigned char>(bytes[2 * total - 1]) << 8));
        if (!afterLoneHigh)
            out.data[out.size++] = '?';
    }
    return out;
}

TByteBuffer Utf8BytesToCp1252(std::string_view bytes) {
    // Well-formed runs go through the system's decoder, then through the code
    // page; each ill-formed subsequence in between becomes one "?".
    TByteBuffer out;
    out.data = AllocateLargeBlock(bytes.size() + 1);
    std::vector<wchar_t> wide(kChunk);
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t end = i;
        int length = 0;
        while (end < n && end - i < kChunk - 8) {
            if (end + 8 <= n && AllAscii8(s + end)) {
                end += 8;
                continue;
            }
            length = Utf8Sequence(s + end, n - end);
            if (length < 0)
                break;
            end += static_cast<std::size_t>(length);
        }
        if (end > i) {
            // Never more units than bytes.
            const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + i, static_cast<int>(end - i),
                                                  wide.data(), static_cast<int>(wide.size()));
            out.size +=
                Utf16ToCp1252Into(reinterpret_cast<const char16_t *>(wide.data()),
                                  static_cast<std::size_t>(std::max(units, 0)), out.data.get() + out.size);
            i = end;
        }
        if (length < 0) {
            out.data[out.size++] = '?';
            i += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

} // namespace vimorel
