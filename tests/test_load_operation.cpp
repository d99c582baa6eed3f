#include "load/load_operation.h"

#include "export_layout.h"
#include "load/file_import.h"
#include "load/guardian_rows.h"
#include "load/repeated_identifiers.h"
#include "sort/row_sort.h"
#include "support/errors.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vimorel;

namespace {

const std::filesystem::path kSample = VIMOREL_SAMPLE_EXPORT;

// "start Import «stage»" / "start Numbering" before a step, "end Import" after it.
class TRecordingObserver final : public TLoadObserver {
public:
    void StepStarting(TLoadStep step, const char *stage) override {
        events.push_back("start " + Name(step) + (stage ? std::string(" «") + stage + "»" : ""));
    }
    void StepFinished(TLoadStep step) override { events.push_back("end " + Name(step)); }
    std::vector<std::string> events;

private:
    static std::string Name(TLoadStep step) {
        const char *names[] = {"Import", "GuardianRows", "RepeatedIdentifiers", "Numbering", "Sort"};
        return names[static_cast<int>(step)];
    }
};

// The events of steps that run through, one after the other.
std::vector<std::string> Steps(std::initializer_list<std::pair<const char *, const char *>> steps) {
    std::vector<std::string> events;
    for (const auto &[step, stage] : steps) {
        events.push_back(std::string("start ") + step + (stage ? std::string(" «") + stage + "»" : ""));
        events.push_back(std::string("end ") + step);
    }
    return events;
}

// The shown cells of every row, and the extent.
std::vector<std::string> Rows(const TCellTable &t) {
    std::vector<std::string> rows{std::to_string(t.ColCount()) + " x " + std::to_string(t.RowCount())};
    for (int r = 0; r < t.RowCount(); ++r)
        rows.push_back(t.RowText(r));
    return rows;
}

std::string Bytes(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// The operation is the steps the window ran one by one: the same table, the
// same progress and messages, on an identifiers export and on another file,
// the guardian step decided by the path as given rather than the one opened.
TEST(LoadOperation, SameAsTheStepsOneByOne) {
    const test::TTempDir dir;
    const std::filesystem::path list = dir.Write("liste.csv", Bytes(kSample));
    struct TCase {
        const char *name;
        std::filesystem::path open;
        std::string asGiven;
        bool guardians;
    };
    const TCase cases[] = {
        {"identifiers export", kSample, kSample.string(), true},
        {"another file", list, list.string(), false},
        {"export opened under a plain name", kSample, "liste.csv", false},
        {"plain file given as an export", list, (dir.Path() / "ENT-Identifiants.csv").string(), true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TCellTable expected;
        test::TRecordingProgress expectedProgress;
        test::TRecordingMessages expectedMessages;
        LoadDelimitedFile(c.open, expected, expectedProgress, expectedMessages);
        if (c.guardians)
            ExtractGuardianRows(expected, expectedProgress);
        RemoveRepeatedIdentifiers(expected);
        NumberRows(expected);
        SortRowsByColumn(expected, kSortColumn);

        TCellTable table;
        // Left from a load before: the import starts afresh.
        table.SetColCount(40);
        table.SetRowCount(500);
        table.SetCells(35, 400, "left from before");
        test::TRecordingProgress progress;
        test::TRecordingMessages messages;
        TRecordingObserver observer;
        LoadIdentifiersExport(TExportFile{c.open, c.asGiven}, table, progress, messages, observer);

        EXPECT_EQ(Rows(table), Rows(expected));
        EXPECT_EQ(progress.calls, expectedProgress.calls);
        EXPECT_EQ(messages.shown, expectedMessages.shown);
        EXPECT_EQ(observer.events, c.guardians ? Steps({{"Import", kStageLoading},
                                                        {"GuardianRows", kStageGuardians},
                                                        {"RepeatedIdentifiers", nullptr},
                                                        {"Numbering", nullptr},
                                                        {"Sort", kStageSorting}})
                                               : Steps({{"Import", kStageLoading},
                                                        {"RepeatedIdentifiers", kStageGuardians},
                                                        {"Numbering", nullptr},
                                                        {"Sort", kStageSorting}}));
    }
    // The sample holds guardians entered twice: the steps did change it.
    TCellTable imported;
    TNullProgress progress;
    TNullMessages messages;
    LoadDelimitedFile(kSample, imported, progress, messages);
    TCellTable loaded;
    TNullLoadObserver observer;
    LoadIdentifiersExport(TExportFile{kSample, kSample.string()}, loaded, progress, messages, observer);
    EXPECT_EQ(loaded.ColCount(), imported.ColCount() + kAppendedColumnCount);
    EXPECT_LT(loaded.RowCount(), imported.RowCount());
}

// Without a file (the file dialog cancelled) the current table is numbered and
// sorted, nothing else: its repeated identifiers stay.
TEST(LoadOperation, WithoutAFileNumbersAndSortsTheCurrentTable) {
    TCellTable table;
    table.SetColCount(7);
    table.SetRowCount(4);
    const char *lastNames[] = {"Nom", "MARTIN", "BONET", "DUPONT"};
    for (int r = 0; r < 4; ++r) {
        table.SetCells(column::kIdentifier, r, r ? "same.id" : "Identifiant");
        table.SetCells(kSortColumn, r, lastNames[r]);
    }
    TCellTable expected = table;
    NumberRows(expected);
    SortRowsByColumn(expected, kSortColumn);

    test::TRecordingProgress progress;
    TNullMessages messages;
    TRecordingObserver observer;
    LoadIdentifiersExport(std::nullopt, table, progress, messages, observer);
    EXPECT_EQ(Rows(table), Rows(expected));
    EXPECT_EQ(table.Cells(kSortColumn, 1), "BONET");
    EXPECT_EQ(table.Cells(0, 3), "3");
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_EQ(observer.events, Steps({{"Numbering", nullptr}, {"Sort", kStageSorting}}));
}

// A step that fails ends the load: its error goes out, no later step runs.
TEST(LoadOperation, AFailedImportEndsTheLoad) {
    const test::TTempDir dir;
    const std::filesystem::path missing = dir.Path() / "ENT-Identifiants-absent.csv";
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    TRecordingObserver observer;
    EXPECT_THROW(
        LoadIdentifiersExport(TExportFile{missing, missing.string()}, table, progress, messages, observer),
        TUserError);
    EXPECT_EQ(observer.events, std::vector<std::string>{std::string("start Import «") + kStageLoading + "»"});
    EXPECT_EQ(table.RowCount(), 1);
}

// The last step asked for ends the load: what a benchmark times the sort on.
TEST(LoadOperation, StopsAfterTheLastStepAskedFor) {
    TCellTable expected;
    TNullProgress progress;
    TNullMessages messages;
    LoadDelimitedFile(kSample, expected, progress, messages);
    ExtractGuardianRows(expected, progress);
    RemoveRepeatedIdentifiers(expected);
    NumberRows(expected);

    TCellTable table;
    TRecordingObserver observer;
    LoadIdentifiersExport(TExportFile{kSample, kSample.string()}, table, progress, messages, observer,
                          TLoadStep::Numbering);
    EXPECT_EQ(Rows(table), Rows(expected));
    EXPECT_EQ(observer.events, Steps({{"Import", kStageLoading},
                                      {"GuardianRows", kStageGuardians},
                                      {"RepeatedIdentifiers", nullptr},
                                      {"Numbering", nullptr}}));
}
