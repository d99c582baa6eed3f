// ICU backend of the text-encoding conversions.
#include "support/text_codec.h"

#include "support/errors.h"
#include "support/large_memory.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h> // the substitution callback

#include <cstdint>
#include <new> // std::bad_alloc
#include <string>

namespace vimorel {

namespace {

// ICU fails here only for want of memory, or when its installation is damaged
// (a converter's data missing); the latter reaches the user as a French error.
void ThrowIfFailed(UErrorCode status, const char *what) {
    if (status == U_MEMORY_ALLOCATION_ERROR)
        throw std::bad_alloc();
    if (U_FAILURE(status))
        throw TUserError(std::string("la conversion de texte ") + what +
                         " est indisponible (bibliothèque ICU endommagée ?) : " + u_errorName(status));
}

struct TConverter {
    explicit TConverter(const char *name) {
        UErrorCode status = U_ZERO_ERROR;
        conv = ucnv_open(name, &status);
        ThrowIfFailed(status, name);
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
    ThrowIfFailed(status, fromName);
    out.size = static_cast<std::size_t>(target - out.data.get());
    return out;
}

} // namespace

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
            t[static_cast<std::size_t>(b)] =
                (U_SUCCESS(status) && n == 1) ? out[0] : static_cast<char16_t>(b);
        }
        return t;
    }();
    return table;
}

std::string Utf16ToCp1252(std::u16string_view text) {
    // One byte at most per unit; by pointers, so that no length need fit an int32_t.
    TCp1252Converter conv;
    std::string out(text.size() + 1, '\0');
    char *target = out.data();
    const auto *source = reinterpret_cast<const UChar *>(text.data());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(conv.conv, &target, out.data() + out.size(), &source, source + text.size(), nullptr,
                     true, &status);
    ThrowIfFailed(status, "windows-1252");
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

TByteBuffer Utf16LeBytesToCp1252(std::string_view bytes) {
    return ConvertToCp1252("UTF-16LE", bytes, bytes.size() / 2 + 1);
}

TByteBuffer Utf8BytesToCp1252(std::string_view bytes) {
    return ConvertToCp1252("UTF-8", bytes, bytes.size());
}

} // namespace vimorel
