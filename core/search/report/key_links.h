#pragma once
// The first steps of the duplicate search: each row's keys (its normalized
// last and first names, kept in a name table), then the links between rows
// whose keys are equal, which give the pairs and their number before any
// report line is made.

#include "table/cell_table.h"

#include <cstdint> // the number of pairs
#include <vector>

namespace vimorel {

// The columns of the name table.
inline constexpr int kLastNameKeyColumn = 1;
inline constexpr int kFirstNameKeyColumn = 2;

// Refills `nameTable` (not `table`) with the keys of `table`'s rows: column 1
// of row r holds the normalized last name of row r, column 2 its normalized
// first name (name_normalization.h); column 0 and row 0 stay empty.
void FillNameTable(const TCellTable &table, TCellTable &nameTable);

// Rows are compared only within a run of rows whose last-name keys begin with
// the same byte; empty keys make a run of their own. Every row is linked to
// the next row of its run with the same two keys: a chain of rows that pair
// with each other, the same pairs in the same order as comparing each row
// with every following row of its run.
class TKeyLinks {
public:
    static constexpr int kNone = 0; // row 0 is never a data row

    // The links of the rows of a name table that FillNameTable made.
    explicit TKeyLinks(const TCellTable &nameTable);

    int RowCount() const { return static_cast<int>(next_.size()); }
    // The next row of the chain of `row` (in [0, RowCount)), or kNone.
    int Next(int row) const { return next_[static_cast<std::size_t>(row)]; }
    // The pairs `row` opens: the later rows of its chain.
    std::uint32_t PairsOpened(int row) const { return opened_[static_cast<std::size_t>(row)]; }
    // The number of pairs: each row with every later row of its chain.
    std::uint64_t CountPairs() const { return pairs_; }

private:
    std::vector<int> next_;
    std::vector<std::uint32_t> opened_;
    std::uint64_t pairs_ = 0;
};

// Errors: FillNameTable and the TKeyLinks constructor throw std::bad_alloc;
// FillNameTable also what TCellTable throws for a key too large to store
// (std::length_error), the name table then partly filled.
//
// Threads: for a large table, FillNameTable and the TKeyLinks constructor
// work on slices of the rows on several threads (parallel_for.h), which only
// read `table` and are over when they return; the keys and links are the
// same for every thread count.

} // namespace vimorel
