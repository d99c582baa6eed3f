#include "support/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h> // the processors this process may run on
#endif

namespace vimorel {

namespace {

std::atomic<int> chosenThreads{0};

int DefaultThreadCount() {
    static const int count = [] {
        if (const char *text = std::getenv("VIMOREL_THREADS")) {
            const std::string_view value(text);
            int n = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (error == std::errc() && end == value.data() + value.size() && n > 0)
                return n;
        }
#if defined(__linux__)
        // A process kept to some processors (taskset, a container's share)
        // gains nothing from more threads than it has processors.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
            return std::min(CPU_COUNT(&allowed), std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
#endif
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }();
    return count;
}

} // namespace

int ThreadCount() {
    const int chosen = chosenThreads.load(std::memory_order_relaxed);
    return chosen > 0 ? chosen : DefaultThreadCount();
}

void SetThreadCount(int count) { chosenThreads.store(std::max(count, 0), std::memory_order_relaxed); }

std::size_t SliceCount(std::size_t size, std::size_t minPerSlice) {
    const std::size_t bySize = size / std::max<std::size_t>(minPerSlice, 1);
    return std::max<std::size_t>(1, std::min(bySize, static_cast<std::size_t>(ThreadCount())));
}

TSlice SliceOf(std::size_t size, std::size_t slices, std::size_t index) {
    // size * k / slices without overflow for any size.
    const auto cut = [&](std::size_t k) { return size / slices * k + size % slices * k / slices; };
    return TSlice{index, cut(index), cut(index + 1)};
}

void ParallelFor(std::size_t size, std::size_t minPerSlice, const std::function<void(const TSlice &)> &body) {
    RunSlices(size, SliceCount(size, minPerSlice), body);
}

namespace {

// The helper threads, started on the first loop that wants them and kept for
// the next ones: a process runs hundreds of loops, and starting threads for
// each cost about a twentieth of a large run. They wait on a condition
// variable between loops (no atomic waits: one such wait missed its wake-up
// under Wine). Helper k runs slices k + 1, k + 1 + helpers, ... of a loop, so
// which thread runs which slice is fixed, as it was with a thread per slice.
class TWorkers {
public:
    TWorkers() = default;
    TWorkers(const TWorkers &) = delete;
    TWorkers &operator=(const TWorkers &) = delete;
    ~TWorkers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }

    // One loop at a time: a loop started meanwhile (by another thread, or by
    // a slice of this one) is told no and runs alone on its caller.
    bool TryReserve() { return loop_.try_lock(); }
    void Release() { loop_.unlock(); }

    // Runs `run(i)` for every slice i but 0 on up to `wanted` helpers (the
    // caller runs slice 0 meanwhile, and whatever no helper could take);
    // returns when all are done. Call between TryReserve and Release.
    void Run(std::size_t slices, std::size_t wanted, const std::function<void(std::size_t)> &run) {
        const std::size_t helpers = Grow(wanted);
        TJob job{&run, slices, helpers, helpers};
        if (helpers > 0) {
            {
                const std::lock_guard lock(mutex_);
                job_ = &job;
                ++generation_;
            }
            wake_.notify_all();
        }
        run(0);
        if (helpers == 0) {
            for (std::size_t i = 1; i < slices; ++i)
                run(i);
        } else {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [&] { return job.running == 0; });
            job_ = nullptr;
        }
    }

private:
    struct TJob {
        const std::function<void(std::size_t)> *run;
        std::size_t slices, helpers, running;
    };

    // Starts helpers up to `wanted` if need be; returns how many there are
    // (fewer when a thread cannot be had).
    std::size_t Grow(std::size_t wanted) {
        while (threads_.size() < wanted) {
            try {
                threads_.emplace_back([this, k = threads_.size()] { Serve(k); });
            } catch (const std::system_error &) {
                break; // the caller does the rest
            }
        }
        return std::min(wanted, threads_.size());
    }

    void Serve(std::size_t k) {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            TJob *job = job_;
            if (!job || k >= job->helpers)
                continue;
            lock.unlock();
            for (std::size_t i = k + 1; i < job->slices; i += job->helpers)
                (*job->run)(i);
            lock.lock();
            if (--job->running == 0)
                done_.notify_all();
        }
    }

    std::mutex loop_;
    std::mutex mutex_; // guards what follows
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    TJob *job_ = nullptr;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
};

TWorkers &Workers() {
    static TWorkers workers; // joined at exit
    return workers;
}

} // namespace

void RunSlices(std::size_t size, std::size_t slices, const std::function<void(const TSlice &)> &body) {
    slices = std::max<std::size_t>(slices, 1);
    const auto slice = [&](std::size_t i) { return SliceOf(size, slices, i); };
    if (slices == 1) {
        if (size > 0)
            body(slice(0));
        return;
    }
    std::vector<std::exception_ptr> errors(slices);
    const std::function<void(std::size_t)> run = [&](std::size_t i) {
        try {
            body(slice(i));
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    TWorkers &workers = Workers();
    if (workers.TryReserve()) {
        const std::size_t wanted = std::min(slices, static_cast<std::size_t>(ThreadCount())) - 1;
        try {
            workers.Run(slices, wanted, run);
        } catch (...) {
            workers.Release();
            throw;
        }
        workers.Release();
    } else {
        for (std::size_t i = 0; i < slices; ++i)
            run(i);
    }
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace vimorel
