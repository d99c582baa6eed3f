#include "likely_pairs.h"

#include "export_layout.h"
#include "decisions/decisions_file.h"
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

TLikelyPairs SearchLikelyPairs(const TCellTable &table) {
    TLikelyPairs result;
    result.pairs = FindLikelyDuplicates(table);
    std::vector<std::uint32_t> order(result.pairs.size());
    std::iota(order.begin(), order.end(), 0u);
    result.groups = PairGroups(table.RowCount(), result.pairs, order);
    return result;
}

std::string_view PairIdentifier(const TCellTable &table, int row) {
    return ShownCell(table, column::kIdentifier, row);
}

bool IsAgreeingColumn(int column, unsigned evidence) {
    for (const TEvidenceKind &kind : kEvidenceKinds)
        if ((evidence & kind.bit) && (kind.column == column || kind.secondColumn == column))
            return true;
    return false;
}

TPairDecisions::TKey TPairDecisions::KeyOf(std::string_view identifier1, std::string_view identifier2) {
    if (identifier2 < identifier1)
        std::swap(identifier1, identifier2);
    return {std::string(identifier1), std::string(identifier2)};
}

TDecision TPairDecisions::Of(std::string_view identifier1, std::string_view identifier2) const {
    if (!made_.empty())
        if (const auto found = made_.find(KeyOf(identifier1, identifier2)); found != made_.end())
            return found->second;
    return saved_.Size() > 0 ? saved_.Decision(identifier1, identifier2) : TDecision::None;
}

void TPairDecisions::Set(std::string_view identifier1, std::string_view identifier2, TDecision decision) {
    made_[KeyOf(identifier1, identifier2)] = decision;
}

void TPairDecisions::Clear() {
    saved_ = TKnownPairs();
    made_.clear();
}

void TPairDecisions::TakeBack(const std::vector<TJournalDecision> &decisions) {
    for (const TJournalDecision &d : decisions)
        Set(d.identifier1, d.identifier2, d.decision);
}

void TPairDecisions::Open(const QString &path) {
    TKnownPairs read = ReadKnownPairs(FileSystemPath(path));
    saved_ = std::move(read);
    made_.clear();
}

TKnownPairs TPairDecisions::KnownPairs() const {
    // The decisions read, in their order and with the cells they were read
    // with (so that those whose pair is no longer listed are written again as
    // they were), each as changed since; then those made since on other pairs.
    TKnownPairs known;
    const TDecisionSource window{known.AddFile({}), 0}; // made in the window: no file, no line
    for (const TKnownDecision &read : saved_.Decisions()) {
        const std::string_view id1 = read.Cell(kPairFirstIdentifierColumn), id2 = read.Cell(kPairSecondIdentifierColumn);
        TDecision decision = read.Decision();
        if (const auto made = made_.find(KeyOf(id1, id2)); made != made_.end())
            decision = made->second;
        if (decision == TDecision::None)
            continue;
        std::array<std::string_view, kPairColumnCount> cells;
        for (std::size_t c = 0; c < kPairColumnCount; ++c)
            cells[c] = read.Cell(c);
        known.Add(id1, id2, decision, window, cells);
    }
    for (const auto &[key, decision] : made_)
        if (decision != TDecision::None && !saved_.Find(key.first, key.second))
            known.Add(key.first, key.second, decision, window);
    return known;
}

namespace {

void WriteDecisions(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                    TOutputSink &out) {
    WritePairs(table, pairs, known, TPairStrength::Weak, TOutputFormat::Csv, out);
}

} // namespace

std::string TPairDecisions::FileBytes(const TCellTable &table, const std::vector<TPair> &pairs) const {
    auto keep = [](std::string_view) {};
    TBufferedSink<decltype(keep)> sink(keep, std::string::npos);
    WriteDecisions(table, pairs, KnownPairs(), sink);
    return std::move(sink.Bytes());
}

void TPairDecisions::Save(const TCellTable &table, const std::vector<TPair> &pairs, const QString &path) {
    static constexpr TFileWording kSaving{"les décisions n'ont pas été enregistrées",
                                          "Impossible d'enregistrer les décisions"};
    TKnownPairs known = KnownPairs();
    SaveReplacing(FileSystemPath(path), kSaving, [&](TDurableSink &file) {
        auto write = [&](std::string_view bytes) { file.Write(bytes); };
        TBufferedSink<decltype(write)> sink(write, std::size_t{1} << 20);
        WriteDecisions(table, pairs, known, sink);
        sink.Flush();
    });
    saved_ = std::move(known);
    made_.clear();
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
    path_ = path;
    lineEndFirst_ = false;
}

void TDecisionsJournal::Continue(const QString &path, bool cutLastLine) {
    path_ = path;
    lineEndFirst_ = cutLastLine;
}

void TDecisionsJournal::Remove() {
    const QString path = std::exchange(path_, QString());
    lineEndFirst_ = false;
    if (!path.isEmpty())
        RemoveAt(path);
}

} // namespace vimorel
