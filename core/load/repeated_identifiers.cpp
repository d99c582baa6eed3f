#include "load/repeated_identifiers.h"

#include "export_layout.h"

#include "support/prefetch.h"

#include <cstdint>
#include <functional> // std::hash
#include <string_view>
#include <vector>

namespace vimorel {

void RemoveRepeatedIdentifiers(TCellTable &table) {
    using column::kIdentifier;
    const int n = table.RowCount();
    if (n <= 2)
        return;
    // Open addressing: a slot holds a row number and 32 bits of its text's hash,
    // so that most probes settle without reading the other row's text.
    std::size_t capacity = 16;
    while (capacity < static_cast<std::size_t>(n) * 2)
        capacity *= 2;
    std::vector<std::uint64_t> slots(capacity, 0);
    const std::hash<std::string_view> hash;
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(n), 1);
    bool removed = false;
    // Hash first, then probe with the slots of rows a little ahead already
    // on their way to the cache: the probes are what costs at this size.
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(n));
    for (int r = 1; r < n; ++r)
        hashes[static_cast<std::size_t>(r)] = hash(table.Cells(kIdentifier, r));
    constexpr int kAhead = 16;
    for (int r = 1; r < n; ++r) {
        if (r + kAhead < n)
            Prefetch(&slots[hashes[static_cast<std::size_t>(r + kAhead)] & (capacity - 1)]);
        const std::string_view id = table.Cells(kIdentifier, r);
        const std::uint64_t h = hashes[static_cast<std::size_t>(r)];
        const std::uint64_t tag = h >> 32 << 32;
        std::size_t slot = h & (capacity - 1);
        for (;; slot = (slot + 1) & (capacity - 1)) {
            const std::uint64_t entry = slots[slot];
            if (entry == 0) {
                slots[slot] = tag | static_cast<std::uint32_t>(r);
                break;
            }
            if ((entry >> 32 << 32) == tag && table.Cells(kIdentifier, static_cast<int>(entry & 0xFFFFFFFF)) == id) {
                keep[static_cast<std::size_t>(r)] = 0;
                removed = true;
                break;
            }
        }
    }
    if (removed)
        table.KeepRows(keep);
}

} // namespace vimorel
