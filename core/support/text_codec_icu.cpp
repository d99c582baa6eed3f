// ICU backend of the text-encoding conversions.
#include "support/text_codec.h"
#include "support/text_codec_backend.h"

#include "support/large_memory.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h> // the substitution callback
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace vimorel {

namespace {

struct TConverter {
    explicit TConverter(const char *name) {
        UErrorCode status = U_ZERO_ERROR;
        conv = ucnv_open(name, &status);
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU converter unavailable: ") + name);
    }
    ~TConverter() { ucnv_close(conv); }
    TConverter(const TConverter &) = delete;
    TConverter &operator=(const TConverter &) = delete;
    UConverter *conv = nullptr;
};

// ICU's own substitution drops the default-ignorable characters that the code
// page lacks (U+200B, U+FEFF ...); here they become "?" like every other one.
void SubstituteEveryCharacter(const void *, UConverterFromUnicodeArgs *args, const UChar *, int32_t, UChar32,
                              UConverterCallbackReason reason, UErrorCode *status) {
    if (reason <= UCNV_IRREGULAR) {
        *status = U_ZERO_ERROR;
        ucnv_cbFromUWriteSub(args, 0, status);
    }
}

// A Windows-1252 converter whose substitute for unmappable characters is "?"
// (ICU's own is the control byte 0x1A, which would read as an end mark).
struct TCp1252Converter : TConverter {
    TCp1252Converter() : TConverter("windows-1252") {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setSubstChars(conv, "?", 1, &status);
        ucnv_setFallback(conv, false);
        ucnv_setFromUCallBack(conv, SubstituteEveryCharacter, nullptr, nullptr, nullptr, &status);
    }
};

// Converts a whole buffer from `fromName` to Windows-1252. Every source
// character, malformed sequence or stray byte yields at most one output byte
// per source byte, so `bound` bytes always suffice.
TByteBuffer ConvertToCp1252(const char *fromName, std::string_view bytes, std::size_t bound) {
    TCp1252Converter to;
    TConverter from(fromName);
    TByteBuffer out;
    out.data = AllocateLargeBlock(bound + 1);
    char *target = out.data.get();
    const char *source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(to.conv, from.conv, &target, target + bound + 1, &source, source + bytes.size(), nullptr,
                   nullptr, nullptr, nullptr, true, true, &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU conversion failed: ") + u_errorName(status));
    out.size = static_cast<std::size_t>(target - out.data.get());
    return out;
}

} // namespace

std::size_t EncodeUtf8(char16_t c, char *out) {
    int32_t n = 0;
    U8_APPEND_UNSAFE(out, n, c);
    return static_cast<std::size_t>(n);
}

const std::array<char16_t, 256> &Cp1252ToUnicodeTable() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        TCp1252Converter conv;
        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            UChar out[2] = {};
            UErrorCode status = U_ZERO_ERROR;
            const int32_t n = ucnv_toUChars(conv.conv, out, 2, &in, 1, &status);
            // ICU maps every byte of windows-1252 (the C1 gaps to U+0081 ...); keep
            // the byte's own value should a build ever lack one.
            t[static_cast<std::size_t>(b)] = (U_SUCCESS(status) && n == 1) ? out[0] : static_cast<char16_t>(b);
        }
        return t;
    }();
    return table;
}

std::string Utf16ToCp1252(std::u16string_view text) {
    TCp1252Converter conv;
    std::string out(text.size() + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv.conv, out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar *>(text.data()),
                                      static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU conversion failed: ") + u_errorName(status));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    TByteBuffer b = Utf8BytesToCp1252(text);
    return std::string(b.View());
}

TByteBuffer Utf16LeBytesToCp1252(std::string_view bytes) {
    return ConvertToCp1252("UTF-16LE", bytes, bytes.size() / 2 + 1);
}

TByteBuffer Utf8BytesToCp1252(std::string_view bytes) { return ConvertToCp1252("UTF-8", bytes, bytes.size()); }

bool IsUtf8WithMultibyte(std::string_view bytes) {
    const auto *s = reinterpret_cast<const uint8_t *>(bytes.data());
    const auto length = static_cast<int64_t>(bytes.size());
    bool multibyte = false;
    int64_t i = 0;
    while (i < length) {
        // Skip ASCII eight bytes at a time: most of an export is ASCII.
        if (i + 8 <= length) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // U8_NEXT works on int32 offsets; decode from a window at i.
        const int32_t window = static_cast<int32_t>(std::min<int64_t>(length - i, 4));
        int32_t k = 0;
        UChar32 c;
        U8_NEXT(s + i, k, window, c);
        if (c < 0)
            return false;
        multibyte = true;
        i += k;
    }
    return multibyte;
}

} // namespace vimorel
