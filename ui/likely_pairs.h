#pragma once
// The window's one door to the wider search and its decisions: the search
// (search/pairs/pair_search.h), the decisions reader of `vimorel-cli pairs
// --known` (known_pairs.h) and the writer of `vimorel-cli pairs`
// (cli/pair_output.h), so that the decisions file the window saves is the one
// the command line writes. When those interfaces change, this file alone follows.
//
// Texts are the core's Windows-1252. Errors: TUserError (errors.h, a French
// sentence) for a decisions file that cannot be read, is malformed or cannot
// be written; std::bad_alloc when memory runs out.

#include "search/pairs/known_pairs.h" // TDecision
#include "search/pairs/pair_search.h" // TPair, the texts and columns of a pair
#include "table/cell_table.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <map>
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
    std::vector<std::uint32_t> groups; // one per pair (cli::PairGroups)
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

} // namespace vimorel
