#pragma once
// Conversion of the core's Windows-1252 text to Qt's strings, for display,
// printing and the clipboard. Never throws, apart from std::bad_alloc.

#include <QString>

#include <string_view>

namespace vimorel {

// Each byte becomes the character Windows-1252 gives it (a lookup per byte).
QString Cp1252ToQString(std::string_view text);
// The same into room for text.size() characters at `out`; returns the end.
QChar *CopyCp1252(std::string_view text, QChar *out);

} // namespace vimorel
