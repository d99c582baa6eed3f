#pragma once
// Data-parallel loops over ranges of rows, on plain threads started by the
// first loop that needs them and kept waiting for the next (joined at exit): a
// step that runs as one call on one thread can run its rows on several and
// still return only when all are done.
//
// The range is cut into consecutive slices; what a loop computes must not
// depend on where the cuts fall, so that every thread count gives the same
// result (each slice writes only its own rows, or its own slot of per-slice
// results that the caller combines in slice order). The cuts depend on the
// slice count alone; which thread runs which slice does not stay the same:
// each thread, the caller among them, takes the next slice not yet taken, so
// that a thread the system leaves waiting for a processor holds no loop up
// (it takes nothing, and the others run its share).
//
// Errors: an exception thrown by the body on any thread is rethrown in the
// caller once every slice has ended (the one of the lowest slice when several
// throw). A thread that cannot be started or allocated leaves its slices to
// the others.
// Threads: one loop runs on the helper threads at a time; a loop started while
// another runs (from another thread, or from inside a slice) runs all its
// slices on its own caller, in order.

#include <cstddef>
#include <functional>
#include <string>

namespace vimorel {

// The threads a loop may use: the value given to SetThreadCount, else the
// VIMOREL_THREADS environment variable when it holds a positive number (at
// most kThreadsPerProcessor per processor), else the processors the process
// may use (parallel_for_system.h).
int ThreadCount();
// Sets the thread count for the process (for a --threads option and for
// tests); 0 goes back to the default above.
void SetThreadCount(int count);

// More threads than this per processor only cost memory (per-thread buffers)
// and hand-overs.
constexpr int kThreadsPerProcessor = 4;

// What a VIMOREL_THREADS value `text` (null when unset) asks for on
// `processors` processors: `count` 0 when it is no positive whole number
// (`rejected` then, unless unset), else the number, cut down to
// kThreadsPerProcessor * processors (`capped` then).
struct TThreadsVariable {
    int count = 0;
    bool capped = false;
    bool rejected = false;
    bool operator==(const TThreadsVariable &) const = default;
};
TThreadsVariable ReadThreadsVariable(const char *text, int processors);

// What to tell the user of this process's VIMOREL_THREADS, as one French
// sentence for standard error: that it was cut down to the cap, or that it
// is no number of threads and the processors' count is used; empty when
// unset or taken as it is. The value is quoted shortened and with its
// unprintable bytes as \xNN.
std::string ThreadsVariableNotice();
// The same for a value `text` read as `variable` (null: unset).
std::string ThreadsVariableNotice(const char *text, const TThreadsVariable &variable);

// One piece of a parallel loop: items [begin, end), number `index` of the
// loop's slices counted from 0 in range order.
struct TSlice {
    std::size_t index = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const TSlice &) const = default;
};

// How many slices ParallelFor cuts `size` items into: one per thread, but no
// slice below `minPerSlice` items (the size under which a thread costs more
// to start than it saves), and never more than `size`; 1 for a small range.
std::size_t SliceCount(std::size_t size, std::size_t minPerSlice);

// Slice `index` of [0, size) cut into `slices` slices as even as can be.
TSlice SliceOf(std::size_t size, std::size_t slices, std::size_t index);

// Runs body on each slice of [0, size), cut into SliceCount slices, the
// calling thread taking slice 0 and then, like the helpers, any slice left; a
// single slice runs on the caller alone, with no thread started. Returns when
// every slice is done.
void ParallelFor(std::size_t size, std::size_t minPerSlice, const std::function<void(const TSlice &)> &body);
// The same with the number of slices given (at least 1), for a caller that
// needs to know the cuts beforehand (SliceOf).
void RunSlices(std::size_t size, std::size_t slices, const std::function<void(const TSlice &)> &body);

} // namespace vimorel
