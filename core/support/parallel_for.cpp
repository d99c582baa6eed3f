#include "support/parallel_for.h"

#include "support/parallel_for_system.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace vimorel {

TThreadsVariable ReadThreadsVariable(const char *text, int processors) {
    if (!text)
        return {};
    const TThreadsVariable rejected{0, false, true};
    const std::string_view value(text);
    const int cap = kThreadsPerProcessor * std::max(processors, 1);
    long long n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (end != value.data() + value.size() || value.empty() || value.front() == '-')
        return rejected;
    if (error == std::errc::result_out_of_range)
        return {cap, true}; // digits only, beyond any count
    if (error != std::errc() || n <= 0)
        return rejected;
    return n > cap ? TThreadsVariable{cap, true} : TThreadsVariable{static_cast<int>(n), false};
}

std::string ThreadsVariableNotice(const char *text, const TThreadsVariable &variable) {
    if (!text || (!variable.capped && !variable.rejected))
        return {};
    if (variable.capped)
        return "VIMOREL_THREADS demande plus de " + std::to_string(kThreadsPerProcessor) +
               " fils d'exécution par processeur : " + std::to_string(variable.count) + " sont utilisés";
    // Any bytes may stand there: a few printable ones are enough to recognise it.
    constexpr std::size_t kShown = 24;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string_view value(text);
    std::string shown;
    for (const char c : value.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    if (value.size() > kShown)
        shown += "…";
    return "VIMOREL_THREADS=" + shown +
           " : ce n'est pas un nombre de fils ; le nombre de processeurs est utilisé";
}

namespace {

std::atomic<int> chosenThreads{0};

const TThreadsVariable &Variable() {
    static const TThreadsVariable variable =
        ReadThreadsVariable(std::getenv("VIMOREL_THREADS"), parallel::UsableProcessors());
    return variable;
}

int DefaultThreadCount() {
    static const int count = Variable().count > 0 ? Variable().count : parallel::UsableProcessors();
    return count;
}

} // namespace

int ThreadCount() {
    const int chosen = chosenThreads.load(std::memory_order_relaxed);
    return chosen > 0 ? chosen : DefaultThreadCount();
}

void SetThreadCount(int count) {
    chosenThreads.store(std::max(count, 0), std::memory_order_relaxed);
}

std::string ThreadsVariableNotice() {
    const char *text = std::getenv("VIMOREL_THREADS");
    return ThreadsVariableNotice(text, Variable());
}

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
// each cost about a twentieth of a large run.
//
// A loop is handed over through one word, `claim_`: the loop's number in its
// high half, the next slice not yet taken in its low half. The caller takes
// slice 0 and then, like every helper that woke up in time, the next slice
// by compare-and-swap until none is left; it then waits only for the slices
// being run. A helper that wakes up late finds the word moved on (another
// loop, or no slice left) and goes back to sleep without touching the loop.
class TWorkers {
public:
    TWorkers() = default;
    TWorkers(const TWorkers &) = delete;
    TWorkers &operator=(const TWorkers &) = delete;
    ~TWorkers() {
        stopping_.store(true);
        generation_.fetch_add(1);
        wake_.WakeAll();
        for (std::thread &t : threads_)
            t.join();
    }

    // One loop at a time: a loop started meanwhile (by another thread, or by
    // a slice of this one) is told no and runs alone on its caller.
    bool TryReserve() { return loop_.try_lock(); }
    void Release() { loop_.unlock(); }

    // Runs `run(i)` for every slice i, slice 0 on the caller, the others on
    // the caller and up to `wanted` helpers, whichever comes first; returns
    // when all are done. Call between TryReserve and Release.
    void Run(std::size_t slices, std::size_t wanted, const std::function<void(std::size_t)> &run) {
        const std::size_t helpers = slices < kOpen ? Grow(wanted) : 0;
        if (helpers == 0) {
            for (std::size_t i = 0; i < slices; ++i)
                run(i);
            return;
        }
        // The last loop's word closed first: a helper that read it cannot
        // take a slice of this loop with the last loop's fields.
        const std::uint64_t loop = (claim_.load() >> 32) + 1;
        claim_.store(loop << 32 | kClosed);
        run_.store(&run);
        slices_.store(slices);
        helpers_.store(helpers);
        done_.store(0);
        claim_.store(loop << 32 | 1); // slice 0 is the caller's
        generation_.fetch_add(1);
        wake_.WakeAll();

        run(0);
        std::size_t ran = 1;
        for (std::size_t i; Claim(loop, slices, i); ++ran)
            run(i);
        // Only slices a running thread took are left.
        if (done_.fetch_add(ran) + ran != slices)
            finished_.SleepUntil([&] { return done_.load() == slices; });
    }

private:
    static constexpr std::uint64_t kClosed = 0xffffffff; // never a slice
    static constexpr std::size_t kOpen = kClosed;        // loops with fewer slices go to helpers

    // Takes the next slice of loop `loop` into `i`; false when none is left
    // or the loop is over.
    bool Claim(std::uint64_t loop, std::size_t slices, std::size_t &i) {
        std::uint64_t word = claim_.load();
        for (;;) {
            const std::uint64_t next = word & kClosed;
            if (word >> 32 != (loop & kClosed) || next >= slices)
                return false;
            if (claim_.compare_exchange_weak(word, word + 1)) {
                i = static_cast<std::size_t>(next);
                return true;
            }
        }
    }

    // Starts helpers up to `wanted` if need be; returns how many there are
    // (fewer when a thread cannot be had).
    std::size_t Grow(std::size_t wanted) {
        while (threads_.size() < wanted) {
            try {
                threads_.emplace_back([this, k = threads_.size()] { Serve(k); });
            } catch (const std::system_error &) {
                break; // no thread: the others do the rest
            } catch (const std::bad_alloc &) {
                break;
            }
        }
        return std::min(wanted, threads_.size());
    }

    void Serve(std::size_t k) {
        std::uint64_t seen = 0;
        for (;;) {
            wake_.SleepUntil([&] { return generation_.load() != seen; });
            seen = generation_.load();
            if (stopping_.load())
                return;
            // The loop's fields are read after its word: if they are another
            // loop's, that word has moved on and no slice is taken with them.
            const std::uint64_t word = claim_.load();
            const auto *run = run_.load();
            const std::size_t slices = slices_.load();
            if ((word & kClosed) == kClosed || k >= helpers_.load())
                continue;
            for (std::size_t i; Claim(word >> 32, slices, i);) {
                (*run)(i);
                if (done_.fetch_add(1) + 1 == slices)
                    finished_.WakeAll();
            }
        }
    }

    std::mutex loop_;
    // Atomics, every access sequentially consistent: a handful per loop.
    std::atomic<std::uint64_t> claim_{0};
    std::atomic<const std::function<void(std::size_t)> *> run_{nullptr};
    std::atomic<std::size_t> slices_{0}, helpers_{0}, done_{0};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stopping_{false};
    parallel::TSleepPoint wake_, finished_; // helpers wait on the first, the caller on the second
    std::vector<std::thread> threads_;      // the caller's alone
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
