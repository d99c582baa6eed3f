#include "qt_text.h"

#include "text_codec.h"

namespace vimorel {

QString Cp1252ToQString(std::string_view text) {
    const std::array<char16_t, 256> &unicode = Cp1252ToUnicodeTable();
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar *out = result.data();
    for (const char c : text)
        *out++ = QChar(unicode[static_cast<unsigned char>(c)]);
    return result;
}

} // namespace vimorel
