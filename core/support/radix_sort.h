#pragma once
// Items ordered by a 32-bit key, equal keys kept in their order: a radix sort
// (least significant digit first, 11 bits at a time), for the large arrays of
// (key, row) that the wider search groups. A digit that all items share costs
// one counting pass and no move.
//
// Errors: std::bad_alloc (the spare room), and what keyOf throws.
// SortRunsBy orders items already grouped into runs, within each run.
//
// Threads: SortBy on a vector of kThreadedFrom items or more, `threaded`,
// runs on several threads (parallel_parts.h), and SortRunsBy on `parts`;
// keyOf must then be callable from several at once. The order is the same
// for every thread count.

#include "support/key_groups.h" // CutsBetween
#include "support/parallel_parts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vimorel {

// Orders `items` by keyOf(item), a std::uint32_t, with `spare` (as long) to
// move them through.
template <typename T, typename TKeyOf> void SortSpanBy(std::span<T> items, std::span<T> spare, TKeyOf keyOf) {
    constexpr int kDigitBits = 11;
    constexpr int kDigits = (32 + kDigitBits - 1) / kDigitBits;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    if (items.size() < 256) {
        std::stable_sort(items.begin(), items.end(),
                         [&](const T &x, const T &y) { return keyOf(x) < keyOf(y); });
        return;
    }
    std::array<std::array<std::uint32_t, kBuckets>, kDigits> counts{};
    for (const T &item : items)
        for (int d = 0; d < kDigits; ++d)
            ++counts[static_cast<std::size_t>(d)][(keyOf(item) >> (d * kDigitBits)) & (kBuckets - 1)];
    std::span<T> from = items, to = spare;
    for (int d = 0; d < kDigits; ++d) {
        auto &c = counts[static_cast<std::size_t>(d)];
        const int shift = d * kDigitBits;
        if (c[(keyOf(from.front()) >> shift) & (kBuckets - 1)] == from.size())
            continue; // one digit for all: nothing to move
        std::uint32_t at = 0;
        for (std::uint32_t &n : c)
            at += std::exchange(n, at);
        for (const T &item : from)
            to[c[(keyOf(item) >> shift) & (kBuckets - 1)]++] = item;
        std::swap(from, to);
    }
    if (from.data() != items.data())
        std::copy(from.begin(), from.end(), items.begin());
}

// The same for a vector, `spare` resized to it; a large one is first cut by
// the key's top byte on several threads (each part's items kept in their
// order), then each top byte's items are sorted on their own.
template <typename T, typename TKeyOf>
void SortBy(std::vector<T> &items, std::vector<T> &spare, TKeyOf keyOf, bool threaded = true) {
    const std::size_t n = items.size();
    spare.resize(n);
    const unsigned parts = threaded ? PartsFor(n) : 1;
    if (parts == 1) {
        SortSpanBy(std::span<T>(items), std::span<T>(spare), keyOf);
        return;
    }
    constexpr std::size_t kTops = 256;
    std::vector<std::array<std::size_t, kTops>> counts(parts);
    ForParts(n, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
        counts[p].fill(0);
        for (std::size_t i = begin; i < end; ++i)
            ++counts[p][keyOf(items[i]) >> 24];
    });
    std::array<std::size_t, kTops + 1> tops{};
    std::size_t at = 0;
    for (std::size_t t = 0; t < kTops; ++t) {
        tops[t] = at;
        for (auto &c : counts)
            at += std::exchange(c[t], at);
    }
    tops[kTops] = n;
    ForParts(n, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
        auto &c = counts[p];
        for (std::size_t i = begin; i < end; ++i)
            spare[c[keyOf(items[i]) >> 24]++] = items[i];
    });
    ForParts(kTops, parts, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t)
            SortSpanBy(std::span<T>(spare).subspan(tops[t], tops[t + 1] - tops[t]),
                       std::span<T>(items).subspan(tops[t], tops[t + 1] - tops[t]), keyOf);
    });
    items.swap(spare);
}

// Sorts a few items by less(x, y), equal ones kept in their order.
template <typename T, typename TLess> void InsertionSort(std::span<T> items, TLess less) {
    for (std::size_t i = 1; i < items.size(); ++i) {
        const T item = items[i];
        std::size_t j = i;
        for (; j > 0 && less(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

// Orders each run of `items` (neighbours for which together(x, y) holds),
// equal items kept in their order, for items sorted on a first key whose
// runs are mostly short: one then sorted in place by less(x, y), a long one
// by radix on each of keyOf..., the least significant first (which must give
// the order less gives). `spare` is resized to the items; the runs are cut
// into `parts` for several threads.
template <typename T, typename TTogether, typename TLess, typename... TKeyOf>
void SortRunsBy(std::vector<T> &items, std::vector<T> &spare, unsigned parts, TTogether together, TLess less,
                TKeyOf... keyOf) {
    constexpr std::size_t kShortRun = 32;
    spare.resize(items.size());
    const std::span<T> all(items), room(spare);
    const std::vector<std::size_t> cuts =
        CutsBetween(items.size(), parts, [&](std::size_t i) { return together(items[i], items[i - 1]); });
    RunTasks(parts, parts > 1, [&](unsigned p) {
        for (std::size_t i = cuts[p]; i < cuts[p + 1];) {
            std::size_t j = i + 1;
            while (j < cuts[p + 1] && together(items[j], items[i]))
                ++j;
            const std::span<T> run = all.subspan(i, j - i);
            if (run.size() <= kShortRun)
                InsertionSort(run, less);
            else
                (SortSpanBy(run, room.subspan(i, j - i), keyOf), ...);
            i = j;
        }
    });
}

} // namespace vimorel
