#pragma once
// Memory helpers for large blocks (a loaded file, the cell store of a million
// rows), whose cost is mostly the kernel handing out fresh pages: huge pages
// asked for, unused pages given back, pages faulted in ahead of a pass. None
// of them changes a byte of the blocks; each only changes what they cost.

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace vimorel {

// Asking for huge pages cuts the page faults of a large block by about 500.
// Advises the kernel to back [data, data + bytes) with huge pages where it
// can; call it before the block is first written. A no-op where unsupported.
void AdviseHugePages(const void *data, std::size_t bytes);

// Gives the pages wholly inside [data, data + bytes) back to the kernel; they
// read as zeros if touched again. For memory the caller owns but no longer
// uses, such as a vector's capacity beyond its size.
void ReleasePages(void *data, std::size_t bytes);

// An uninitialised heap block of `size` bytes, with that advice taken.
std::unique_ptr<char[]> AllocateLargeBlock(std::size_t size);

// Reserves room for `count` elements in an empty or small vector, with that
// advice.
template <typename T, typename A> void ReserveLarge(std::vector<T, A> &v, std::size_t count) {
    if (count <= v.capacity())
        return;
    std::vector<T, A> fresh;
    fresh.reserve(count);
    AdviseHugePages(fresh.data(), count * sizeof(T));
    fresh.insert(fresh.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    v.swap(fresh);
}

// Faults in the pages of blocks that one pass is about to fill, on a thread of
// its own, so that the pass does not stop at each fresh page: on a virtual
// machine a fresh page can cost more than filling it. The thread stays at most
// kLead bytes ahead of what the pass says it has filled, so that a block
// reserved larger than it turns out to need costs no more memory than that.
// Faulting a page in changes none of its bytes. Does nothing where the system
// cannot fault in without writing, or for blocks too small to gain from it.
class TPageFaultAhead {
public:
    static constexpr std::size_t kBlocks = 2;
    static constexpr std::size_t kLead = std::size_t{64} << 20;
    struct TBlock {
        const void *data = nullptr;
        std::size_t bytes = 0;
    };
    explicit TPageFaultAhead(const std::array<TBlock, kBlocks> &blocks);
    ~TPageFaultAhead() { Stop(); }
    TPageFaultAhead(const TPageFaultAhead &) = delete;
    TPageFaultAhead &operator=(const TPageFaultAhead &) = delete;

    // The pass has filled the first `bytes` of block `block`.
    void Filled(std::size_t block, std::size_t bytes) {
        filled_[block].store(bytes, std::memory_order_relaxed);
    }
    // Ends the thread; for a pass that is over, or whose blocks have moved.
    void Stop();

private:
    void Run();

    std::array<TBlock, kBlocks> blocks_;
    std::array<std::atomic<std::size_t>, kBlocks> filled_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Returns the memory of a vector's capacity beyond its size to the kernel,
// without moving its elements (a table that has just lost most of its rows).
template <typename T, typename A> void ReleaseUnusedCapacity(std::vector<T, A> &v) {
    ReleasePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

// Errors: only the allocations fail: AllocateLargeBlock with std::bad_alloc,
// ReserveLarge with what std::vector::reserve throws (std::bad_alloc,
// std::length_error), the vector left as it was. The kernel's refusals are
// not errors: advice refused, pages not given back or not faulted in leave
// the blocks as they are and only cost speed. TPageFaultAhead never throws:
// when no thread can be had (std::thread's std::system_error), it faults
// nothing in and the pass takes its own page faults, as without it.
//
// Threads: TPageFaultAhead alone runs a thread of its own, which faults pages
// in and writes no byte of the blocks; Filled and Stop are for the pass's
// thread, and the blocks must stay mapped until Stop or destruction.

} // namespace vimorel
