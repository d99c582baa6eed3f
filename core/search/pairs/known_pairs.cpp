#include "search/pairs/known_pairs.h"

#include "load/text_file.h"
#include "search/pairs/name_folding.h"
#include "search/pairs/pair_search.h"
#include "support/errors.h"
#include "support/guillemets.h"
#include "support/text_codec.h"
#include "support/trimmed.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vimorel {

namespace {

std::pair<std::string, std::string> Ordered(std::string_view a, std::string_view b) {
    return a < b ? std::pair(std::string(a), std::string(b)) : std::pair(std::string(b), std::string(a));
}

// What a spreadsheet may leave around a cell is no part of it.
std::string_view Blankless(std::string_view text) { return Trimmed(text, kSpaceTabAndNoBreakSpace); }

// A header or a decision as compared: capitals without accents, single spaces.
std::string Comparable(std::string_view text) {
    const std::string folded = FoldName(Blankless(text), kFoldCase | kFoldAccents);
    std::string out;
    for (const char c : folded) {
        const bool space = c == ' ' || c == '\t' || c == '\xA0';
        if (space && (out.empty() || out.back() == ' '))
            continue;
        out.push_back(space ? ' ' : c);
    }
    return out;
}

std::string Guillemets(std::string_view cp1252) { return InGuillemets(Cp1252ToUtf8(cp1252)); }

// One record of the file: its cells and the line it starts on.
struct TRecord {
    std::vector<std::string> cells;
    int line = 0;
};

class TDecisionsReader {
public:
    TDecisionsReader(std::string_view text, const std::filesystem::path &path) : text_(text), path_(path) {}

    TKnownPairs Read() {
        TRecord header;
        if (!NextRecord(header) || IsBlank(header))
            Fail(1, "la première ligne doit porter les en-têtes des colonnes (aucune ligne ici)");
        FindColumns(header);
        TKnownPairs known;
        TRecord record;
        while (NextRecord(record)) {
            if (IsBlank(record))
                continue;
            // A spreadsheet drops the empty cells at the end of a line: an
            // empty decision may be missing altogether.
            const std::string_view decisionText =
                decision_ < record.cells.size() ? Blankless(record.cells[decision_]) : std::string_view{};
            if (decisionText.empty())
                continue;
            if (const std::size_t needed = std::max(id1_, id2_) + 1; record.cells.size() < needed)
                Fail(record.line, std::to_string(record.cells.size()) + " cellules, il en faut au moins " +
                                      std::to_string(needed));
            const TDecision decision = DecisionOf(decisionText, record.line);
            const std::string_view id1 = Blankless(record.cells[id1_]), id2 = Blankless(record.cells[id2_]);
            if (id1.empty() || id2.empty())
                Fail(record.line, "identifiant vide dans la colonne " +
                                      Guillemets(PairColumnHeaders()[id1.empty() ? kPairFirstIdentifierColumn
                                                                                 : kPairSecondIdentifierColumn]));
            if (id1 == id2)
                Fail(record.line, "les deux identifiants sont le même, " + Guillemets(id1));
            if (const int earlier = known.Add(id1, id2, decision, record.line); earlier != 0)
                Fail(record.line, "décision contraire à celle de la ligne " + std::to_string(earlier) +
                                      " pour la paire " + Guillemets(id1) + " / " + Guillemets(id2));
        }
        return known;
    }

private:
    [[noreturn]] void Fail(int line, const std::string &what) const {
        throw TUserError("Fichier de décisions " + FileNameInGuillemets(path_) + ", ligne " +
                         std::to_string(line) + " : " + what);
    }

    static bool IsBlank(const TRecord &record) {
        return std::all_of(record.cells.begin(), record.cells.end(),
                           [](const std::string &cell) { return Blankless(cell).empty(); });
    }

    void FindColumns(const TRecord &header) {
        const auto &headers = PairColumnHeaders();
        const auto find = [&](std::size_t column) {
            const std::string wanted = Comparable(headers[column]);
            for (std::size_t i = 0; i < header.cells.size(); ++i)
                if (Comparable(header.cells[i]) == wanted)
                    return i;
            Fail(header.line, "colonne " + Guillemets(headers[column]) + " absente des en-têtes");
        };
        id1_ = find(kPairFirstIdentifierColumn);
        id2_ = find(kPairSecondIdentifierColumn);
        decision_ = find(kPairDecisionColumn);
    }

    TDecision DecisionOf(std::string_view text, int line) const {
        const std::string value = Comparable(text);
        if (value == Comparable(kDecisionDuplicate))
            return TDecision::Duplicate;
        if (value == Comparable(kDecisionNotDuplicate))
            return TDecision::NotDuplicate;
        Fail(line, "décision inconnue " + Guillemets(text) + " (attendu " + Guillemets(kDecisionDuplicate) +
                       ", " + Guillemets(kDecisionNotDuplicate) + " ou rien)");
    }

    // The separator is the first of ";", TAB and "," that the header line
    // holds outside quotes; ";" when it holds none. Not the import's
    // detection (file_import.h): the export is never quoted and its first
    // line ends only at a CR, while this file comes back from a spreadsheet,
    // quoted, with any line end.
    char DetectSeparator() const {
        bool quoted = false;
        std::array<bool, 3> seen{};
        constexpr char kSeparators[] = {';', '\t', ','};
        for (const char c : text_) {
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == '\r' || c == '\n'))
                break;
            else if (!quoted)
                for (std::size_t s = 0; s < seen.size(); ++s)
                    seen[s] = seen[s] || c == kSeparators[s];
        }
        for (std::size_t s = 0; s < seen.size(); ++s)
            if (seen[s])
                return kSeparators[s];
        return ';';
    }

    // The next record: cells split at the separator outside quotes; a quoted
    // cell may hold separators, line breaks and doubled quotes.
    bool NextRecord(TRecord &record) {
        if (separator_ == 0)
            separator_ = DetectSeparator();
        if (at_ >= text_.size())
            return false;
        record.cells.assign(1, {});
        record.line = line_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            std::string &cell = record.cells.back();
            if (c == '"' && Blankless(cell).empty()) {
                ReadQuoted(cell);
                continue;
            }
            ++at_;
            if (c == separator_) {
                record.cells.emplace_back();
            } else if (c == '\r' || c == '\n') {
                if (c == '\r' && at_ < text_.size() && text_[at_] == '\n')
                    ++at_;
                ++line_;
                return true;
            } else {
                cell.push_back(c);
            }
        }
        return true;
    }

    void ReadQuoted(std::string &cell) {
        const int startLine = line_;
        cell.clear();
        ++at_; // the opening quote
        for (;;) {
            if (at_ >= text_.size())
                Fail(startLine, "guillemet ouvert et jamais fermé");
            const char c = text_[at_++];
            if (c == '"') {
                if (at_ < text_.size() && text_[at_] == '"') {
                    cell.push_back('"');
                    ++at_;
                    continue;
                }
                return; // what follows up to the separator is kept as it stands
            }
            if (c == '\n' || (c == '\r' && (at_ >= text_.size() || text_[at_] != '\n')))
                ++line_;
            cell.push_back(c);
        }
    }

    std::string_view text_;
    const std::filesystem::path &path_;
    char separator_ = 0;
    std::size_t at_ = 0;
    int line_ = 1;
    std::size_t id1_ = 0, id2_ = 0, decision_ = 0;
};

} // namespace

TDecision TKnownPairs::Decision(std::string_view identifier1, std::string_view identifier2) const {
    const auto found = decisions_.find(Ordered(Blankless(identifier1), Blankless(identifier2)));
    return found == decisions_.end() ? TDecision::None : found->second.decision;
}

int TKnownPairs::Add(std::string_view identifier1, std::string_view identifier2, TDecision decision, int line) {
    const auto [at, added] = decisions_.try_emplace(Ordered(identifier1, identifier2), TDecided{decision, line});
    return !added && at->second.decision != decision ? at->second.line : 0;
}

TKnownPairs ParseKnownPairs(std::string_view bytes, const std::filesystem::path &path) {
    const TByteBuffer text = DecodeText(bytes);
    return TDecisionsReader(text.View(), path).Read();
}

TKnownPairs ReadKnownPairs(const std::filesystem::path &path) {
    const TByteBuffer text = ReadTextFile(path);
    return TDecisionsReader(text.View(), path).Read();
}

} // namespace vimorel
