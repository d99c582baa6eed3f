/*
 * Groups row numbers by the top bits of their hashes with a parallel counting sort: count per
 * slice, turn counts into write positions, place the rows, then hand each group to the callback.
 * Entry 0 of the hashes is never read.
 */
#include "support/hash_partitions.h"

#include "support/parallel_for.h"

#include <bit>

namespace vimorel {

void ForEachHashPartition(const std::vector<std::uint64_t> &hashes, std::size_t minRowsPerSlice,
                          const std::function<void(std::span<const int> rows)> &body) {
    // With no data rows, body still runs once, on an empty span.
    const std::size_t rows = hashes.size() > 1 ? hashes.size() - 1 : 0;
    const std::size_t slices = SliceCount(rows, minRowsPerSlice);
    if (slices == 1) {
        std::vector<int> all(rows);
        for (std::size_t i = 0; i < rows; ++i)
            all[i] = static_cast<int>(i) + 1;
        body(all);
        return;
    }
    // Three slices give 12, rounded up to 16 partitions, so the shift is 60 and the top four bits
    // choose.
    const std::size_t partitions = std::bit_ceil(4 * slices);
    const int shift = 64 - std::countr_zero(partitions);
    const auto partitionOf = [&](std::size_t r) { return static_cast<std::size_t>(hashes[r] >> shift); };
    // Counted per slice, then each slice's rows placed in row order after
    // those of the slices before it.
    std::vector<std::size_t> counts(slices * partitions, 0);
    RunSlices(rows, slices, [&](const TSlice &slice) {
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r)
            ++counts[slice.index * partitions + partitionOf(r)];
    });
    std::vector<std::size_t> starts(partitions + 1, 0), at(slices * partitions);
    for (std::size_t p = 0, total = 0; p < partitions; ++p) {
        starts[p] = total;
        // If a partition starts at 10 and slices 0 and 1 counted 2 and 3 rows, they write from 10
        // and 12, and the next partition starts at 15.
        for (std::size_t s = 0; s < slices; ++s) {
            at[s * partitions + p] = total;
            total += counts[s * partitions + p];
        }
        starts[p + 1] = total;
    }
    std::vector<int> byPartition(rows);
    // The cut must match the counting pass; each slice then fills its own ranges without locks.
    RunSlices(rows, slices, [&](const TSlice &slice) {
        std::size_t *next = at.data() + slice.index * partitions;
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r)
            byPartition[next[partitionOf(r)]++] = static_cast<int>(r);
    });
    ParallelFor(partitions, 1, [&](const TSlice &slice) {
        for (std::size_t p = slice.begin; p < slice.end; ++p)
            body(std::span<const int>(byPartition).subspan(starts[p], starts[p + 1] - starts[p]));
    });
}

} // namespace vimorel
