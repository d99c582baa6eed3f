#pragma once
// The window's one door to the wider search and its decisions: the search
// (search/pairs/pair_search.h), the decisions reader of `vimorel-cli pairs
// --known` (known_pairs.h) and the writer of `vimorel-cli pairs`
// (cli/pair_output.h), so that the decisions file the window saves is the one
// the command line writes, and the journal of the decisions not yet saved
// (decisions/decisions_journal.h, written through support/durable_file.h).
// When those interfaces change, this file alone follows.
//
// Texts are the core's Windows-1252. Errors: TUserError (errors.h, a French
// sentence) for a decisions file or a journal that cannot be read, is
// malformed or cannot be written; std::bad_alloc when memory runs out.

#include "decisions/decisions_journal.h"
#include "decisions/known_pairs.h" // TDecision
#include "search/pairs/pair_search.h" // TPair, the texts and columns of a pair
#include "table/cell_table.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vimorel {

// The search's result, in the order of `vimorel-cli pairs`, with each pair's
// group: the rows that listed pairs join, numbered from 1 in the order in
// which the list first reaches them (a person entered three times gives three
// pairs of one group).
struct TLikelyPairs {
    std::vector<TPair> pairs;
    std::vector<std::uint32_t> groups; // one per pair (PairGroups)
};
TLikelyPairs SearchLikelyPairs(const TCellTable &table);

// The identifier of a pair's row, as the decisions file names it.
std::string_view PairIdentifier(const TCellTable &table, int row);

// Whether `column` of the export holds a field that the evidence bits say agree.
bool IsAgreeingColumn(int column, unsigned evidence);

// The decisions known to the window: those of the last decisions file opened
// or saved, and those made since. A pair is named by its two identifiers, in
// either order, so that a decision stays with its pair when the list is made
// anew from another export.
class TPairDecisions {
public:
    TDecision Of(std::string_view identifier1, std::string_view identifier2) const;
    // Records a decision (None clears it).
    void Set(std::string_view identifier1, std::string_view identifier2, TDecision decision);
    // Whether decisions were made since the last file opened or saved.
    bool Unsaved() const { return !made_.empty(); }
    bool Any() const { return !made_.empty() || saved_.Size() > 0; }
    // Back to the decisions of the last file opened or saved.
    void DropUnsaved() { made_.clear(); }
    // No decision known, as before any file is opened.
    void Clear();
    // The decisions of a journal, each as if made now: they count as unsaved.
    void TakeBack(const std::vector<TJournalDecision> &decisions);
    // Calls visit(identifier1, identifier2, decision) for each decision made since.
    template <typename TVisit> void ForEachUnsaved(TVisit visit) const {
        for (const auto &[key, decision] : made_)
            visit(std::string_view(key.first), std::string_view(key.second), decision);
    }

    // The decisions of the file at `path`, read as `--known` reads them, in
    // place of every decision known; on an error nothing changes.
    void Open(const QString &path);
    // The decisions file of these pairs, every pair with its decision, as
    // `vimorel-cli pairs --known` writes it (same bytes).
    std::string FileBytes(const TCellTable &table, const std::vector<TPair> &pairs) const;
    // Writes FileBytes to `path` through a temporary file of its folder, which
    // replaces it only once complete and synced (support/durable_file.h). A
    // failure throws TUserError and leaves the old file as it was and the
    // decisions unsaved; otherwise they then count as saved.
    void Save(const TCellTable &table, const std::vector<TPair> &pairs, const QString &path);

private:
    using TKey = std::pair<std::string, std::string>; // the smaller identifier first
    static TKey KeyOf(std::string_view identifier1, std::string_view identifier2);
    TKnownPairs KnownPairs() const;

    TKnownPairs saved_;
    std::map<TKey, TDecision, std::less<>> made_;
};

// The journal of the decisions made since the last file opened or saved
// (decisions_journal.h), kept beside the decisions file they will be saved
// to, under its name with « .journal » added (out of the dialogs' *.csv).
// Each call that writes syncs the file before it returns.
class TDecisionsJournal {
public:
    // The journal of the decisions file at `decisionsPath`.
    static QString PathOf(const QString &decisionsPath);
    // The decisions file of the journal at `journalPath`.
    static QString DecisionsPathOf(const QString &journalPath);
    // The journal at `path`; nothing when there is none or it is not a journal.
    static std::optional<TJournal> Read(const QString &path);
    // Removes the journal at `path`; a missing one is no error.
    static void RemoveAt(const QString &path);

    // The journal this session writes to (empty: none yet).
    const QString &Path() const { return path_; }
    // Appends one line per decision, in one write. The first append of a
    // session starts the journal at `path`, its header saying whether the
    // decisions are made on top of a decisions file, in place of any file there.
    void Append(const QString &path, bool onTopOfFile, const std::vector<TJournalDecision> &decisions);
    // Goes on with the journal at `path`, read back by the caller, whose last
    // line may have been cut.
    void Continue(const QString &path, bool cutLastLine);
    // Removes this session's journal (when there is one); the next append
    // starts another, also when the removal fails.
    void Remove();

private:
    QString path_;
    // A line end first: the file may end in the middle of a line.
    bool lineEndFirst_ = false;
};

} // namespace vimorel
