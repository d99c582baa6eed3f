#include "support/parallel_for_system.h"

#include "support/windows_api.h"

#include <algorithm>
#include <bit>
#include <iterator> // std::size

namespace vimorel::parallel {

int UsableProcessors() {
    // A process whose threads may run in several processor groups (Windows 11
    // on more than 64 processors) counts the active processors of each.
    USHORT groups[64];
    USHORT groupCount = static_cast<USHORT>(std::size(groups));
    if (GetProcessGroupAffinity(GetCurrentProcess(), &groupCount, groups) && groupCount > 1) {
        DWORD processors = 0;
        for (USHORT g = 0; g < groupCount; ++g)
            processors += GetActiveProcessorCount(groups[g]);
        return std::max(1, static_cast<int>(processors));
    }
    // Else the mask within its one group (start /affinity, a job's limits).
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return std::popcount(static_cast<unsigned long long>(process));
    return std::max(1, static_cast<int>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
}

struct TSleepPoint::TSystem {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE woken = CONDITION_VARIABLE_INIT;
};

TSleepPoint::TSleepPoint() : system_(std::make_unique<TSystem>()) {}

TSleepPoint::~TSleepPoint() = default;

void TSleepPoint::SleepUntil(bool (*ready)(const void *), const void *context) {
    AcquireSRWLockExclusive(&system_->lock);
    // Counted before `ready` is asked: a waker that finds no sleeper changed
    // its value before, and `ready` sees it.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    while (!ready(context))
        SleepConditionVariableSRW(&system_->woken, &system_->lock, INFINITE, 0);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    ReleaseSRWLockExclusive(&system_->lock);
}

void TSleepPoint::WakeAll() {
    if (sleepers_.load(std::memory_order_seq_cst) == 0)
        return;
    // Taken once, so that a sleeper between its question and its wait is
    // asleep before the wake-up.
    AcquireSRWLockExclusive(&system_->lock);
    ReleaseSRWLockExclusive(&system_->lock);
    WakeAllConditionVariable(&system_->woken);
}

} // namespace vimorel::parallel
