#pragma once
// Groups of equal keys in items sorted by key (radix_sort.h), for the steps
// that pair what shares a key: each run of two items or more with one `key`
// member, alone or with the runs cut into parts for several threads, never a
// run between two parts.
//
// Errors: std::bad_alloc, and what `each` throws (parallel_parts.h).
// Threads: ForEachGroupInParts calls `each` from several threads at once,
// one part a thread; the others call it on their caller.

#include "support/parallel_parts.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vimorel {

// Calls each(begin, end) for every run of two items or more of one key in [from, to).
template <typename T, typename TEach>
void ForEachGroupIn(const std::vector<T> &items, std::size_t from, std::size_t to, TEach each) {
    for (std::size_t i = from; i < to;) {
        std::size_t j = i + 1;
        while (j < to && items[j].key == items[i].key)
            ++j;
        if (j - i > 1)
            each(i, j);
        i = j;
    }
}

// The same over all the items.
template <typename T, typename TEach> void ForEachGroup(const std::vector<T> &items, TEach each) {
    ForEachGroupIn(items, 0, items.size(), each);
}

// The items [0, n) cut into `parts` ranges in order, no cut between two items
// i - 1 and i for which together(i) holds: part p is cuts[p] .. cuts[p + 1].
// A part may be empty.
template <typename TTogether>
std::vector<std::size_t> CutsBetween(std::size_t n, unsigned parts, TTogether together) {
    std::vector<std::size_t> cuts(parts + 1, n);
    cuts[0] = 0;
    for (unsigned p = 1; p < parts; ++p) {
        std::size_t cut = std::max(cuts[p - 1], n / parts * p);
        while (cut > 0 && cut < n && together(cut))
            ++cut;
        cuts[p] = cut;
    }
    return cuts;
}

// ForEachGroup on `parts` threads: each(part, begin, end), no group cut.
template <typename T, typename TEach>
void ForEachGroupInParts(const std::vector<T> &items, unsigned parts, TEach each) {
    const std::vector<std::size_t> cuts =
        CutsBetween(items.size(), parts, [&](std::size_t i) { return items[i].key == items[i - 1].key; });
    RunTasks(parts, parts > 1, [&](unsigned p) {
        ForEachGroupIn(items, cuts[p], cuts[p + 1],
                       [&](std::size_t begin, std::size_t end) { each(p, begin, end); });
    });
}

} // namespace vimorel
