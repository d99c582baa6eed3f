/*
 * One table lookup per byte: the result has the input's length and is allocated once.
 */
#include "qt_text.h"

#include "support/text_codec.h"

namespace vimorel {

QChar *CopyCp1252(std::string_view text, QChar *out) {
    const std::array<char16_t, 256> &unicode = Cp1252ToUnicodeTable();
    for (const char c : text)
        *out++ = QChar(unicode[static_cast<unsigned char>(c)]);
    return out;
}

QString Cp1252ToQString(std::string_view text) {
    // Left uninitialized because the copy overwrites every character.
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    CopyCp1252(text, result.data());
    return result;
}

} // namespace vimorel
