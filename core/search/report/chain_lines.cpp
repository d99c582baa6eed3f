#include "search/report/chain_lines.h"

#include "export_layout.h"

#include "support/prefetch.h"
#include "table/table_memory.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <iterator> // std::size
#include <span>

namespace vimorel {

namespace {

constexpr auto &kLineParts = kReportLineParts;

// The cells of one report line; a column at or beyond ColCount reads empty, as
// a cell kept beyond the shown columns is not part of the table the user sees.
using TLineCells = std::array<TCellRef, std::size(kLineParts)>;

TLineCells LineCells(const TCellTable &table, int row) {
    TLineCells cells{};
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (kLineParts[i].column < table.ColCount())
            cells[i] = table.CellRef(kLineParts[i].column, row);
    return cells;
}

void PrefetchTexts(const TCellTable &table, const TLineCells &cells) {
    for (const TCellRef ref : cells)
        Prefetch(table.Text(ref).data());
}

// Appends the line of those cells to `out`.
void AppendLineText(const TCellTable &table, const TLineCells &cells, std::string &out) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        out += table.Text(cells[i]);
        out += kLineParts[i].separatorAfter;
    }
}

// The size of the line of those cells.
std::size_t LineSize(const TLineCells &cells) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        size += cells[i].Size() + kLineParts[i].separatorAfter.size();
    return size;
}

constexpr std::size_t kBlockRows = TChainLines::kBlockRows;

// Copies the lines of the first rows into the block, as many as it holds, and
// returns how many. The rows' cells are fetched and read, then their texts
// fetched, before they are copied: the rows of a sorted table lie all over
// memory, and a loop that only fetches and copies keeps many misses in flight.
std::size_t CopyBlock(const TCellTable &table, std::span<const int> rows, TChainLines::TBlock &block) {
    assert(!rows.empty() && rows.size() <= kBlockRows);
    std::array<TLineCells, kBlockRows> cells;
    for (const int row : rows)
        TTableMemory::PrefetchRow(table, row);
    for (std::size_t j = 0; j < rows.size(); ++j)
        cells[j] = LineCells(table, rows[j]);
    for (std::size_t j = 0; j < rows.size(); ++j)
        PrefetchTexts(table, cells[j]);
    block.text.clear();
    block.ends.resize(1);
    std::size_t j = 0;
    for (; j < rows.size(); ++j) {
        const std::size_t size = LineSize(cells[j]);
        if (j > 0 && block.text.size() + size > TChainLines::kBlockBytes)
            break;
        AppendLineText(table, cells[j], block.text);
        block.ends.push_back(block.text.size());
    }
    return j;
}

// Makes the blocks of the chains' lines, chains in the order of their first
// rows: the order in which the report opens them.
TMadeAhead<TChainLines::TBlock>::TMake ChainOrder(const TCellTable &table, const TKeyLinks &links) {
    constexpr int kNone = TKeyLinks::kNone;
    const int rows = links.RowCount();
    return [&table, &links, rows, scan = 1, member = kNone,
            reached = std::vector<std::uint8_t>(static_cast<std::size_t>(rows)),
            batch = std::vector<int>()](std::size_t, TChainLines::TBlock &block) mutable {
        while (batch.size() < kBlockRows) {
            if (member == kNone) { // the next row that begins a chain
                while (scan < rows && (reached[static_cast<std::size_t>(scan)] || links.Next(scan) == kNone))
                    ++scan;
                if (scan == rows)
                    break;
                member = scan++;
            }
            batch.push_back(member);
            member = links.Next(member);
            if (member != kNone)
                reached[static_cast<std::size_t>(member)] = 1;
        }
        if (batch.empty())
            return false;
        batch.erase(batch.begin(),
                    batch.begin() + static_cast<std::ptrdiff_t>(CopyBlock(table, batch, block)));
        return true;
    };
}

} // namespace

void ReportLineInto(const TCellTable &table, int row, std::string &line) {
    const TLineCells cells = LineCells(table, row);
    line.clear();
    line.reserve(LineSize(cells));
    AppendLineText(table, cells, line);
}

std::size_t ReportLineSize(const TCellTable &table, int row) {
    return LineSize(LineCells(table, row));
}

std::size_t TChainLines::CopyLines(const TCellTable &table, std::span<const int> rows, TBlock &block) {
    return CopyBlock(table, rows.first(std::min(rows.size(), kBlockRows)), block);
}

TChainLines::TChainLines(const TCellTable &table, const TKeyLinks &links)
    : blocks_(table.RowCount() >= kMadeAheadFromRows, ChainOrder(table, links)) {}

void TChainLines::TakeBlock() {
    if (block_ != nullptr)
        blocks_.Done(blocksTaken_ - 1);
    block_ = &blocks_.Take(blocksTaken_++);
    lineInBlock_ = 0;
}

} // namespace vimorel
