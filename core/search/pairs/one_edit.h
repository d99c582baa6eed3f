#pragma once
// Whether two folded names are one edit apart, as the wider search takes it:
// one letter replaced, dropped or added, or two neighbours swapped, in names
// long enough for that to mean a typo.
//
// Errors: none. Threads: every function may be called from several threads.
// Internal to the wider search.

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

namespace vimorel::pairs {

// Names shorter than this are too short for one letter to mean a typo.
inline constexpr std::size_t kEditMinLength = 4;
// Longer names are not indexed for edits: their neighbourhood costs their length.
inline constexpr std::size_t kEditMaxLength = 40;

// Whether two different texts are one letter apart: replaced, dropped,
// added, or two neighbours swapped.
inline bool OneEditApart(std::string_view a, std::string_view b) {
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1 || a == b)
        return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    if (a.size() < b.size())
        return a.substr(i) == b.substr(i + 1);
    if (a.substr(i + 1) == b.substr(i + 1))
        return true;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
}

// One edit apart and long enough; for first names, not a name and the same
// with a final E (Louis and Louise, Michel and Michele are two people).
inline bool IsEditPair(std::string_view x, std::string_view y, bool firstName) {
    if (std::min(x.size(), y.size()) + 1 < kEditMinLength || std::max(x.size(), y.size()) < kEditMinLength)
        return false;
    if (!OneEditApart(x, y))
        return false;
    if (firstName) {
        const std::string_view shorter = x.size() < y.size() ? x : y, longer = x.size() < y.size() ? y : x;
        if (longer.size() == shorter.size() + 1 && longer.back() == 'E' && longer.starts_with(shorter))
            return false;
    }
    return true;
}

} // namespace vimorel::pairs
