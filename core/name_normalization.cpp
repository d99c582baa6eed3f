/*
 * Each of these key functions throws std::logic_error whatever text it is given, so a caller gets
 * an exception and never a key.
 */
#include "name_normalization.h"

#include <stdexcept>

namespace vimorel {

std::string NormalizeName(std::string_view) { throw std::logic_error("NormalizeName: not implemented yet"); }
std::string CutAtHyphenAndSpace(std::string_view) { throw std::logic_error("not implemented yet"); }
std::string RemoveSpaces(std::string_view) { throw std::logic_error("not implemented yet"); }
std::string CollapseRepeats(std::string_view) { throw std::logic_error("not implemented yet"); }

} // namespace vimorel
