#include "load/repeated_identifiers.h"

#include "export_layout.h"
#include "support/hash_partitions.h"
#include "support/parallel_for.h"
#include "support/prefetch.h"

#include <algorithm>
#include <atomic>
#include <bit> // partition and table sizes
#include <cstdint>
#include <functional> // std::hash
#include <span>
#include <string_view>
#include <vector>

namespace vimorel {

namespace {

using column::kIdentifier;

// Below this many rows a slice costs less than starting a thread for it.
constexpr std::size_t kRowsPerSlice = 16384;

// Clears keep[r] for every row of `rows` (in increasing order) whose
// identifier is that of an earlier row of `rows`. Open addressing: a slot
// holds a row number and 32 bits of its text's hash, so that most probes
// settle without reading the other row's text; the slots of rows a little
// ahead are fetched while this one probes.
bool MarkRepeats(const TCellTable &table, std::span<const int> rows, const std::vector<std::uint64_t> &hashes,
                 std::vector<std::uint8_t> &keep) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, rows.size() * 2));
    std::vector<std::uint64_t> slots(capacity, 0);
    bool removed = false;
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + kAhead < rows.size())
            Prefetch(&slots[hashes[static_cast<std::size_t>(rows[i + kAhead])] & (capacity - 1)]);
        const int r = rows[i];
        const std::uint64_t h = hashes[static_cast<std::size_t>(r)];
        const std::uint64_t tag = h >> 32 << 32;
        for (std::size_t slot = h & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
            const std::uint64_t entry = slots[slot];
            if (entry == 0) {
                slots[slot] = tag | static_cast<std::uint32_t>(r);
                break;
            }
            // The texts are read only when the tags agree: a partition's rows
            // lie all over the table, and reading a row's cell costs a miss.
            if ((entry >> 32 << 32) == tag &&
                table.Cells(kIdentifier, static_cast<int>(entry & 0xFFFFFFFF)) ==
                    table.Cells(kIdentifier, r)) {
                keep[static_cast<std::size_t>(r)] = 0;
                removed = true;
                break;
            }
        }
    }
    return removed;
}

} // namespace

void RemoveRepeatedIdentifiers(TCellTable &table) {
    const int n = table.RowCount();
    if (n <= 2)
        return;
    const auto rows = static_cast<std::size_t>(n);
    std::vector<std::uint64_t> hashes(rows);
    ParallelFor(rows - 1, kRowsPerSlice, [&](const TSlice &slice) {
        const std::hash<std::string_view> hash;
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r)
            hashes[r] = hash(table.Cells(kIdentifier, static_cast<int>(r)));
    });
    std::vector<std::uint8_t> keep(rows, 1);

    // Rows with equal identifiers fall into the same partition, searched in
    // row order: the first row of each identifier stays, whatever the partitions.
    std::atomic<bool> removed{false};
    ForEachHashPartition(hashes, kRowsPerSlice, [&](std::span<const int> members) {
        if (MarkRepeats(table, members, hashes, keep))
            removed.store(true, std::memory_order_relaxed);
    });
    if (removed)
        table.KeepRows(keep);
}

} // namespace vimorel
