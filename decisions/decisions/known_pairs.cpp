#include "decisions/known_pairs.h"

#include "decisions/text_file.h"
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

bool IsBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\xA0';
}

// Whether `text` may compare (Comparable) equal to a text of `size` bytes:
// Comparable keeps a byte at least of each byte that folds to one not blank
// (most do: accents alone, such as 0xA8, fold to none), so these bound its
// size. A cell of megabytes is then not folded only to match nothing.
bool MayCompareWithin(std::string_view text, std::size_t size) {
    static const std::array<bool, 256> counted = [] {
        std::array<bool, 256> t{};
        for (std::size_t b = 0; b < t.size(); ++b) {
            const char byte = static_cast<char>(b);
            const std::string folded = FoldName(std::string_view(&byte, 1), kFoldCase | kFoldAccents);
            t[b] = std::any_of(folded.begin(), folded.end(), [](char c) { return !IsBlankByte(c); });
        }
        return t;
    }();
    std::size_t kept = 0;
    for (const char c : text)
        if (counted[static_cast<unsigned char>(c)] && ++kept > size)
            return false;
    return true;
}

// A cell quoted in a message shows this many characters at most: a cell may
// be a whole file without a separator, and a message must show at once.
constexpr std::size_t kShownCharacters = 40;

// 52 428 771: the digits in groups of three, with no-break spaces between.
std::string Grouped(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += "\u00A0";
        out += digits[i];
    }
    return out;
}

// « cell », a Windows-1252 cell quoted in a message: its control bytes as
// \xNN, so that a NUL neither ends the message nor hides what follows; past
// kShownCharacters (bytes: each is a character once converted), its start and
// how many characters more it holds: « abc… » (et 1 234 caractères de plus).
std::string Shown(std::string_view cp1252) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : cp1252.substr(0, kShownCharacters)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    if (cp1252.size() <= kShownCharacters)
        return InGuillemets(Cp1252ToUtf8(escaped));
    const std::size_t more = cp1252.size() - kShownCharacters;
    return InGuillemets(Cp1252ToUtf8(escaped) + "\u2026") + " (et " + Grouped(more) +
           (more == 1 ? " caractère" : " caractères") + " de plus)";
}

std::string Where(const TKnownPairs &known, const TDecisionSource &source) {
    return "de la ligne " + std::to_string(source.line) + " du fichier " +
           FileNameInGuillemets(known.File(source.file));
}

// What a record is as a whole, its cells apart: the line it starts on, how
// many cells it has, whether every one is blank.
struct TRecordShape {
    std::uint64_t line = 0;
    std::size_t cells = 0;
    bool blank = true;
};

// A line of decisions as read: its shape and its cells under the pair
// columns the header holds (empty where the line stops before one). The
// other cells are not kept: a line may hold millions.
struct TRecord {
    TRecordShape shape;
    std::array<std::string, kPairColumnCount> cells;
};

class TDecisionsReader {
public:
    TDecisionsReader(std::string_view text, TKnownPairs &known, std::size_t file)
        : text_(text), known_(known), file_(file) {}

    void Read() {
        FindColumns();
        TRecord record;
        while (NextRecord(record))
            ReadDecision(record);
    }

private:
    [[noreturn]] void Fail(std::uint64_t line, const std::string &what) const {
        throw TUserError("Fichier de décisions " + FileNameInGuillemets(known_.File(file_)) + ", ligne " +
                         std::to_string(line) + " : " + what);
    }

    void ReadDecision(const TRecord &record) {
        if (record.shape.blank)
            return;
        if (const std::size_t needed = std::max(id1_, id2_) + 1; record.shape.cells < needed)
            Fail(record.shape.line, std::to_string(record.shape.cells) + " cellules, il en faut au moins " +
                                        std::to_string(needed));
        // A spreadsheet drops the empty cells at the end of a line: an empty
        // decision may be missing altogether.
        const std::string_view decisionText = Blankless(record.cells[kPairDecisionColumn]);
        if (decisionText.empty())
            return;
        const TDecision decision = DecisionOf(decisionText, record.shape.line);
        const std::string_view id1 = record.cells[kPairFirstIdentifierColumn],
                               id2 = record.cells[kPairSecondIdentifierColumn];
        // `pairs` lists no pair of a row without identifier (HasIdentifier,
        // pair_search.h: blanks alone are none): such a decision could only
        // be a mistake.
        const bool blank1 = !HasIdentifier(id1);
        if (blank1 || !HasIdentifier(id2))
            Fail(record.shape.line, "identifiant vide dans la colonne " +
                                        Shown(PairColumnHeaders()[blank1 ? kPairFirstIdentifierColumn
                                                                         : kPairSecondIdentifierColumn]));
        if (id1 == id2)
            Fail(record.shape.line, "les deux identifiants sont le même, " + Shown(id1));
        // The line's cells under the pair columns, to write it again if its
        // pair is no longer found; the decision in its own words.
        std::array<std::string_view, kPairColumnCount> cells{};
        for (std::size_t c = 0; c < kPairColumnCount; ++c)
            cells[c] = record.cells[c];
        cells[kPairDecisionColumn] =
            decision == TDecision::Duplicate ? kDecisionDuplicate : kDecisionNotDuplicate;
        const auto earlier = known_.Add(id1, id2, decision, {file_, record.shape.line}, cells);
        if (!earlier)
            return;
        const std::string pair = " pour la paire " + Shown(id1) + " / " + Shown(id2);
        if (earlier->file == file_)
            Fail(record.shape.line,
                 "décision contraire à celle de la ligne " + std::to_string(earlier->line) + pair);
        Fail(record.shape.line, "décision contraire à celle " + Where(known_, *earlier) + pair);
    }

    // Reads the header line, a cell at a time: where each pair column is
    // (nowhere: npos; twice would leave its cells in doubt), and the few
    // first cells for a message.
    void FindColumns() {
        constexpr std::size_t kShownHeaders = 8;
        const auto &headers = PairColumnHeaders();
        std::array<std::string, kPairColumnCount> wanted;
        std::array<std::size_t, kPairColumnCount> again;
        std::size_t longest = 0;
        for (std::size_t c = 0; c < kPairColumnCount; ++c) {
            wanted[c] = Comparable(headers[c]);
            longest = std::max(longest, wanted[c].size());
        }
        columns_.fill(std::string::npos);
        again.fill(std::string::npos);
        std::vector<std::string> shown; // the first cells, as a message quotes them
        TRecordShape header;
        const bool read = NextRecord(header, [&](std::size_t index, std::string_view cell) {
            if (index < kShownHeaders)
                shown.push_back(Shown(cell));
            if (Blankless(cell).empty() || !MayCompareWithin(cell, longest))
                return; // none of the headers
            const std::string comparable = Comparable(cell);
            for (std::size_t c = 0; c < kPairColumnCount; ++c) {
                if (comparable != wanted[c])
                    continue;
                if (columns_[c] == std::string::npos)
                    columns_[c] = index;
                else if (again[c] == std::string::npos)
                    again[c] = index;
            }
        });
        if (!read || header.blank)
            Fail(1, "la première ligne doit porter les en-têtes des colonnes (aucune ligne ici)");
        for (std::size_t c = 0; c < kPairColumnCount; ++c)
            if (again[c] != std::string::npos)
                Fail(header.line, "colonne " + Shown(headers[c]) + " en double dans les en-têtes (" +
                                      std::to_string(columns_[c] + 1) + "e et " +
                                      std::to_string(again[c] + 1) + "e cellules)");
        // The three it cannot do without.
        const auto find = [&](std::size_t column) {
            if (columns_[column] == std::string::npos)
                Fail(header.line, "colonne " + Shown(headers[column]) + " absente des en-têtes" +
                                      HeadersFound(header, shown));
            return columns_[column];
        };
        id1_ = find(kPairFirstIdentifierColumn);
        id2_ = find(kPairSecondIdentifierColumn);
        find(kPairDecisionColumn);
        // The pair columns found, by their place on a line, for NextRecord.
        for (std::size_t c = 0; c < kPairColumnCount; ++c)
            if (columns_[c] != std::string::npos)
                kept_.push_back({columns_[c], c});
        std::sort(kept_.begin(), kept_.end());
    }

    // What the header line holds instead (its first cells, quoted), and what
    // its bytes look like.
    std::string HeadersFound(const TRecordShape &header, const std::vector<std::string> &shown) const {
        std::string found = " ; trouvé";
        found += header.cells > 1 ? "s : " : " : ";
        for (std::size_t i = 0; i < shown.size(); ++i)
            found += (i > 0 ? ", " : "") + shown[i];
        if (header.cells > shown.size())
            found += " et " + std::to_string(header.cells - shown.size()) + " autres";
        if (const std::string doubt = EncodingDoubt(text_); !doubt.empty())
            found += " ; " + doubt;
        return found;
    }

    TDecision DecisionOf(std::string_view text, std::uint64_t line) const {
        const std::string duplicate = Comparable(kDecisionDuplicate),
                          notDuplicate = Comparable(kDecisionNotDuplicate);
        const std::string value = MayCompareWithin(text, std::max(duplicate.size(), notDuplicate.size()))
                                      ? Comparable(text)
                                      : std::string();
        if (value == duplicate)
            return TDecision::Duplicate;
        if (value == notDuplicate)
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

    // The next line of decisions, its cells under the pair columns kept.
    bool NextRecord(TRecord &record) {
        for (std::string &cell : record.cells)
            cell.clear();
        std::size_t next = 0; // the next of kept_ to come
        return NextRecord(record.shape, [&](std::size_t index, std::string_view cell) {
            if (next < kept_.size() && kept_[next].first == index)
                record.cells[kept_[next++].second].assign(cell);
        });
    }

    // The next record: cells split at the separator outside quotes; a quoted
    // cell may hold separators, line breaks and doubled quotes. Each cell is
    // handed to onCell(index, cell) as it ends, then forgotten: a view of the
    // text, or of cell_ for a cell with a quoted part.
    template <typename OnCell> bool NextRecord(TRecordShape &shape, OnCell &&onCell) {
        if (separator_ == 0)
            separator_ = DetectSeparator();
        if (at_ >= text_.size())
            return false;
        shape = {line_, 0, true};
        // A cell: its quoted part if it has one (in cell_), then the bytes from
        // rawStart as they stand; a quote opens a quoted part only while what
        // the cell holds is blank.
        bool quoted = false, blank = true;
        std::size_t rawStart = at_;
        const auto endCell = [&](std::size_t rawEnd) {
            std::string_view cell = text_.substr(rawStart, rawEnd - rawStart);
            if (quoted) {
                cell_.append(cell);
                cell = cell_;
            }
            shape.blank = shape.blank && blank;
            onCell(shape.cells++, cell);
            quoted = false;
            blank = true;
        };
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"' && blank) {
                ReadQuoted(cell_);
                quoted = true;
                blank = Blankless(cell_).empty();
                rawStart = at_;
                continue;
            }
            ++at_;
            if (c == separator_) {
                endCell(at_ - 1);
                rawStart = at_;
            } else if (c == '\r' || c == '\n') {
                const std::size_t end = at_ - 1;
                if (c == '\r' && at_ < text_.size() && text_[at_] == '\n')
                    ++at_;
                ++line_;
                endCell(end);
                return true;
            } else {
                blank = blank && IsBlankByte(c);
            }
        }
        endCell(at_);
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
    std::size_t id1_ = 0, id2_ = 0;
    std::array<std::size_t, kPairColumnCount> columns_{};
    // (place on a line, pair column) of each pair column the header holds, by place.
    std::vector<std::pair<std::size_t, std::size_t>> kept_;
    std::string cell_; // a cell with a quoted part, its room kept from one to the next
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
        ends_[c + 1] = text_.size();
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
    const TByteBuffer text = DecodeText(bytes, path);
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
