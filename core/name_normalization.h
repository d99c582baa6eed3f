#pragma once
// The coarse keys under which people are compared. Windows-1252 bytes; case kept.

#include <string>
#include <string_view>

namespace vimorel {

std::string NormalizeName(std::string_view name);
std::string CutAtHyphenAndSpace(std::string_view text);
std::string RemoveSpaces(std::string_view text);
std::string CollapseRepeats(std::string_view text);

} // namespace vimorel
