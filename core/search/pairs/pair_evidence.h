#pragma once
// The evidence of the wider search: the value under which each kind of field
// (pair_kinds.h) is compared, the values so common that they say nothing, and
// the kinds two rows share.
//
// Texts are Windows-1252. Internal to the wider search.

#include "search/pairs/pair_keys.h"
#include "table/cell_table.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vimorel::pairs {

// The cells a row's keys and evidence are read from: the last and first
// names, then each kind of evidence's columns, in the order of the kinds.
inline constexpr std::size_t kReadColumnCount = [] {
    std::size_t n = 2;
    for (const TEvidenceKind &kind : kEvidenceKinds)
        n += kind.secondColumn == kNoColumn ? 1 : 2;
    return n;
}();
inline constexpr std::array<int, kReadColumnCount> kReadColumns = [] {
    std::array<int, kReadColumnCount> columns{column::kLastName, column::kFirstName};
    std::size_t at = 2;
    for (const TEvidenceKind &kind : kEvidenceKinds) {
        columns[at++] = kind.column;
        if (kind.secondColumn != kNoColumn)
            columns[at++] = kind.secondColumn;
    }
    return columns;
}();

// The cell, empty beyond the table's columns.
inline std::string_view CellOf(const TCellTable &table, int column, int row) {
    return column < table.ColCount() ? table.Cells(column, row) : std::string_view{};
}

// The value under which the row's field of kind `kind` (an index into
// kEvidenceKinds) is compared; empty when it says nothing. It is the trimmed
// cell itself where the value is the cell as written, else written in `room`
// (valid until `room` is used again).
std::string_view EvidenceValueOf(const TCellTable &table, int row, int kind, std::string &room);
// The KeyHash of each kind's value of the row, in the order of the kinds.
void EvidenceHashesOf(const TCellTable &table, int row, std::string &room,
                      std::span<TKey, kPairEvidenceCount> out);

// The values of one kind that more than kCommonValueRows rows hold (a
// placeholder telephone, the school's address) made 0, found among the
// hashes in order; `values` and `spare` are the room it sorts them in.
void DropCommonValues(std::vector<TKey> &hashes, std::size_t rowsAfterHeader, unsigned parts,
                      std::vector<TKey> &values, std::vector<TKey> &spare);

// The kinds of evidence two rows share (TPairEvidence bits), checked on the
// values, not only on their hashes. One per thread.
class TSharedEvidence {
public:
    unsigned Of(const TCellTable &table, const TEvidenceHashes &hashes, int a, int b);

private:
    bool SameValue(const TCellTable &table, int kind, int a, int b);
    std::string roomA_, roomB_;
};

} // namespace vimorel::pairs
