#pragma once
// A step's work cut into parts, one a thread, over parallel_for.h: a few tasks
// run side by side, a range cut into parts in order, a vector filled from the
// parts of a range and closed up, the parts' results put end to end. What
// comes out is the same for every number of parts.
//
// Errors: std::bad_alloc, and what a task throws: the first error (of the
// lowest part) is thrown in the caller once every part has ended.
// Threads: the tasks and parts run on the loop threads of parallel_for.h, the
// caller taking the first; a call made from inside a part runs on its caller
// alone. Each part must write only its own items.

#include "support/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

namespace vimorel {

// From this many items on, a step is worth several threads.
inline constexpr std::size_t kThreadedFrom = std::size_t{1} << 16;

// How many parts a step over `items` items is cut into: one per thread from
// `threadedFrom` items on, else one.
inline unsigned PartsFor(std::size_t items, std::size_t threadedFrom = kThreadedFrom) {
    return items >= threadedFrom ? static_cast<unsigned>(std::max(1, ThreadCount())) : 1;
}

// Runs task(0) .. task(count - 1), side by side when `threaded` (task 0 on
// this thread), else one after another in order.
template <typename TTask> void RunTasks(unsigned count, bool threaded, TTask task) {
    if (!threaded) {
        for (unsigned t = 0; t < count; ++t)
            task(t);
        return;
    }
    RunSlices(count, count, [&](const TSlice &slice) { task(static_cast<unsigned>(slice.index)); });
}

// Cuts [0, n) into `parts` ranges in order (SliceOf) and runs
// task(part, begin, end) on each, side by side when there are several.
template <typename TTask> void ForParts(std::size_t n, unsigned parts, TTask task) {
    RunSlices(n, parts,
              [&](const TSlice &slice) { task(static_cast<unsigned>(slice.index), slice.begin, slice.end); });
}

// Fills `items` from [0, n) cut into parts: fill(part, begin, end, out)
// writes at most end - begin items from `out` on and returns how many; the
// parts' items are then closed up, in order. On one part the items are made
// a block at a time, so that the room taken is what they need.
template <typename T, typename TFill>
void FillInParts(std::vector<T> &items, std::size_t n, unsigned parts, TFill fill) {
    items.clear();
    if (parts == 1) {
        items.reserve(n); // pages are taken only as the items come
        constexpr std::size_t kBlock = 4096;
        std::vector<T> block(std::min(n, kBlock));
        for (std::size_t begin = 0; begin < n; begin += kBlock) {
            const std::size_t made = fill(0u, begin, std::min(n, begin + kBlock), block.data());
            items.insert(items.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(made));
        }
        return;
    }
    items.resize(n);
    std::vector<std::pair<std::size_t, std::size_t>> made(parts); // (begin, count)
    ForParts(n, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
        made[p] = {begin, begin == end ? 0 : fill(p, begin, end, items.data() + begin)};
    });
    std::size_t filled = 0;
    for (const auto &[begin, count] : made) {
        if (begin != filled)
            std::move(items.begin() + static_cast<std::ptrdiff_t>(begin),
                      items.begin() + static_cast<std::ptrdiff_t>(begin + count),
                      items.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += count;
    }
    items.resize(filled);
}

// Shared by the parts of one step: the first part to fail marks it, so that
// the others stop at their next look (Failed) instead of going on to the end
// of their part; the error itself is passed on as above.
class TFirstFailure {
public:
    template <typename TTask> void Watch(TTask &&task) {
        try {
            task();
        } catch (...) {
            failed_.store(true, std::memory_order_relaxed);
            throw;
        }
    }
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> failed_{false};
};

// Each part's items appended to `out` in order; the parts are left empty.
template <typename T> void AppendParts(std::vector<std::vector<T>> &parts, std::vector<T> &out) {
    for (std::vector<T> &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
        part.clear();
    }
}

} // namespace vimorel
