#pragma once
// The wider search's candidates from one edit: rows whose whole folded last
// (or first) names are one letter apart (one_edit.h) and whose other folded
// keys are equal. The distinct names are indexed by their deletion
// neighbourhood (each name and the names one deletion away from it): two
// names one edit apart share one of these. Their rows are then joined
// through the rows ordered by (name, other key), as TGroupJoiner does.
//
// Internal to the wider search.

#include "export_layout.h"
#include "search/pairs/pair_group_joins.h"
#include "search/pairs/pair_keys.h"
#include "table/cell_table.h"

#include <vector>

namespace vimorel::pairs {

// Which name an edit is looked for in (its whole folded text, and that
// text's second hash), and the key the rows must share besides.
struct TEditedName {
    TName name;
    TNameKey same;
    int column; // the name's cells
    TJoin join;
};
inline constexpr TEditedName kEditedLastName = {
    TName::Last, {TName::First, TNameText::Folded}, column::kLastName, TJoin::EditLast};
inline constexpr TEditedName kEditedFirstName = {
    TName::First, {TName::Last, TNameText::Folded}, column::kFirstName, TJoin::EditFirst};

// The candidates of one edit in `edited`, appended to `candidates`; each
// step on several threads for a large table.
void FindEdits(const TCellTable &table, const TRowKeys &keys, const TEvidenceHashes &evidence,
               const TEditedName &edited, std::vector<TCandidate> &candidates);

} // namespace vimorel::pairs
