#include "load/repeated_identifiers.h"

#include "export_layout.h"
#include "support/parallel_for.h"
#include "support/prefetch.h"

#include <algorithm>
#include <bit>     // partition and table sizes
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
        const std::string_view id = table.Cells(kIdentifier, r);
        const std::uint64_t h = hashes[static_cast<std::size_t>(r)];
        const std::uint64_t tag = h >> 32 << 32;
        for (std::size_t slot = h & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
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

    // Rows with equal identifiers have equal hashes, so the rows can be cut
    // into partitions by hash, each searched for repeats on its own, in row
    // order: the first row of each identifier stays, whatever the partitions.
    const std::size_t slices = SliceCount(rows - 1, kRowsPerSlice);
    bool removed = false;
    if (slices == 1) {
        std::vector<int> all(rows - 1);
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<int>(i) + 1;
        removed = MarkRepeats(table, all, hashes, keep);
    } else {
        // The low bits choose the slot in a partition's table; the partition
        // comes from the high ones.
        const std::size_t partitions = std::bit_ceil(4 * slices);
        const int shift = 64 - std::countr_zero(partitions);
        const auto partitionOf = [&](std::size_t r) { return static_cast<std::size_t>(hashes[r] >> shift); };
        // Counted per slice, then each slice's rows placed in row order after
        // those of the slices before it.
        std::vector<std::size_t> counts(slices * partitions, 0);
        RunSlices(rows - 1, slices, [&](const TSlice &slice) {
            for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r)
                ++counts[slice.index * partitions + partitionOf(r)];
        });
        std::vector<std::size_t> starts(partitions + 1, 0);
        std::vector<std::size_t> at(slices * partitions);
        for (std::size_t p = 0, total = 0; p < partitions; ++p) {
            starts[p] = total;
            for (std::size_t s = 0; s < slices; ++s) {
                at[s * partitions + p] = total;
                total += counts[s * partitions + p];
            }
            starts[p + 1] = total;
        }
        std::vector<int> byPartition(rows - 1);
        RunSlices(rows - 1, slices, [&](const TSlice &slice) {
            std::size_t *next = at.data() + slice.index * partitions;
            for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r)
                byPartition[next[partitionOf(r)]++] = static_cast<int>(r);
        });
        std::vector<std::uint8_t> removedIn(partitions, 0);
        ParallelFor(partitions, 1, [&](const TSlice &slice) {
            for (std::size_t p = slice.begin; p < slice.end; ++p)
                removedIn[p] = MarkRepeats(
                    table, std::span<const int>(byPartition).subspan(starts[p], starts[p + 1] - starts[p]), hashes,
                    keep);
        });
        removed = std::find(removedIn.begin(), removedIn.end(), 1) != removedIn.end();
    }
    if (removed)
        table.KeepRows(keep);
}

} // namespace vimorel
