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

// Headers, decisions and blank lines are read as a spreadsheet may leave
// them; identifiers never are (they are compared exactly).
std::string_view Blankless(std::string_view text) {
    return Trimmed(text, kSpaceTabAndNoBreakSpace);
}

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

// « cell », a Windows-1252 cell quoted in a message: its control bytes as
// \xNN, so that a NUL neither ends the message nor hides what follows.
std::string Shown(std::string_view cp1252) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : cp1252) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return InGuillemets(Cp1252ToUtf8(escaped));
}

std::string Where(const TKnownPairs &known, const TDecisionSource &source) {
    return "de la ligne " + std::to_string(source.line) + " du fichier " +
           FileNameInGuillemets(known.File(source.file));
}

// One record of the file: its cells and the line it starts on.
struct TRecord {
    std::vector<std::string> cells;
    std::uint64_t line = 0;
};

class TDecisionsReader {
public:
    TDecisionsReader(std::string_view text, TKnownPairs &known, std::size_t file)
        : text_(text), known_(known), file_(file) {}

    void Read() {
        TRecord header;
        if (!NextRecord(header) || IsBlank(header))
            Fail(1, "la première ligne doit porter les en-têtes des colonnes (aucune ligne ici)");
        FindColumns(header);
        TRecord record;
        while (NextRecord(record))
            ReadDecision(record);
    }

private:
    [[noreturn]] void Fail(std::uint64_t line, const std::string &what) const {
        throw TUserError("Fichier de décisions " + FileNameInGuillemets(known_.File(file_)) + ", ligne " +
                         std::to_string(line) + " : " + what);
    }

    static bool IsBlank(const TRecord &record) {
        return std::all_of(record.cells.begin(), record.cells.end(),
                           [](const std::string &cell) { return Blankless(cell).empty(); });
    }

    void ReadDecision(const TRecord &record) {
        if (IsBlank(record))
            return;
        if (const std::size_t needed = std::max(id1_, id2_) + 1; record.cells.size() < needed)
            Fail(record.line, std::to_string(record.cells.size()) + " cellules, il en faut au moins " +
                                  std::to_string(needed));
        // A spreadsheet drops the empty cells at the end of a line: an empty
        // decision may be missing altogether.
        const std::string_view decisionText =
            decision_ < record.cells.size() ? Blankless(record.cells[decision_]) : std::string_view{};
        if (decisionText.empty())
            return;
        const TDecision decision = DecisionOf(decisionText, record.line);
        const std::string_view id1 = record.cells[id1_], id2 = record.cells[id2_];
        // `pairs` lists no pair with an empty identifier (pair_output.h): such
        // a decision could only be a mistake.
        if (id1.empty() || id2.empty())
            Fail(record.line, "identifiant vide dans la colonne " +
                                  Shown(PairColumnHeaders()[id1.empty() ? kPairFirstIdentifierColumn
                                                                        : kPairSecondIdentifierColumn]));
        if (id1 == id2)
            Fail(record.line, "les deux identifiants sont le même, " + Shown(id1));
        // The line's cells under the pair columns, to write it again if its
        // pair is no longer found; the decision in its own words.
        std::array<std::string_view, kPairColumnCount> cells{};
        for (std::size_t c = 0; c < kPairColumnCount; ++c)
            if (columns_[c] < record.cells.size())
                cells[c] = record.cells[columns_[c]];
        cells[kPairDecisionColumn] =
            decision == TDecision::Duplicate ? kDecisionDuplicate : kDecisionNotDuplicate;
        const auto earlier = known_.Add(id1, id2, decision, {file_, record.line}, cells);
        if (!earlier)
            return;
        const std::string pair = " pour la paire " + Shown(id1) + " / " + Shown(id2);
        if (earlier->file == file_)
            Fail(record.line,
                 "décision contraire à celle de la ligne " + std::to_string(earlier->line) + pair);
        Fail(record.line, "décision contraire à celle " + Where(known_, *earlier) + pair);
    }

    void FindColumns(const TRecord &header) {
        const auto &headers = PairColumnHeaders();
        std::vector<std::string> comparable;
        for (const std::string &cell : header.cells)
            comparable.push_back(Comparable(cell));
        // Each pair column where the header line holds it (nowhere: npos);
        // twice would leave its cells in doubt.
        for (std::size_t c = 0; c < kPairColumnCount; ++c) {
            const std::string wanted = Comparable(headers[c]);
            const auto first = std::find(comparable.begin(), comparable.end(), wanted);
            columns_[c] = first == comparable.end() ? std::string::npos
                                                    : static_cast<std::size_t>(first - comparable.begin());
            if (first == comparable.end())
                continue;
            if (const auto again = std::find(first + 1, comparable.end(), wanted); again != comparable.end())
                Fail(header.line, "colonne " + Shown(headers[c]) + " en double dans les en-têtes (" +
                                      std::to_string(first - comparable.begin() + 1) + "e et " +
                                      std::to_string(again - comparable.begin() + 1) + "e cellules)");
        }
        // The three it cannot do without.
        const auto find = [&](std::size_t column) {
            if (columns_[column] == std::string::npos)
                Fail(header.line,
                     "colonne " + Shown(headers[column]) + " absente des en-têtes" + HeadersFound(header));
            return columns_[column];
        };
        id1_ = find(kPairFirstIdentifierColumn);
        id2_ = find(kPairSecondIdentifierColumn);
        decision_ = find(kPairDecisionColumn);
    }

    // What the header line holds instead, and what its bytes look like.
    std::string HeadersFound(const TRecord &header) const {
        constexpr std::size_t kShownHeaders = 8;
        std::string found = " ; trouvé";
        found += header.cells.size() > 1 ? "s : " : " : ";
        for (std::size_t i = 0; i < header.cells.size() && i < kShownHeaders; ++i)
            found += (i > 0 ? ", " : "") + Shown(header.cells[i]);
        if (header.cells.size() > kShownHeaders)
            found += " et " + std::to_string(header.cells.size() - kShownHeaders) + " autres";
        if (const std::string doubt = EncodingDoubt(text_); !doubt.empty())
            found += " ; " + doubt;
        return found;
    }

    TDecision DecisionOf(std::string_view text, std::uint64_t line) const {
        const std::string value = Comparable(text);
        if (value == Comparable(kDecisionDuplicate))
            return TDecision::Duplicate;
        if (value == Comparable(kDecisionNotDuplicate))
            return TDecision::NotDuplicate;
        Fail(line, "décision inconnue " + Shown(text) + " (attendu " + Shown(kDecisionDuplicate) + ", " +
                       Shown(kDecisionNotDuplicate) + " ou rien)");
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
        const std::uint64_t startLine = line_;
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
    TKnownPairs &known_;
    std::size_t file_;
    char separator_ = 0;
    std::size_t at_ = 0;
    std::uint64_t line_ = 1; // 64 bits: a file may hold more than 2^31 lines
    std::size_t id1_ = 0, id2_ = 0, decision_ = 0;
    std::array<std::size_t, kPairColumnCount> columns_{};
};

} // namespace

TKnownDecision::TKnownDecision(std::string_view identifier1, std::string_view identifier2, TDecision decision,
                               TDecisionSource source, std::span<const std::string_view> cells)
    : decision_(decision), source_(source) {
    for (std::size_t c = 0; c < kPairColumnCount; ++c) {
        if (c < cells.size())
            text_ += cells[c];
        else if (c == kPairFirstIdentifierColumn || c == kPairSecondIdentifierColumn)
            text_ += c == kPairFirstIdentifierColumn ? identifier1 : identifier2;
        ends_[c + 1] = static_cast<std::uint32_t>(text_.size());
    }
}

std::optional<std::size_t> TKnownPairs::Find(std::string_view identifier1,
                                             std::string_view identifier2) const {
    const auto found = places_.find(Ordered(identifier1, identifier2));
    if (found == places_.end())
        return std::nullopt;
    return found->second;
}

TDecision TKnownPairs::Decision(std::string_view identifier1, std::string_view identifier2) const {
    const auto place = Find(identifier1, identifier2);
    return place ? decisions_[*place].Decision() : TDecision::None;
}

std::size_t TKnownPairs::AddFile(const std::filesystem::path &path) {
    files_.push_back(path);
    return files_.size() - 1;
}

std::optional<TDecisionSource> TKnownPairs::Add(std::string_view identifier1, std::string_view identifier2,
                                                TDecision decision, TDecisionSource source,
                                                std::span<const std::string_view> cells) {
    auto key = Ordered(identifier1, identifier2);
    if (const auto found = places_.find(key); found != places_.end()) {
        const TKnownDecision &earlier = decisions_[found->second];
        if (earlier.Decision() != decision)
            return earlier.Source();
        return std::nullopt;
    }
    decisions_.emplace_back(identifier1, identifier2, decision, source, cells);
    try {
        places_.emplace(std::move(key), decisions_.size() - 1);
    } catch (...) {
        decisions_.pop_back(); // no decision without its place
        throw;
    }
    return std::nullopt;
}

void ParseKnownPairsInto(std::string_view bytes, const std::filesystem::path &path, TKnownPairs &known) {
    const TByteBuffer text = DecodeText(bytes);
    TDecisionsReader(text.View(), known, known.AddFile(path)).Read();
}

TKnownPairs ParseKnownPairs(std::string_view bytes, const std::filesystem::path &path) {
    TKnownPairs known;
    ParseKnownPairsInto(bytes, path, known);
    return known;
}

void ReadKnownPairsInto(const std::filesystem::path &path, TKnownPairs &known) {
    const TByteBuffer text = ReadTextFile(path);
    TDecisionsReader(text.View(), known, known.AddFile(path)).Read();
}

TKnownPairs ReadKnownPairs(const std::filesystem::path &path) {
    TKnownPairs known;
    ReadKnownPairsInto(path, known);
    return known;
}

} // namespace vimorel
