#pragma once
// Values made from texts, shared by threads that meet the same texts: a
// thread that finds a text's value here copies it instead of making it
// again. It only saves work: a text not found, or not put because the map is
// full, is made by the thread that needs it, and a value is the same
// whichever thread made it (a pure function of its text), so that what the
// threads compute never depends on the map.
//
// A fixed table of pointers to entries that the callers own, each set once,
// with bounded probing, so that a full table only stops taking entries.
//
// Errors: std::bad_alloc from the constructor. Threads: Find and Put from any
// number of threads at once; an entry must stay where it is, unchanged, as
// long as the map lives.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

namespace vimorel {

template <typename TValue> class TSharedTextMap {
public:
    struct TEntry {
        std::string_view text;
        TValue value;
    };

    // Room for about `capacity` entries (rounded up to a power of two).
    explicit TSharedTextMap(std::size_t capacity) {
        while (std::size_t{1} << bits_ < capacity)
            ++bits_;
        slots_ = std::make_unique<std::atomic<const TEntry *>[]>(std::size_t{1} << bits_);
    }

    // The value put for `text` (its hash `hash`, any well-mixed one), or null.
    const TValue *Find(std::string_view text, std::size_t hash) const {
        for (std::size_t s = Slot(hash), probes = 0; probes < kProbes; s = (s + 1) & Mask(), ++probes) {
            const TEntry *entry = slots_[s].load(std::memory_order_acquire);
            if (entry == nullptr)
                return nullptr;
            if (entry->text == text)
                return &entry->value;
        }
        return nullptr;
    }

    // Offers `entry` for its text; false when the table has no room near its
    // hash. A text already put keeps its first entry.
    bool Put(const TEntry &entry, std::size_t hash) {
        for (std::size_t s = Slot(hash), probes = 0; probes < kProbes; s = (s + 1) & Mask(), ++probes) {
            const TEntry *held = nullptr;
            if (slots_[s].compare_exchange_strong(held, &entry, std::memory_order_release,
                                                  std::memory_order_acquire) ||
                held->text == entry.text)
                return true;
        }
        return false;
    }

private:
    static constexpr std::size_t kProbes = 16;
    std::size_t Mask() const { return (std::size_t{1} << bits_) - 1; }
    // The high bits: a caller's own tables may take the low ones.
    std::size_t Slot(std::size_t hash) const { return (hash >> 32 ^ hash) & Mask(); }

    int bits_ = 4;
    std::unique_ptr<std::atomic<const TEntry *>[]> slots_;
};

} // namespace vimorel
