/*
 * Lists the likely duplicate pairs of a table, keeps the user's decisions on them, and writes
 * these to a decisions file and a journal. A decision is held in saved_ (as read or last saved),
 * in made_ (changed since, by place in the list) or in madeOff_ (changed since, by identifiers,
 * for pairs off the list). Search moves made_ to madeOff_, builds a new list, then brings back
 * what applies. KnownPairs merges the three for writing, and Save makes the result the new saved_.
 */
#include "likely_pairs.h"

#include "decisions/decisions_file.h"
#include "export_layout.h"
#include "search/pairs/pair_kinds.h"
#include "support/durable_file.h"

#include <QFile>
#include <QString>

#include <numeric> // std::iota
#include <utility> // std::exchange

namespace vimorel {

namespace {

// Collects the writer's output, handing it to `flush` in large pieces.
template <typename TFlush> class TBufferedSink final : public TOutputSink {
public:
    // A piece can exceed `limit`, as the size is checked after the whole append. What remains
    // below the limit goes out only through an explicit Flush.
    explicit TBufferedSink(TFlush flush, std::size_t limit) : flush_(flush), limit_(limit) {}
    void Append(std::string_view bytes) override {
        bytes_ += bytes;
        if (bytes_.size() >= limit_)
            Flush();
    }
    void Flush() {
        flush_(std::string_view(bytes_));
        bytes_.clear();
    }
    std::string &Bytes() { return bytes_; }

private:
    TFlush flush_;
    std::size_t limit_;
    std::string bytes_;
};

std::filesystem::path FileSystemPath(const QString &path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

std::string_view PairIdentifier(const TCellTable &table, int row) {
    return ShownCell(table, column::kIdentifier, row);
}

// A kind of evidence can rest on two columns, and either one counts as agreeing when the kind's
// bit is set.
bool IsAgreeingColumn(int column, unsigned evidence) {
    for (const TEvidenceKind &kind : kEvidenceKinds)
        if ((evidence & kind.bit) && (kind.column == column || kind.secondColumn == column))
            return true;
    return false;
}

TLikelyPairs::TLikelyPairs(const TCellTable &table) : table_(table) {}

// The smaller identifier comes first, so a pair has one key whichever row is named first: ("B7",
// "A2") and ("A2", "B7") both give {"A2", "B7"}. The key owns its strings and so outlives the
// table's cells.
TLikelyPairs::TKey TLikelyPairs::KeyOf(std::string_view identifier1, std::string_view identifier2) {
    if (identifier2 < identifier1)
        std::swap(identifier1, identifier2);
    return {std::string(identifier1), std::string(identifier2)};
}

void TLikelyPairs::Search() {
    Drop();
    pairs_ = FindLikelyDuplicates(table_);
    // Every pair is listed (the decisions file of the window holds them all,
    // « faible » included): the rows they join do not change with the decisions.
    std::vector<std::uint32_t> all(pairs_.size());
    std::iota(all.begin(), all.end(), 0u);
    joined_.emplace(table_.RowCount());
    joined_->Join(pairs_, all);
    FindDecisions();
    NumberGroups();
}

// Decisions made on the list are kept under their identifiers, which are read from the table: this
// must run while the table still holds the rows that pairs_ refers to.
void TLikelyPairs::Drop() {
    for (std::size_t p = 0; p < pairs_.size(); ++p)
        if (made_[p])
            madeOff_[KeyOf(PairIdentifier(table_, pairs_[p].first),
                           PairIdentifier(table_, pairs_[p].second))] = *made_[p];
    // Their memory given back too: the next search needs it.
    pairs_ = {};
    // Without joined_, NumberGroups returns at once, so decisions can be opened or taken back
    // while there is no list.
    joined_.reset();
    groups_ = {};
    savedPlaces_ = {};
    made_ = {};
    madeOnList_ = 0;
}

// Whatever made_ held is discarded here. Search has moved it to madeOff_ beforehand, while Open
// means to lose it. made_ must have the list's size before TakeOntoList indexes it.
void TLikelyPairs::FindDecisions() {
    savedPlaces_ = DecisionPlaces(table_, pairs_, saved_);
    made_.assign(pairs_.size(), std::nullopt);
    madeOnList_ = 0;
    TakeOntoList();
}

void TLikelyPairs::TakeOntoList() {
    if (madeOff_.empty())
        return;
    // Decisions made on pairs the list now holds: held by their place from now on.
    std::vector<TKey> onList;
    // Keys are erased only after the loop, because several listed pairs may carry the same two
    // identifiers and each must receive the decision.
    for (std::size_t p = 0; p < pairs_.size(); ++p) {
        TKey key = KeyOf(PairIdentifier(table_, pairs_[p].first), PairIdentifier(table_, pairs_[p].second));
        if (const auto found = madeOff_.find(key); found != madeOff_.end()) {
            // Adds one only if the pair had no changed decision yet, so madeOnList_ counts pairs,
            // not changes.
            madeOnList_ += !made_[p];
            made_[p] = found->second;
            onList.push_back(std::move(key));
        }
    }
    for (const TKey &key : onList)
        madeOff_.erase(key);
}

void TLikelyPairs::NumberGroups() {
    if (!joined_)
        return; // no list
    std::vector<TDecision> decisions(pairs_.size());
    for (std::size_t p = 0; p < pairs_.size(); ++p)
        decisions[p] = DecisionOf(static_cast<int>(p));
    const std::vector<std::uint32_t> order = ListingOrder(pairs_, decisions, TPairStrength::Weak);
    const std::vector<std::uint32_t> numbers = joined_->Numbers(pairs_, order);
    groups_.resize(pairs_.size());
    // numbers follows the listing order, groups_ the places in pairs_. With order {2, 0, 1} and
    // numbers {1, 1, 2}, pairs 2 and 0 get group 1 and pair 1 gets group 2.
    for (std::size_t k = 0; k < order.size(); ++k)
        groups_[order[k]] = numbers[k];
}

// Each value in `pairs` must be a place in pairs_. Groups are renumbered only when a pair enters
// or leaves « pas un doublon »; the result tells the caller whether that happened.
bool TLikelyPairs::Decide(std::span<const int> pairs, TDecision decision) {
    bool moves = false; // in the listing order: into or out of the pairs marked « pas un doublon »
    for (const int pair : pairs) {
        const TDecision before = DecisionOf(pair);
        moves = moves || (before == TDecision::NotDuplicate) != (decision == TDecision::NotDuplicate);
        std::optional<TDecision> &made = made_[static_cast<std::size_t>(pair)];
        madeOnList_ += !made;
        made = decision;
    }
    if (moves)
        NumberGroups();
    return moves;
}

void TLikelyPairs::DropUnsaved() {
    made_.assign(pairs_.size(), std::nullopt);
    madeOnList_ = 0;
    madeOff_.clear();
    NumberGroups();
}

// saved_ and savedPlaces_ are emptied first, since DropUnsaved ends by numbering the groups from
// the decisions that remain.
void TLikelyPairs::Clear() {
    saved_ = TKnownPairs();
    savedPlaces_.assign(pairs_.size(), -1);
    DropUnsaved();
}

void TLikelyPairs::TakeBack(const std::vector<TJournalDecision> &decisions) {
    // A later decision on the same pair replaces an earlier one, so the last in the journal's
    // order wins.
    for (const TJournalDecision &d : decisions)
        madeOff_[KeyOf(d.identifier1, d.identifier2)] = d.decision;
    TakeOntoList();
    NumberGroups();
}

void TLikelyPairs::Open(const QString &path) {
    // Read into a local first: if reading throws, the present decisions are untouched.
    TKnownPairs read = ReadKnownPairs(FileSystemPath(path));
    saved_ = std::move(read);
    // Must precede FindDecisions, which would otherwise put these older decisions over those of
    // the file.
    madeOff_.clear();
    FindDecisions();
    NumberGroups();
}

TKnownPairs TLikelyPairs::KnownPairs() const {
    // The decisions read, in their order and with the cells they were read
    // with (so that those whose pair is no longer listed are written again as
    // they were), each as changed since; then those made since on other
    // pairs, on the list and off it.
    TKnownPairs known;
    const TDecisionSource window{known.AddFile({}), 0};          // made in the window: no file, no line
    std::vector<std::optional<TDecision>> madeAt(saved_.Size()); // by place in saved_
    for (std::size_t p = 0; p < pairs_.size(); ++p)
        if (made_[p] && savedPlaces_[p] >= 0)
            madeAt[static_cast<std::size_t>(savedPlaces_[p])] = made_[p];
    const auto decisions = saved_.Decisions();
    for (std::size_t d = 0; d < decisions.size(); ++d) {
        const TKnownDecision &read = decisions[d];
        const std::string_view id1 = read.Cell(kPairFirstIdentifierColumn),
                               id2 = read.Cell(kPairSecondIdentifierColumn);
        TDecision decision = read.Decision();
        // A change on the list comes first, then one made off it, then the decision as read.
        if (madeAt[d])
            decision = *madeAt[d];
        else if (const auto made = madeOff_.find(KeyOf(id1, id2)); made != madeOff_.end())
            decision = made->second;
        // A withdrawn decision is left out, which is how it disappears from the file at the next
        // save.
        if (decision == TDecision::None)
            continue;
        std::array<std::string_view, kPairColumnCount> cells;
        for (std::size_t c = 0; c < kPairColumnCount; ++c)
            cells[c] = read.Cell(c);
        known.Add(id1, id2, decision, window, cells);
    }
    for (std::size_t p = 0; p < pairs_.size(); ++p)
        if (made_[p] && savedPlaces_[p] < 0 && *made_[p] != TDecision::None)
            known.Add(PairIdentifier(table_, pairs_[p].first), PairIdentifier(table_, pairs_[p].second),
                      *made_[p], window);
    // Pairs found in saved_ were already handled by the first loop, with their change applied.
    for (const auto &[key, decision] : madeOff_)
        if (decision != TDecision::None && !saved_.Find(key.first, key.second))
            known.Add(key.first, key.second, decision, window);
    return known;
}

std::string TLikelyPairs::FileBytes() const {
    auto keep = [](std::string_view) {};
    // The limit is never reached, so the whole output stays in the sink and is moved out at the
    // end.
    TBufferedSink<decltype(keep)> sink(keep, std::string::npos);
    WritePairs(table_, pairs_, KnownPairs(), TPairStrength::Weak, TOutputFormat::Csv, sink);
    return std::move(sink.Bytes());
}

void TLikelyPairs::Save(const QString &path) {
    static constexpr TFileWording kSaving{"les décisions n'ont pas été enregistrées",
                                          "Impossible d'enregistrer les décisions"};
    TKnownPairs known = KnownPairs();
    SaveReplacing(FileSystemPath(path), kSaving, [&](TDurableSink &file) {
        auto write = [&](std::string_view bytes) { file.Write(bytes); };
        TBufferedSink<decltype(write)> sink(write, std::size_t{1} << 20);
        WritePairs(table_, pairs_, known, TPairStrength::Weak, TOutputFormat::Csv, sink);
        // Writes the last piece, shorter than the 1 MiB limit.
        sink.Flush();
    });
    // The same decisions, now all read: the groups stay.
    saved_ = std::move(known);
    // Places in the old saved_ no longer hold, as the merge drops and adds decisions. This is
    // reached only once the file is written: a failed save leaves the changes marked as unsaved.
    savedPlaces_ = DecisionPlaces(table_, pairs_, saved_);
    made_.assign(pairs_.size(), std::nullopt);
    madeOnList_ = 0;
    madeOff_.clear();
}

namespace {

constexpr char kJournalSuffix[] = ".journal";
constexpr TFileWording kJournalWording{"le journal des décisions n'a pas été écrit",
                                       "Impossible d'écrire le journal des décisions"};
constexpr TFileWording kJournalRemovalWording{"le journal des décisions n'a pas été effacé",
                                              "Impossible d'effacer le journal des décisions"};

} // namespace

QString TDecisionsJournal::PathOf(const QString &decisionsPath) {
    return decisionsPath + QLatin1String(kJournalSuffix);
}

QString TDecisionsJournal::DecisionsPathOf(const QString &journalPath) {
    // sizeof counts the terminating null, hence the - 1: 8 characters are cut, and "a.csv.journal"
    // gives "a.csv".
    return journalPath.endsWith(QLatin1String(kJournalSuffix))
               ? journalPath.chopped(static_cast<qsizetype>(sizeof kJournalSuffix - 1))
               : journalPath;
}

std::optional<TJournal> TDecisionsJournal::Read(const QString &path) {
    return ReadJournal(FileSystemPath(path));
}

void TDecisionsJournal::RemoveAt(const QString &path) {
    RemoveDurably(FileSystemPath(path), kJournalRemovalWording);
}

void TDecisionsJournal::Append(const QString &path, bool onTopOfFile,
                               const std::vector<TJournalDecision> &decisions) {
    // An empty path_ means that no journal is under way; only then is a header written.
    const bool starts = path_.isEmpty();
    if (starts)
        RemoveAt(path); // a journal left there was offered already, or cannot be read
    std::string bytes;
    if (starts)
        bytes = JournalHeader(onTopOfFile);
    else if (lineEndFirst_)
        bytes = "\n";
    for (const TJournalDecision &decision : decisions)
        bytes += JournalLine(decision);
    try {
        AppendDurably(FileSystemPath(path), bytes, kJournalWording);
    } catch (...) {
        // The journal is begun again at the next append, or goes on after a line end.
        if (!starts)
            lineEndFirst_ = true;
        throw;
    }
    // Set only after a successful append: if the first one fails, path_ stays empty and the next
    // call starts over with a header.
    path_ = path;
    lineEndFirst_ = false;
}

void TDecisionsJournal::Continue(const QString &path, bool cutLastLine) {
    // With path_ set, the next Append adds to this journal instead of removing it. After a cut
    // last line it begins with a line end, so the fragment stays on its own line.
    path_ = path;
    lineEndFirst_ = cutLastLine;
}

void TDecisionsJournal::Remove() {
    // path_ is emptied before the removal, so even if that throws, the next Append begins a new
    // journal.
    const QString path = std::exchange(path_, QString());
    lineEndFirst_ = false;
    if (!path.isEmpty())
        RemoveAt(path);
}

} // namespace vimorel
