#pragma once
// Which pairs the decisions file lists, in which order, and the groups their
// rows form: the rule is written once here, and the list `vimorel-cli pairs`
// writes, the file the window saves and the group numbers the window shows
// all follow it (decisions_file.h, ui/likely_pairs.h).
//
// Errors: std::bad_alloc when memory runs out; nothing else throws. Threads:
// a long list's decisions are looked up (TKnownPairs::Find, which only reads),
// its rows joined and its groups numbered on several threads
// (parallel_for.h); the same result for every thread count.

#include "decisions/known_pairs.h" // TDecision, TKnownPairs
#include "search/pairs/pair_search.h"
#include "support/joined_groups.h"
#include "table/cell_table.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vimorel {

// ---- Which pairs are listed, in which order -------------------------------------------
// The order rule of the list, and so of the decisions file: first the pairs
// found without a decision (those of the strength kept: `weakest` and
// stronger) and those marked « doublon », in the search's order; then the
// pairs found marked « pas un doublon », in the search's order; last the
// decisions whose pair is no longer found, in the order read. A decided pair
// is listed whatever its strength. So a list written with --known D.csv,
// given back as D.csv on the same export, is written again byte for byte.
enum class TListPart : std::uint8_t { Unlisted, First, AfterThem };

constexpr TListPart ListPartOf(TPairStrength strength, TDecision decision, TPairStrength weakest) {
    if (decision == TDecision::NotDuplicate)
        return TListPart::AfterThem;
    return decision == TDecision::Duplicate || strength <= weakest ? TListPart::First : TListPart::Unlisted;
}

// The pairs found sorted by the rule, in their order: the indexes of those
// of the first part appended to `first`, of those marked « pas un doublon »
// to `after`. decisionOf(i) gives pair i's decision, called once for each
// pair, in order.
template <typename TDecisionOf>
void SplitByListing(std::span<const TPair> pairs, TDecisionOf &&decisionOf, TPairStrength weakest,
                    std::vector<std::uint32_t> &first, std::vector<std::uint32_t> &after) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const TListPart part = ListPartOf(pairs[i].strength, decisionOf(i), weakest);
        if (part != TListPart::Unlisted)
            (part == TListPart::First ? first : after).push_back(static_cast<std::uint32_t>(i));
    }
}

struct TListing {
    std::vector<std::uint32_t> order; // the pairs listed, as indexes into the search's pairs
    std::vector<TDecision> decisions; // each pair's decision, by its index (empty without decisions)
    std::vector<std::uint8_t> found;  // each decision, whether its pair is listed now
};

// Each pair's place among known.Decisions(), -1 where it has none.
std::vector<std::int64_t> DecisionPlaces(const TCellTable &table, std::span<const TPair> pairs,
                                         const TKnownPairs &known);

// The listing of `pairs` (FindLikelyDuplicates' result on `table`) with
// these decisions and this weakest strength.
TListing ListPairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                   TPairStrength weakest);

// The listing's order from each pair's decision already known (by its index).
std::vector<std::uint32_t> ListingOrder(std::span<const TPair> pairs, std::span<const TDecision> decisions,
                                        TPairStrength weakest);

// ---- The groups ----------------------------------------------------------------------
// The rows joined by the listed pairs form groups (a person entered three
// times: three pairs, one group), numbered 1, 2, ... in the order of each
// group's first line in the listing. The joins do not depend on the order
// (the window numbers its groups anew after each decision on the same joins).
class TPairGroups {
public:
    // Each of the table's rows alone.
    explicit TPairGroups(int rowCount);

    // Joins the rows of the pairs pairs[order[k]], on several threads for many.
    void Join(std::span<const TPair> pairs, std::span<const std::uint32_t> order);
    // Joins one pair's rows.
    void Join(const TPair &pair);

    // The groups of the pairs pairs[order[k]], numbered anew in that order,
    // on several threads for many (a NumberOn that follows starts anew too).
    std::vector<std::uint32_t> Numbers(std::span<const TPair> pairs, std::span<const std::uint32_t> order);
    // One listed pair's group, numbered on from the NumberOn calls before,
    // for a list written as the search hands it over: NumberOn(pairs[order[k]])
    // for k = 0, 1, ... gives Numbers(pairs, order), of which it is the rule.
    std::uint32_t NumberOn(const TPair &pair);

private:
    std::size_t rows_;
    TJoinedGroups joined_;
    std::vector<std::uint32_t> number_; // NumberOn's: each group's number by its root, 0 until numbered
    std::uint32_t numbered_ = 0;
};

// The groups of the listed pairs pairs[order[k]], joined and numbered at once.
std::vector<std::uint32_t> PairGroups(int rowCount, const std::vector<TPair> &pairs,
                                      const std::vector<std::uint32_t> &order);

} // namespace vimorel
