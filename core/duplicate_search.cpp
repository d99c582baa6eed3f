#include "duplicate_search.h"

#include <stdexcept>

namespace vimorel {

int FindDuplicates(const TCellTable &, TReport &) { throw std::logic_error("FindDuplicates: not implemented yet"); }

} // namespace vimorel
