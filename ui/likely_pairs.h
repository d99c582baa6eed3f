#pragma once
// The window's door to the wider search and to the decisions file: the
// search (search/pairs/pair_search.h) and the decisions room (decisions/):
// its reader (known_pairs.h, as `vimorel-cli pairs --known` reads), its
// listing rule and groups (pair_listing.h) and its writer (decisions_file.h,
// as `vimorel-cli pairs` writes), so that the file the window saves is the
// one the command line writes and the groups the window shows are numbered
// as that file numbers them; and the journal of the decisions not yet saved
// (decisions/decisions_journal.h, written through support/durable_file.h).
// When those interfaces change, this file follows; the list's model and the
// comparison read a pair's texts and cells from the search's own functions
// (StrengthText, ReasonsText, EvidenceText, ShownCell, pair_search.h).
//
// Texts are the core's Windows-1252. Errors: TUserError (errors.h, a French
// sentence) for a decisions file or a journal that cannot be read, is
// malformed or cannot be written; std::bad_alloc when memory runs out.

#include "decisions/decisions_journal.h"
#include "decisions/known_pairs.h"    // TDecision
#include "decisions/pair_listing.h"   // TPairGroups
#include "search/pairs/pair_search.h" // TPair, the texts and columns of a pair
#include "table/cell_table.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vimorel {

// The identifier of a pair's row, as the decisions file names it.
std::string_view PairIdentifier(const TCellTable &table, int row);

// Whether `column` of the export holds a field that the evidence bits say agree.
bool IsAgreeingColumn(int column, unsigned evidence);

// The window's one store of its pairs and their decisions, which the list's
// model and the window read: the search's pairs of the table, in the order of
// `vimorel-cli pairs`, each with its group and its decision; and every
// decision known to the window, those of the last decisions file opened or
// saved and those made since, on the pairs of the list or on pairs it no
// longer holds. A decision is held once: as read from the file, or as made
// since (on a pair of the list by its place, on another by its two
// identifiers, in either order, so that a decision stays with its pair when
// the list is made anew from another export). A pair's group is the one the
// decisions file of this list and these decisions gives it (pair_listing.h):
// a decision « pas un doublon » moves the pair after the others and numbers
// the groups anew.
class TLikelyPairs {
public:
    // No list yet; `table` is read as it stands at each Search.
    explicit TLikelyPairs(const TCellTable &table);

    // ---- The list ----
    // The list made anew from the table: the search, each pair's decision
    // found among those known, the groups numbered (a list still there is
    // dropped first: the table must not have changed since it was made).
    void Search();
    // The table is about to change: the list goes, the decisions made on its
    // pairs kept by their identifiers.
    void Drop();
    const std::vector<TPair> &Pairs() const { return pairs_; }
    std::uint32_t GroupOf(int pair) const { return groups_[static_cast<std::size_t>(pair)]; }
    TDecision DecisionOf(int pair) const {
        const auto p = static_cast<std::size_t>(pair);
        if (made_[p])
            return *made_[p];
        return savedPlaces_[p] < 0 ? TDecision::None
                                   : saved_.Decisions()[static_cast<std::size_t>(savedPlaces_[p])].Decision();
    }
    // Records a decision on these pairs of the list (None clears it); true
    // when that numbered the groups anew.
    bool Decide(std::span<const int> pairs, TDecision decision);

    // ---- The decisions ----
    // Whether decisions were made since the last file opened or saved.
    bool Unsaved() const { return madeOnList_ > 0 || !madeOff_.empty(); }
    // Back to the decisions of the last file opened or saved.
    void DropUnsaved();
    // No decision known, as before any file is opened.
    void Clear();
    // The decisions of a journal, each as if made now: they count as unsaved.
    void TakeBack(const std::vector<TJournalDecision> &decisions);
    // Calls visit(identifier1, identifier2, decision) for each decision made since.
    template <typename TVisit> void ForEachUnsaved(TVisit visit) const {
        for (std::size_t p = 0; p < pairs_.size(); ++p)
            if (made_[p])
                visit(PairIdentifier(table_, pairs_[p].first), PairIdentifier(table_, pairs_[p].second),
                      *made_[p]);
        for (const auto &[key, decision] : madeOff_)
            visit(std::string_view(key.first), std::string_view(key.second), decision);
    }

    // The decisions of the file at `path`, read as `--known` reads them, in
    // place of every decision known; on an error nothing changes.
    void Open(const QString &path);
    // The decisions file of the list, every pair with its decision, as
    // `vimorel-cli pairs --known` writes it (same bytes).
    std::string FileBytes() const;
    // Writes FileBytes to `path` through a temporary file of its folder, which
    // replaces it only once complete and synced (support/durable_file.h). A
    // failure throws TUserError and leaves the old file as it was and the
    // decisions unsaved; otherwise they then count as saved.
    void Save(const QString &path);

private:
    using TKey = std::pair<std::string, std::string>; // the smaller identifier first
    static TKey KeyOf(std::string_view identifier1, std::string_view identifier2);
    // Every decision known as the decisions file holds them.
    TKnownPairs KnownPairs() const;
    // The list's pairs given their decisions: those read, and those made
    // since on pairs off the list that it now holds (TakeOntoList).
    void FindDecisions();
    void TakeOntoList();
    // The groups numbered as the decisions file numbers them (pair_listing.h).
    void NumberGroups();

    const TCellTable &table_;
    std::vector<TPair> pairs_;
    std::optional<TPairGroups> joined_;          // the rows the pairs join, whatever their order
    std::vector<std::uint32_t> groups_;          // by pair
    TKnownPairs saved_;                          // the last file opened or saved
    std::vector<std::int64_t> savedPlaces_;      // by pair: its decision's place in saved_, -1: none
    std::vector<std::optional<TDecision>> made_; // by pair: the decision made since, if any
    std::size_t madeOnList_ = 0;
    std::map<TKey, TDecision, std::less<>> madeOff_; // made since on pairs the list does not hold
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
