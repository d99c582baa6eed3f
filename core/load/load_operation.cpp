#include "load/load_operation.h"

#include "export_layout.h"
#include "load/file_import.h"
#include "load/guardian_rows.h"
#include "load/repeated_identifiers.h"
#include "sort/row_sort.h"

namespace vimorel {

namespace {

// Runs the steps in order, each with its observer calls, until the last one asked for.
class TSteps {
public:
    TSteps(TLoadObserver &observer, TLoadStep lastStep) : observer_(observer), lastStep_(lastStep) {}

    // Runs `step` unless the load has already ended. `stage` is the step's
    // text; the observer hears of it only when it differs from the one shown.
    template <class F> void Run(TLoadStep step, const char *stage, F &&run) {
        if (ended_)
            return;
        if (stage == shown_)
            stage = nullptr;
        else if (stage)
            shown_ = stage;
        observer_.StepStarting(step, stage);
        run();
        observer_.StepFinished(step);
        ended_ = step == lastStep_;
    }

private:
    TLoadObserver &observer_;
    const TLoadStep lastStep_;
    const char *shown_ = nullptr;
    bool ended_ = false;
};

} // namespace

void LoadIdentifiersExport(const std::optional<TExportFile> &file, TCellTable &table, TProgress &progress,
                           TMessages &messages, TLoadObserver &observer, TLoadStep lastStep) {
    TSteps steps(observer, lastStep);
    if (file) {
        steps.Run(TLoadStep::Import, kStageLoading, [&] {
            table.Clear();
            LoadDelimitedFile(file->path, table, progress, messages);
        });
        if (IsIdentifiersExportPath(file->pathAsGiven))
            steps.Run(TLoadStep::GuardianRows, kStageGuardians,
                      [&] { ExtractGuardianRows(table, progress); });
        steps.Run(TLoadStep::RepeatedIdentifiers, kStageGuardians, [&] { RemoveRepeatedIdentifiers(table); });
    }
    steps.Run(TLoadStep::Numbering, nullptr, [&] { NumberRows(table); });
    steps.Run(TLoadStep::Sort, kStageSorting, [&] { SortRowsByColumn(table, kSortColumn); });
}

} // namespace vimorel
