/*
 * Turns the search's pairs and the user's decisions into the order of the list, then numbers the
 * groups of rows that the listed pairs join. Both listing functions leave the sorting to
 * SplitByListing and put its second list behind its first; ListPairs also looks the decisions up
 * in the table's identifiers. The resulting order holds indexes into the pairs, which Join and
 * Numbers then walk. Joins come before numbers, since a later join can merge two groups already
 * numbered apart. The numbering state is kept between NumberOn calls and cleared by Numbers.
 */
#include "decisions/pair_listing.h"

#include "export_layout.h"
#include "support/parallel_for.h"
#include "support/parallel_parts.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>

namespace vimorel {

namespace {

constexpr std::size_t kLookupsPerSlice = 8192;

} // namespace

std::vector<std::int64_t> DecisionPlaces(const TCellTable &table, std::span<const TPair> pairs,
                                         const TKnownPairs &known) {
    // Each pair's in its own place, side by side (known.Find only reads).
    std::vector<std::int64_t> places(pairs.size(), -1);
    // Without decisions every place stays -1, and no cell of the table is read.
    if (known.Size() == 0)
        return places;
    ParallelFor(pairs.size(), kLookupsPerSlice, [&](const TSlice &slice) {
        for (std::size_t i = slice.begin; i < slice.end; ++i) {
            const TPair &pair = pairs[i];
            if (const auto place = known.Find(ShownCell(table, column::kIdentifier, pair.first),
                                              ShownCell(table, column::kIdentifier, pair.second)))
                places[i] = static_cast<std::int64_t>(*place);
        }
    });
    return places;
}

TListing ListPairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                   TPairStrength weakest) {
    TListing listing;
    // Here `decisions` and `found` stay empty, so a reader of the listing has to check their size
    // before indexing them by pair.
    if (known.Size() == 0) {
        // The first part alone, of pairs without decisions: found side by side for many.
        FillInParts(listing.order, pairs.size(), PartsFor(pairs.size()),
                    [&](unsigned, std::size_t begin, std::size_t end, std::uint32_t *out) {
                        std::uint32_t *const start = out;
                        for (std::size_t i = begin; i < end; ++i)
                            if (ListPartOf(pairs[i].strength, TDecision::None, weakest) == TListPart::First)
                                *out++ = static_cast<std::uint32_t>(i);
                        // The count actually written, which is below end - begin when the part
                        // holds pairs weaker than `weakest`.
                        return static_cast<std::size_t>(out - start);
                    });
        return listing;
    }
    const std::vector<std::int64_t> places = DecisionPlaces(table, pairs, known);
    // All None from the start, so the callback below writes only the pairs that have a place.
    listing.decisions.assign(pairs.size(), TDecision::None);
    listing.found.assign(known.Size(), 0);
    std::vector<std::uint32_t> after;
    SplitByListing(
        pairs,
        [&](std::size_t i) {
            if (places[i] < 0)
                return TDecision::None;
            const auto place = static_cast<std::size_t>(places[i]);
            // Marked whatever the decision is; the entries still 0 after the split are the
            // decisions whose pair the search no longer finds.
            listing.found[place] = 1;
            return listing.decisions[i] = known.Decisions()[place].Decision();
        },
        weakest, listing.order, after);
    // With pair 0 undecided and strong enough, pair 1 marked NotDuplicate and pair 2 marked
    // Duplicate, `order` holds 0, 2 and `after` holds 1, which gives 0, 2, 1.
    listing.order.insert(listing.order.end(), after.begin(), after.end());
    return listing;
}

// `decisions` is indexed by pair without a check: it needs an entry for each pair, None included.
std::vector<std::uint32_t> ListingOrder(std::span<const TPair> pairs, std::span<const TDecision> decisions,
                                        TPairStrength weakest) {
    std::vector<std::uint32_t> order, after;
    // A pair goes to at most one of the two lists, so the insertion below fits in this room too.
    order.reserve(pairs.size());
    SplitByListing(
        pairs, [&](std::size_t i) { return decisions[i]; }, weakest, order, after);
    order.insert(order.end(), after.begin(), after.end());
    return order;
}

// ---- The groups ----------------------------------------------------------------------

TPairGroups::TPairGroups(int rowCount)
    : rows_(static_cast<std::size_t>(std::max(rowCount, 0))), joined_(rows_, PartsFor(rows_)) {}

void TPairGroups::Join(const TPair &pair) {
    joined_.Join(static_cast<std::uint32_t>(pair.first), static_cast<std::uint32_t>(pair.second));
}

void TPairGroups::Join(std::span<const TPair> pairs, std::span<const std::uint32_t> order) {
    const std::size_t listed = order.size();
    // The rows lie all over the table: fetched some lines ahead.
    constexpr std::size_t kAhead = 16;
    ForParts(listed, PartsFor(listed), [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            // The look ahead may pass this part's `end` into the next part's pairs, but not the
            // end of the list.
            if (k + kAhead < listed) {
                joined_.Fetch(static_cast<std::uint32_t>(pairs[order[k + kAhead]].first));
                joined_.Fetch(static_cast<std::uint32_t>(pairs[order[k + kAhead]].second));
            }
            Join(pairs[order[k]]);
        }
    });
}

// The pair's rows must be joined already: the root of `first` then stands for both. With (4,7),
// (1,2), (7,9) all joined, calls in that order return 1, 2, 1.
std::uint32_t TPairGroups::NumberOn(const TPair &pair) {
    if (number_.empty())
        number_.assign(rows_, 0);
    std::uint32_t &n = number_[joined_.Root(static_cast<std::uint32_t>(pair.first))];
    if (n == 0)
        n = ++numbered_;
    return n;
}

std::vector<std::uint32_t> TPairGroups::Numbers(std::span<const TPair> pairs,
                                                std::span<const std::uint32_t> order) {
    const std::size_t listed = order.size();
    const unsigned parts = PartsFor(listed);
    std::vector<std::uint32_t> groups(listed);
    number_.clear(); // anew, and so is the next NumberOn
    numbered_ = 0;
    if (parts == 1) {
        for (std::size_t k = 0; k < listed; ++k)
            groups[k] = NumberOn(pairs[order[k]]);
        // Otherwise a NumberOn that follows would number on from this list's last group.
        number_.clear();
        numbered_ = 0;
        return groups;
    }
    // On several threads, each step a loop over the list cut into parts: each
    // group's first line found, then the groups numbered in the order of
    // their first lines, as NumberOn numbers them.
    const auto forLines = [&](auto step) {
        ForParts(listed, parts, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k)
                step(k);
        });
    };
    constexpr std::size_t kAhead = 16;
    // Each line's group by its root for now, and each group's first line (by its root).
    constexpr std::uint32_t kNone = 0xffffffff;
    auto firstLine = std::make_unique_for_overwrite<std::uint32_t[]>(rows_);
    ForParts(rows_, PartsFor(rows_), [&](unsigned, std::size_t begin, std::size_t end) {
        std::fill(firstLine.get() + begin, firstLine.get() + end, kNone);
    });
    forLines([&](std::size_t k) {
        if (k + kAhead < listed)
            joined_.Fetch(static_cast<std::uint32_t>(pairs[order[k + kAhead]].first));
        const std::uint32_t root = joined_.Root(static_cast<std::uint32_t>(pairs[order[k]].first));
        // A root for the moment: the steps below use it to reach `firstLine`, and the last one
        // replaces it with the number.
        groups[k] = root;
        std::atomic_ref first(firstLine[root]);
        for (std::uint32_t seen = first.load(std::memory_order_relaxed); k < seen;)
            if (first.compare_exchange_weak(seen, static_cast<std::uint32_t>(k), std::memory_order_relaxed))
                break;
    });
    // Each part counts its first lines, then numbers them on from those of the parts before.
    const auto isFirst = [&](std::size_t k) { return firstLine[groups[k]] == k; };
    // One entry more than the parts: part p writes its count at p + 1, so after the running sum
    // before[p] is the total of the parts ahead of it. Counts 3, 1, 2 become 0, 3, 4, 6, and part
    // 1 numbers its group 4. Both loops must cut the list alike for this to hold.
    std::vector<std::uint32_t> before(parts + 1, 0);
    ForParts(listed, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        std::uint32_t count = 0;
        for (std::size_t k = begin; k < end; ++k)
            count += isFirst(k);
        before[part + 1] = count;
    });
    std::partial_sum(before.begin(), before.end(), before.begin());
    // Entries of lines that are not a group's first stay 0 and are not read.
    std::vector<std::uint32_t> numberAt(listed); // by a group's first line
    ForParts(listed, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        std::uint32_t number = before[part];
        for (std::size_t k = begin; k < end; ++k)
            if (isFirst(k))
                numberAt[k] = ++number;
    });
    // Overwrites the roots, so isFirst no longer holds from here on.
    forLines([&](std::size_t k) { groups[k] = numberAt[firstLine[groups[k]]]; });
    return groups;
}

std::vector<std::uint32_t> PairGroups(int rowCount, const std::vector<TPair> &pairs,
                                      const std::vector<std::uint32_t> &order) {
    TPairGroups groups(rowCount);
    groups.Join(pairs, order);
    return groups.Numbers(pairs, order);
}

} // namespace vimorel
