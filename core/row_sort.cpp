/*
 * Sorting throws std::logic_error at once, before the table is touched.
 */
#include "row_sort.h"

#include <stdexcept>

namespace vimorel {

void SortRowsByColumn(TCellTable &, int) { throw std::logic_error("SortRowsByColumn: not implemented yet"); }

} // namespace vimorel
