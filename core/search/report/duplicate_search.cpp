/*
 * Runs the search in a fixed order: normalized names, links between equal ones, the count of
 * pairs, then the lines. The overloads differ in who owns the name table and whether the lines are
 * kept or passed on, and they all end in the one that takes a TReportLines.
 */
#include "search/report/duplicate_search.h"

#include "search/report/chain_lines.h"
#include "search/report/key_links.h"
#include "search/report/report_writer.h"
#include "support/errors.h"

#include <cassert>
#include <climits>
#include <cstdint>
#include <string>

namespace vimorel {

namespace {

// Keeps every line, for the window.
class TKeptLines final : public TReportLines {
public:
    explicit TKeptLines(TReport &report) : report_(report) {}
    void Expect(std::size_t lines) override { report_.reserve(lines); }
    void Append(std::string_view line) override { report_.emplace_back(line); }

private:
    TReport &report_;
};

} // namespace

std::string ReportLine(const TCellTable &table, int row) {
    std::string line;
    ReportLineInto(table, row, line);
    return line;
}

// The steps of the search: the keys, their links (which give the number of
// pairs before any line is made), then the report.
int FindDuplicates(const TCellTable &table, TCellTable &nameTable, TReportLines &lines) {
    // Filling clears the name table before the names are read, so one table in both roles would
    // lose its rows.
    assert(&table != &nameTable);
    FillNameTable(table, nameTable);
    const TKeyLinks links(nameTable);
    const std::uint64_t pairs = links.CountPairs();
    // The count is returned as an int, so this check must come before the cast below.
    if (pairs > static_cast<std::uint64_t>(INT_MAX))
        throw TUserError("trop de doublons possibles : plus de " + std::to_string(INT_MAX) +
                         " paires, que l'outil ne peut pas compter");
    lines.Expect(3 * static_cast<std::size_t>(pairs));
    WriteReport(table, links, lines);
    return static_cast<int>(pairs);
}

int FindDuplicates(const TCellTable &table, TCellTable &nameTable, TReport &report) {
    // Emptied before the search, so that a count too large leaves no lines of an earlier report.
    report.clear();
    TKeptLines kept(report);
    return FindDuplicates(table, nameTable, kept);
}

int FindDuplicates(const TCellTable &table, TReport &report) {
    TCellTable nameTable;
    return FindDuplicates(table, nameTable, report);
}

} // namespace vimorel
