#pragma once
// The values that the wider search's steps pass on: a candidate (a pair of
// rows that a blocking, an edit or a swap joined, to be checked on its texts
// and judged, pair_judging.h), and a key with its row, as the steps sort and
// group them.
//
// Internal to the wider search.

#include "search/pairs/pair_keys.h"

#include <cstdint>

namespace vimorel::pairs {

enum class TJoin : std::uint8_t { Agree, EditLast, EditFirst, Swap };

struct TCandidate {
    int a, b; // rows, a < b
    TJoin join;
    std::uint8_t blocking; // for TJoin::Agree, the blocking that joined them (pair_blockings.h)
};

// A key and the row that has it, as the steps sort and group them.
struct TRowEntry {
    TKey key;
    int row;
};

} // namespace vimorel::pairs
