#pragma once
// Items 0 .. n-1 joined into groups on several threads at once (a union-find
// whose joins may run side by side): a join points the larger of the two
// groups' roots at the smaller by compare-and-swap, trying again when another
// join moved it first, so that each group's root is its smallest item,
// whatever the order of the joins and the threads they ran on.
//
// Errors: std::bad_alloc. Threads: Join and Root may run on several threads
// at once; a Root that runs beside a Join may give a root that a later join
// moves. Once the joins are done (the loop that ran them has returned), Root
// gives each group's smallest item.

#include "support/parallel_parts.h"
#include "support/prefetch.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>

namespace vimorel {

class TJoinedGroups {
public:
    // Each item alone; the items set up in `parts` parts side by side.
    TJoinedGroups(std::size_t items, unsigned parts)
        : parent_(std::make_unique_for_overwrite<std::uint32_t[]>(items)) {
        ForParts(items, parts, [&](unsigned, std::size_t begin, std::size_t end) {
            std::iota(parent_.get() + begin, parent_.get() + end, static_cast<std::uint32_t>(begin));
        });
    }

    // The root of the item's group (halving the way up as it goes).
    std::uint32_t Root(std::uint32_t item) {
        for (;;) {
            const std::uint32_t up = Parent(item).load(std::memory_order_relaxed);
            if (up == item)
                return item;
            // Still in the group: an item that is no root stays none, and every
            // way up goes to smaller items.
            const std::uint32_t upper = Parent(up).load(std::memory_order_relaxed);
            if (upper != up)
                Parent(item).store(upper, std::memory_order_relaxed);
            item = upper;
        }
    }

    // Starts fetching the item's way up, for a loop over items all over the range.
    void Fetch(std::uint32_t item) const { Prefetch(parent_.get() + item); }

    // Joins the groups of a and b.
    void Join(std::uint32_t a, std::uint32_t b) {
        for (;;) {
            a = Root(a);
            b = Root(b);
            if (a == b)
                return;
            if (a > b)
                std::swap(a, b);
            std::uint32_t expected = b;
            if (Parent(b).compare_exchange_strong(expected, a, std::memory_order_relaxed))
                return;
        }
    }

private:
    std::atomic_ref<std::uint32_t> Parent(std::uint32_t item) { return std::atomic_ref(parent_[item]); }

    std::unique_ptr<std::uint32_t[]> parent_;
};

} // namespace vimorel
