// operator new and delete from a heap per thread (thread_heaps.h).
#include "support/thread_heaps.h"

#include "support/windows_api.h"

#include <cstddef>
#include <iterator> // std::size
#include <new>

namespace {

// Each block starts with the heap it came from, padded to keep the 16-byte
// alignment HeapAlloc gives.
constexpr std::size_t kHeader = 16;
static_assert(sizeof(HANDLE) <= kHeader);

// The heaps of threads that ended, for the next ones. A plain lock and an
// array that never shrinks: a handful of threads end in a run.
SRWLOCK spareLock = SRWLOCK_INIT;
HANDLE spareHeaps[64];
std::size_t spareCount = 0;

HANDLE TakeSpareOrNewHeap() {
    AcquireSRWLockExclusive(&spareLock);
    const HANDLE spare = spareCount > 0 ? spareHeaps[--spareCount] : nullptr;
    ReleaseSRWLockExclusive(&spareLock);
    if (spare)
        return spare;
    const HANDLE created = HeapCreate(0, 0, 0);
    return created ? created : GetProcessHeap();
}

void KeepSpare(HANDLE heap) {
    AcquireSRWLockExclusive(&spareLock);
    if (spareCount < std::size(spareHeaps))
        spareHeaps[spareCount++] = heap; // else it stays with its blocks, unused
    ReleaseSRWLockExclusive(&spareLock);
}

thread_local HANDLE threadHeap = nullptr; // trivial: usable until the thread's very end

// Gives the thread's heap back when the thread ends; what the thread still
// allocates after that comes from the process's heap.
struct THeapReturn {
    ~THeapReturn() {
        if (threadHeap && threadHeap != GetProcessHeap())
            KeepSpare(threadHeap);
        threadHeap = GetProcessHeap();
    }
};

HANDLE ThreadHeap() {
    if (!threadHeap) {
        threadHeap = TakeSpareOrNewHeap();
        thread_local THeapReturn giveBack;
        (void)giveBack;
    }
    return threadHeap;
}

void *Allocate(std::size_t size) noexcept {
    if (size > static_cast<std::size_t>(-1) - kHeader)
        return nullptr;
    const HANDLE heap = ThreadHeap();
    auto *block = static_cast<unsigned char *>(HeapAlloc(heap, 0, size + kHeader));
    if (!block)
        return nullptr;
    *reinterpret_cast<HANDLE *>(block) = heap;
    return block + kHeader;
}

void Free(void *p) noexcept {
    if (!p)
        return;
    unsigned char *block = static_cast<unsigned char *>(p) - kHeader;
    HeapFree(*reinterpret_cast<HANDLE *>(block), 0, block);
}

void *AllocateOrThrow(std::size_t size) {
    for (;;) {
        if (void *p = Allocate(size == 0 ? 1 : size))
            return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void *AllocateOrNull(std::size_t size) noexcept {
    try {
        return AllocateOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void *operator new(std::size_t size) { return AllocateOrThrow(size); }
void *operator new[](std::size_t size) { return AllocateOrThrow(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return AllocateOrNull(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return AllocateOrNull(size); }
void operator delete(void *p) noexcept { Free(p); }
void operator delete[](void *p) noexcept { Free(p); }
void operator delete(void *p, std::size_t) noexcept { Free(p); }
void operator delete[](void *p, std::size_t) noexcept { Free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { Free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { Free(p); }
