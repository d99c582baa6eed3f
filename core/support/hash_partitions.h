#pragma once
// Rows cut into partitions by their hashes, for a step that finds equal keys
// (repeated identifiers, the search's links): rows with equal keys have equal
// hashes and fall into the same partition, so each partition can be searched
// on its own, on a thread of its own, and give what the whole would.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vimorel {

// Calls body once per partition of rows [1, hashes.size()), each partition's
// rows in increasing order, the partitions on several threads when there are
// enough rows (`minRowsPerSlice` a slice at least, as ParallelFor). The
// partition of a row comes from the high bits of its hash: what a table
// probed with the low bits needs stays spread.
void ForEachHashPartition(const std::vector<std::uint64_t> &hashes, std::size_t minRowsPerSlice,
                          const std::function<void(std::span<const int> rows)> &body);

// Errors: std::bad_alloc, and what body throws (parallel_for.h).
// Threads: body runs on several threads at once, one call per partition.

} // namespace vimorel
