// Windows backend of the collation: the system's own word sort for the user's
// locale, CompareStringA with NORM_IGNORECASE, which is the order by
// definition. The "A" functions read the bytes in the locale's ANSI code page,
// which is Windows-1252 for a French user.
#include "sort/collation.h"

#include "support/under_wine.h"
#include "support/windows_api.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vimorel {

namespace {

constexpr DWORD kFlags = NORM_IGNORECASE;

// Under Wine, LCMapStringA takes the process heap's lock for a text of more
// than 128 characters or with a hyphen or an apostrophe (the buffers of its
// sort key): threads that make keys side by side queue on that lock, and one
// that loses its processor while holding it stops them all (a sort on fifteen
// threads ran five times slower than on two). There the threads take turns
// in a few lanes, each a slim lock; Windows itself needs no turns.
class TKeyLanes {
public:
    TKeyLanes() : used_(UnderWine()) {}
    // Holds the lane of the calling thread, if lanes are used, while alive.
    class THold {
    public:
        explicit THold(TKeyLanes &lanes) {
            if (!lanes.used_)
                return;
            thread_local const std::size_t lane = lanes.next_.fetch_add(1, std::memory_order_relaxed) % kLanes;
            lock_ = &lanes.locks_[lane];
            AcquireSRWLockExclusive(lock_);
        }
        ~THold() {
            if (lock_)
                ReleaseSRWLockExclusive(lock_);
        }
        THold(const THold &) = delete;
        THold &operator=(const THold &) = delete;

    private:
        SRWLOCK *lock_ = nullptr;
    };

private:
    static constexpr std::size_t kLanes = 3; // of one to three, measured the fastest
    bool used_ = false;
    std::atomic<std::size_t> next_{0};
    SRWLOCK locks_[kLanes] = {SRWLOCK_INIT, SRWLOCK_INIT, SRWLOCK_INIT};
};

TKeyLanes keyLanes;

int CheckedLength(std::size_t size) {
    if (size > INT_MAX)
        throw std::length_error("CollateTexts: text too long");
    return static_cast<int>(size);
}

[[noreturn]] void FailSetUp(const char *what) {
    throw std::runtime_error(std::string("Windows collation failed: ") + what + " (error " +
                             std::to_string(GetLastError()) + ")");
}

// The system's sort key of `text` (LCMAP_SORTKEY), without its final 0 byte:
// the bytes [0, returned size) of `key`. Comparing two such keys byte by byte
// is documented to give CompareString's order, and a key holds no other 0 byte.
std::size_t WholeSortKey(const std::string &text, std::vector<std::uint8_t> &key) {
    // The function refuses an empty source; an empty C string is the same text.
    const int length = text.empty() ? -1 : CheckedLength(text.size());
    const auto map = [&](char *to, int size) {
        const TKeyLanes::THold lane(keyLanes);
        return LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kFlags, text.c_str(), length, to, size);
    };
    if (key.size() < 64 + 4 * text.size())
        key.resize(64 + 4 * text.size());
    int size = map(reinterpret_cast<char *>(key.data()), CheckedLength(key.size()));
    if (size == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        key.resize(static_cast<std::size_t>(map(nullptr, 0)));
        size = map(reinterpret_cast<char *>(key.data()), CheckedLength(key.size()));
    }
    if (size <= 0)
        FailSetUp("LCMapStringA");
    return static_cast<std::size_t>(size - 1);
}

} // namespace

int CollateTexts(std::string_view a, std::string_view b) {
    const int result = CompareStringA(LOCALE_USER_DEFAULT, kFlags, a.data(), CheckedLength(a.size()),
                                      b.data(), CheckedLength(b.size()));
    if (result == 0)
        FailSetUp("CompareStringA");
    return result - CSTR_EQUAL;
}

bool SortKeyPart(std::span<const std::string_view> pieces, std::size_t offset, std::span<std::uint8_t> out) {
    // The system makes keys of whole texts only.
    thread_local std::string text;
    thread_local std::vector<std::uint8_t> key;
    text.clear();
    for (const std::string_view piece : pieces)
        text += piece;
    const std::size_t keySize = WholeSortKey(text, key);
    const std::size_t from = std::min(offset, keySize);
    const std::size_t size = std::min(out.size(), keySize - from);
    std::copy_n(key.begin() + static_cast<std::ptrdiff_t>(from), size, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(), std::uint8_t{0});
    return offset + out.size() > keySize;
}

} // namespace vimorel
