#include "support/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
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

void RunSlices(std::size_t size, std::size_t slices, const std::function<void(const TSlice &)> &body) {
    slices = std::max<std::size_t>(slices, 1);
    const auto slice = [&](std::size_t i) { return SliceOf(size, slices, i); };
    if (slices == 1) {
        if (size > 0)
            body(slice(0));
        return;
    }
    std::vector<std::exception_ptr> errors(slices);
    const auto run = [&](std::size_t i) {
        try {
            body(slice(i));
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(slices - 1);
    std::size_t started = 1;
    for (; started < slices; ++started) {
        try {
            threads.emplace_back(run, started);
        } catch (const std::system_error &) {
            break; // the caller does the rest
        }
    }
    run(0);
    for (std::size_t i = started; i < slices; ++i)
        run(i);
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace vimorel
