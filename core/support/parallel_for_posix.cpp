#include "support/parallel_for_system.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <sched.h> // the processors this process may run on
#endif

namespace vimorel::parallel {

int UsableProcessors() {
    const int all = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return std::min(CPU_COUNT(&allowed), all);
#endif
    return all;
}

struct TSleepPoint::TSystem {
    std::mutex mutex;
    std::condition_variable woken;
};

TSleepPoint::TSleepPoint() : system_(std::make_unique<TSystem>()) {}

TSleepPoint::~TSleepPoint() = default;

void TSleepPoint::SleepUntil(bool (*ready)(const void *), const void *context) {
    std::unique_lock lock(system_->mutex);
    // Counted before `ready` is asked: a waker that finds no sleeper changed
    // its value before, and `ready` sees it.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    while (!ready(context))
        system_->woken.wait(lock);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void TSleepPoint::WakeAll() {
    if (sleepers_.load(std::memory_order_seq_cst) == 0)
        return;
    // Taken once, so that a sleeper between its question and its wait is
    // asleep before the wake-up.
    { const std::lock_guard lock(system_->mutex); }
    system_->woken.notify_all();
}

} // namespace vimorel::parallel
