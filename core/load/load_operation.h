#pragma once
// The load operation, whole and in order: what the window's "Charger le
// fichier des identifants ENT" does to its table, and what vimorel-cli does
// before it writes anything. Each step is one call:
//
//   import                file_import.h           LoadDelimitedFile
//   guardian rows         guardian_rows.h         ExtractGuardianRows (an identifiers export only)
//   repeated identifiers  repeated_identifiers.h  RemoveRepeatedIdentifiers
//   numbering             table/cell_table.h      NumberRows
//   sort                  sort/row_sort.h         SortRowsByColumn on kSortColumn
//
// Without a file (the window's file dialog cancelled) the table is not read
// again: the current one is numbered and sorted. Front ends follow the steps
// through TLoadObserver, to show the stage texts, fit a view to the rows
// before the sort, or time each step.

#include "support/messages.h"
#include "support/progress.h"
#include "table/cell_table.h"

#include <filesystem> // the file to open
#include <optional>
#include <string>

namespace vimorel {

// The steps, in the order they run.
enum class TLoadStep { Import, GuardianRows, RepeatedIdentifiers, Numbering, Sort };

// The file a load reads.
struct TExportFile {
    // What is opened (wide on Windows, so that every name opens).
    std::filesystem::path path;
    // The path as the user gave or chose it, in UTF-8: the guardian step runs
    // when it contains "ENT-Identifiants" (IsIdentifiersExportPath).
    std::string pathAsGiven;
};

// Told of each step that runs, on the caller's thread, between the steps.
class TLoadObserver {
public:
    virtual ~TLoadObserver() = default;
    // Before the step. `stage` is the text (UTF-8, export_layout.h's kStage...)
    // to show from now on, or nullptr when the one shown still holds: the
    // import shows kStageLoading, the guardian step kStageGuardians, which the
    // repeated identifiers keep (or show, when the guardian step did not run),
    // the numbering nothing new, the sort kStageSorting.
    virtual void StepStarting(TLoadStep step, const char *stage) = 0;
    // After the step, when it did not throw.
    virtual void StepFinished(TLoadStep) {}
};

class TNullLoadObserver final : public TLoadObserver {
public:
    void StepStarting(TLoadStep, const char *) override {}
};

// Runs the load on `table`: with a file, empties the table, imports the file,
// keeps an identifiers export's guardian rows and removes the repeated
// identifiers; then, file or not, numbers the rows and sorts them on
// kSortColumn. `lastStep` ends the load early, after that step (a
// benchmark that times the sort on its own). Progress is reported by the
// import and the guardian step; the separator warning goes to `messages`.
void LoadIdentifiersExport(const std::optional<TExportFile> &file, TCellTable &table, TProgress &progress,
                           TMessages &messages, TLoadObserver &observer,
                           TLoadStep lastStep = TLoadStep::Sort);

// Errors: those of the step that fails (see each step's header), and no later
// step runs: TUserError with a French message when the file cannot be opened
// or read or is too large for the tool (file_import.h); std::bad_alloc when
// memory runs out; what the observer, `progress` or `messages` throw. The
// table then stays valid, as far as the failing step got (errors.h); with a
// file, it has been emptied first.
// Threads: the calls to the observer, `progress` and `messages` run on the
// caller's thread, in the order above. A step of a large table runs its rows
// on several threads (parallel_for.h) and returns when they are all done;
// the result is the same for every thread count. A small import faults its
// fresh pages in on a helper thread of its own (large_memory.h), ended when
// the import returns.

} // namespace vimorel
