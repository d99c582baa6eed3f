// Arbitrary bytes through the whole load operation and the search, as the
// window and vimorel-cli run them: import from memory, the guardian step
// (for half of the inputs, chosen by the parity of their bytes' sum, so that
// a one-bit change moves an input to the other path), repeated identifiers,
// numbering, the sort on column 6, the search and its report lines. Each
// step is checked against the same step done literally while the table is
// small enough for that to be quick, and against its invariants always.
#include "fuzz_check.h"
#include "literal_steps.h"
#include "table_builders.h"

#include "load/file_import.h"
#include "load/guardian_rows.h"
#include "load/repeated_identifiers.h"
#include "output_formats.h"
#include "search/report/duplicate_search.h"
#include "sort/row_sort.h"
#include "support/messages.h"
#include "support/progress.h"
#include "table/cell_table.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>

using namespace vimorel;
using namespace vimorel::literal;
using vimorel::test::AllCells;

namespace {

// The literal guardian and identifier steps are quadratic in the rows.
constexpr int kLiteralRowLimit = 1500;

using fuzz::Check;
using fuzz::Fail;

// The counter lets CheckImport compare how often the warning was shown with what the literal
// import expects, while the text check refuses every other message.
class TCountingMessages final : public TMessages {
public:
    void ShowMessage(std::string_view text) override {
        Check(text == kSeparatorWarning, "the import shows only its separator warning");
        ++shown;
    }
    int shown = 0;
};

// Progress calls stay within the maximum last set.
class TCheckedProgress final : public TProgress {
public:
    void SetProgressVisible(bool) override {}
    void SetProgressMaximum(int maximum) override {
        // Zero is allowed; position 0 is then the one position the next check accepts.
        Check(maximum >= 0, "progress maximum is not negative");
        maximum_ = maximum;
    }
    void SetProgressPosition(int position) override {
        Check(position >= 0 && position <= maximum_, "progress position within 0 .. maximum");
    }

private:
    // Starts at 0, so a step that reports a nonzero position before setting a maximum fails. The
    // import and the guardian step share one object, so the import's last maximum holds until the
    // guardian step sets its own.
    int maximum_ = 0;
};

// Even an empty input must leave one row and one column. It runs after each step that may change
// the table's shape, before the comparison with the literal result.
void CheckShape(const TCellTable &t) {
    Check(t.RowCount() >= 1, "RowCount >= 1");
    Check(t.ColCount() >= 1, "ColCount >= 1");
}

// The counts are compared first, so the cell lists are built for the same shape. Reading three
// columns past ColCount also catches text that a step left beyond the right edge.
void CheckSameTable(const TCellTable &fast, const TCellTable &literal, const char *step) {
    if (fast.RowCount() != literal.RowCount() || fast.ColCount() != literal.ColCount() ||
        AllCells(fast, fast.ColCount() + 3) != AllCells(literal, literal.ColCount() + 3)) {
        std::fprintf(stderr, "%s: %d x %d rows x columns, literally %d x %d\n", step, fast.RowCount(),
                     fast.ColCount(), literal.RowCount(), literal.ColCount());
        Fail(step);
    }
}

void CheckImport(const TCellTable &t, const TLiteralImport &expected, int warnings) {
    Check(t.RowCount() == static_cast<int>(expected.rows.size()), "import: one row per line, at least one");
    Check(t.ColCount() == expected.colCount, "import: ColCount is the most separators plus 2");
    Check(warnings == (expected.warned ? 1 : 0), "import: the warning exactly when no separator is found");
    for (int r = 0; r < t.RowCount(); ++r) {
        const auto &row = expected.rows[static_cast<std::size_t>(r)];
        // Takes the wider of the table and the literal row, plus one column. With ColCount 5 and a
        // row of 3 cells, columns 0 to 5 are read, and 3 to 5 must be empty.
        const int cols = std::max<int>(t.ColCount(), static_cast<int>(row.size())) + 1;
        for (int c = 0; c < cols; ++c) {
            const std::string_view want =
                c < static_cast<int>(row.size()) ? std::string_view(row[static_cast<std::size_t>(c)]) : "";
            if (t.Cells(c, r) != want) {
                std::fprintf(stderr, "import: cell (%d, %d) holds %zu bytes, literally %zu\n", c, r,
                             t.Cells(c, r).size(), want.size());
                Fail("import: every cell as the literal import gives it");
            }
        }
    }
}

// A count of 2 needs 6 lines, with those at index 2 and 5 empty. The size check comes before the
// loop because reading i + 2 relies on a multiple of three.
void CheckReport(const TCellTable &t, const TReport &report, int count) {
    Check(count >= 0, "DuplicateCount >= 0");
    Check(report.size() == 3 * static_cast<std::size_t>(count), "report size = 3 x DuplicateCount");
    for (std::size_t i = 0; i < report.size(); i += 3)
        Check(report[i + 2].empty(), "every third report line is empty");
    (void)t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Bytes 1 and 2 add up to 3, which is odd, so the guardian step runs; an empty input gives 0
    // and skips it. Unsigned wrap-around leaves the lowest bit as it is.
    const bool identifiersExport =
        (std::accumulate(data, data + size, 0u, [](unsigned sum, std::uint8_t b) { return sum + b; }) & 1) !=
        0;

    TCellTable table;
    TCheckedProgress progress;
    TCountingMessages messages;
    TByteBuffer buffer{std::make_unique_for_overwrite<char[]>(size), size};
    // An empty input may come with a null pointer, which memcpy must not be given.
    if (size > 0)
        std::memcpy(buffer.data.get(), data, size);
    // The import takes over the copy; `bytes` still views the fuzzer's own data, so the literal
    // import below reads the untouched input.
    LoadDelimitedBytes(std::move(buffer), table, progress, messages);
    CheckShape(table);
    CheckImport(table, ImportLiterally(bytes), messages.shown);

    // Decided once, on the imported row count, and used for both quadratic steps.
    const bool literally = table.RowCount() <= kLiteralRowLimit;
    if (identifiersExport) {
        TCellTable expected = table;
        ExtractGuardianRows(table, progress);
        CheckShape(table);
        if (literally) {
            ExtractGuardianRowsLiterally(expected);
            CheckSameTable(table, expected, "ExtractGuardianRows as done literally");
        }
    }

    // Copied after the guardian step, so that both versions start from the same table and a
    // difference belongs to this step alone.
    TCellTable expected = table;
    RemoveRepeatedIdentifiers(table);
    CheckShape(table);
    if (literally) {
        RemoveRepeatedIdentifiersLiterally(expected);
        CheckSameTable(table, expected, "RemoveRepeatedIdentifiers as done literally");
    }

    NumberRows(table);
    for (int r = 1; r < table.RowCount(); ++r)
        Check(table.Cells(0, r) == std::to_string(r), "NumberRows writes r into row r");

    // The sort is compared at every size; the row limit does not apply to it.
    expected = table;
    SortRowsByColumn(table, 6);
    CheckShape(table);
    SortRowsByColumnLiterally(expected, 6);
    CheckSameTable(table, expected, "SortRowsByColumn as done literally");

    const TRows before = AllCells(table, table.ColCount() + 3);
    // Starts with a line in it to show that the search replaces the report's contents: if it
    // appended instead, the size would be 3 x count + 1 and CheckReport would fail.
    TReport report = {"left from an earlier search"};
    const int count = FindDuplicates(table, report);
    CheckReport(table, report, count);
    Check(AllCells(table, table.ColCount() + 3) == before, "FindDuplicates leaves the table as it was");
    TReport literalReport;
    Check(FindDuplicatesLiterally(table, literalReport) == count, "DuplicateCount as counted literally");
    Check(report == literalReport, "report lines as written literally");

    // The same search as vimorel-cli writes it out, line by line as it goes.
    struct TTextSink final : TOutputSink {
        void Append(std::string_view bytes) override { text += bytes; }
        std::string text;
    };
    for (const bool utf8 : {true, false}) {
        TTextSink sink;
        cli::TReportText text(sink, utf8);
        TCellTable nameTable;
        // The search runs first, as the argument, and sends its lines to `text` meanwhile;
        // WriteCount then gets its result, so the count follows the report. The expected text
        // comes from the earlier search's report and count.
        text.WriteCount(FindDuplicates(table, nameTable, text));
        Check(sink.text == cli::ReportAsText(report, count, utf8), "the report written as it goes");
    }
    return 0;
}
