#pragma once
// The report lines of the rows that pair, in the order the report opens
// their chains: chain after chain, in the order of their first rows, each
// chain's rows in row order. They are copied from the table a block at a
// time, ahead of the report for a large table. Also the line of one row.

#include "search/report/key_links.h"
#include "support/made_ahead.h"
#include "table/cell_table.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vimorel {

// Replaces `line` with the report line of `row` (ReportLine in duplicate_search.h).
void ReportLineInto(const TCellTable &table, int row, std::string &line);
// The size of that line, from the sizes of its cells.
std::size_t ReportLineSize(const TCellTable &table, int row);

class TChainLines {
public:
    // The lines of the rows that `links` (made for `table`) chains; both must
    // outlive this and stay unchanged.
    TChainLines(const TCellTable &table, const TKeyLinks &links);

    // The raw (Windows-1252) line of the next row, valid until the next call;
    // called once for each row that has a link or is linked to.
    std::string_view Next() {
        if (block_ == nullptr || lineInBlock_ == block_->Lines())
            TakeBlock();
        return block_->Line(lineInBlock_++);
    }

    // The lines of up to kBlockRows rows, one after another in `text`; more
    // than one line only while they stay within kBlockBytes, so that a block
    // is small whatever the cells hold.
    static constexpr std::size_t kBlockRows = 128;
    static constexpr std::size_t kBlockBytes = 1 << 20;
    struct TBlock {
        std::string text;
        std::vector<std::size_t> ends{0}; // line j is [ends[j], ends[j + 1])
        std::size_t Lines() const { return ends.size() - 1; }
        std::string_view Line(std::size_t j) const {
            return std::string_view(text).substr(ends[j], ends[j + 1] - ends[j]);
        }
    };

    // Errors: Next throws std::bad_alloc (made on the other thread, it comes
    // out of Next all the same) and std::logic_error when called past the
    // last row.
    //
    // Threads: for a large table, a thread of its own copies the lines ahead
    // of Next (made_ahead.h); it reads the table and the links only.

    // The raw lines of the first of `rows` into `block`, as many as one block
    // holds (at least one), their cells and texts fetched ahead of the copy;
    // returns how many.
    static std::size_t CopyLines(const TCellTable &table, std::span<const int> rows, TBlock &block);

private:
    void TakeBlock();

    TMadeAhead<TBlock> blocks_;
    const TBlock *block_ = nullptr;
    std::size_t blocksTaken_ = 0;
    std::size_t lineInBlock_ = 0; // of block_, the next to be taken
};

} // namespace vimorel
