#pragma once
// A fixed set of 32-bit keys asked about many times over: an open table, so
// that a row's question costs one or two probes where a binary search in a
// sorted list costs a dozen ill-guessed branches.
//
// Errors: std::bad_alloc. Threads: Has only reads; any number at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vimorel {

class TKeySet {
public:
    // The set of `keys` (any order, repeats allowed; key 0 is never held).
    explicit TKeySet(std::span<const std::uint32_t> keys) {
        while ((std::size_t{1} << bits_) < 2 * keys.size())
            ++bits_;
        slots_ = std::make_unique<std::uint32_t[]>(std::size_t{1} << bits_);
        for (const std::uint32_t key : keys)
            if (key != 0)
                for (std::size_t s = Slot(key);; s = (s + 1) & Mask())
                    if (slots_[s] == key || slots_[s] == 0) {
                        slots_[s] = key;
                        break;
                    }
    }

    bool Has(std::uint32_t key) const {
        if (key == 0)
            return false;
        for (std::size_t s = Slot(key);; s = (s + 1) & Mask())
            if (slots_[s] == key)
                return true;
            else if (slots_[s] == 0)
                return false;
    }

private:
    std::size_t Mask() const { return (std::size_t{1} << bits_) - 1; }
    // The keys may be hashes already, or not: they are spread once more.
    std::size_t Slot(std::uint32_t key) const {
        return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }

    int bits_ = 1;
    std::unique_ptr<std::uint32_t[]> slots_;
};

} // namespace vimorel
