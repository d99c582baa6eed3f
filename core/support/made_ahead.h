#pragma once
// Blocks of a pass made on a second thread while the pass works on the ones
// before: a loop that only fetches and copies bytes (the rows of a sorted
// table, all over memory) runs beside the loop that works on the copies.
//
// A pass takes blocks 0, 1, 2 ... in order, each made by a function that
// returns false once there are no more. With `ahead` and more than one
// processor, a thread of its own makes them, up to kRing blocks ahead of the
// last one the pass is done with; otherwise (and when no thread can be had)
// each is made when it is taken. Both give the same blocks in the same order.
//
// The hand-over is a mutex and two condition variables: each side changes
// its count under the mutex and wakes the other. (Atomic waits missed a
// wake-up under Wine and hung the search.)

#include <condition_variable>
#include <cstddef>   // block numbers
#include <exception> // the maker's failure, handed to the taker
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error> // no thread to be had
#include <thread>
#include <utility>
#include <vector>

namespace vimorel {

// From this many rows on, a pass over a table's rows gains from having its
// blocks made ahead; a shorter pass is over before a thread would have started.
constexpr int kMadeAheadFromRows = 1 << 16;

template <typename TBlock> class TMadeAhead {
public:
    // Fills the block (a slot used again: it holds an earlier block) with
    // block b and returns true, or returns false when there is no block b.
    // Called for b = 0, 1, 2 ... in turn, and not again once it returned false.
    using TMake = std::function<bool(std::size_t b, TBlock &block)>;
    static constexpr std::size_t kRing = 4; // blocks made ahead, at most

    TMadeAhead(bool ahead, TMake make) : make_(std::move(make)) {
        if (!ahead || std::thread::hardware_concurrency() < 2)
            return;
        ring_.resize(kRing);
        try {
            thread_ = std::thread([this] { MakeAhead(); });
        } catch (const std::system_error &) {
            ring_.resize(1); // the blocks are made as they are taken
        }
    }
    // Stops the thread, whether it is making a block, waiting for the pass or done.
    ~TMadeAhead() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        takenChanged_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }
    TMadeAhead(const TMadeAhead &) = delete;
    TMadeAhead &operator=(const TMadeAhead &) = delete;

    // Block b, valid until Done(b) or the next Take; b is 0 for the first
    // call, then one more than the previous.
    const TBlock &Take(std::size_t b) {
        TBlock &block = ring_[b % ring_.size()];
        if (!thread_.joinable()) {
            if (!make_(b, block))
                throw std::logic_error("TMadeAhead: block beyond the last one");
            return block;
        }
        std::unique_lock lock(mutex_);
        madeChanged_.wait(lock, [&] { return made_ > b || ended_; });
        if (made_ > b)
            return block;
        if (error_)
            std::rethrow_exception(error_);
        throw std::logic_error("TMadeAhead: block beyond the last one");
    }
    // The pass is done with block b: its slot may receive a later block.
    void Done(std::size_t b) {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            taken_ = b + 1;
        }
        takenChanged_.notify_one();
    }

    // Whether a thread of its own makes the blocks.
    bool OnThread() const { return thread_.joinable(); }

    // Errors: Take throws what the make function threw for that block (on
    // the thread, the exception is kept and thrown by the Take of the first
    // block it did not make), and std::logic_error when there is no block b.
    // The constructor throws only what moving the function or making the
    // slots throws (std::bad_alloc); no thread to be had only means no thread.
    //
    // Threads: with OnThread(), the make function runs on that thread,
    // beside the pass: it must only read what the pass does not change, and
    // write only the block it is given. Take and Done are for one thread, the
    // pass's.

private:
    void MakeAhead() {
        std::exception_ptr error;
        try {
            for (std::size_t b = 0;; ++b) {
                {
                    std::unique_lock lock(mutex_);
                    takenChanged_.wait(lock, [&] { return b < taken_ + kRing || stop_; });
                    if (stop_)
                        return;
                }
                if (!make_(b, ring_[b % kRing]))
                    break;
                {
                    const std::lock_guard lock(mutex_);
                    made_ = b + 1;
                }
                madeChanged_.notify_one();
            }
        } catch (...) { // out of memory: the taker fails with it
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
            error_ = error;
        }
        madeChanged_.notify_one();
    }

    TMake make_;
    std::vector<TBlock> ring_ = std::vector<TBlock>(1);
    std::mutex mutex_; // guards what follows, up to the thread
    std::condition_variable madeChanged_, takenChanged_;
    std::size_t made_ = 0;  // blocks made
    std::size_t taken_ = 0; // blocks done with
    bool ended_ = false;    // no block will be made any more
    bool stop_ = false;
    std::exception_ptr error_; // why making ended, if it failed
    std::thread thread_;
};

} // namespace vimorel
