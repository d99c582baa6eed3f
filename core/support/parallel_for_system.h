#pragma once
// What the parallel loops (parallel_for.cpp) need of the system, one source
// per platform: parallel_for_posix.cpp, parallel_for_win.cpp.
//
// Errors: the constructor throws std::bad_alloc; nothing else throws.

#include <atomic>
#include <memory>

namespace vimorel::parallel {

// The processors this process may run on (at least 1): on Linux its affinity
// set (taskset, a container's share), on Windows its affinity mask within its
// processor group, or the active processors of all its groups when it spans
// several.
int UsableProcessors();

// Where threads sleep until another has changed what they wait for. On
// Windows a slim lock and a condition variable: Wine gives these through the
// system's futexes, its other waits go through the Wine server, and a loop
// handed over that way each time was slower on many threads than on one.
class TSleepPoint {
public:
    TSleepPoint();
    ~TSleepPoint();
    TSleepPoint(const TSleepPoint &) = delete;
    TSleepPoint &operator=(const TSleepPoint &) = delete;

    // Returns once `ready()` says yes, sleeping in between. `ready` reads
    // atomics that a waker changes (sequentially consistent) before WakeAll.
    // Allocates nothing, throws nothing.
    template <typename TReady> void SleepUntil(const TReady &ready) {
        SleepUntil([](const void *r) { return (*static_cast<const TReady *>(r))(); }, &ready);
    }
    void SleepUntil(bool (*ready)(const void *), const void *context);
    // Wakes every sleeper, so that each asks its `ready` again; costs nothing
    // when none sleeps.
    void WakeAll();

private:
    struct TSystem; // the platform's lock and condition
    std::unique_ptr<TSystem> system_;
    std::atomic<int> sleepers_{0};
};

} // namespace vimorel::parallel
