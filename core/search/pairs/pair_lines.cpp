// The texts of the wider search's pairs: their words, the headers and the
// cells of their lines (pair_search.h).
#include "export_layout.h"
#include "search/pairs/pair_evidence.h"
#include "search/pairs/pair_search.h"
#include "table/table_memory.h"

namespace vimorel {

namespace {

// The words of the bits set, in the order of the kinds, joined by ", ".
template <typename TKind, std::size_t N>
void JoinWordsInto(unsigned bits, const TKind (&kinds)[N], std::string &out) {
    out.clear();
    for (const TKind &kind : kinds) {
        if ((bits & kind.bit) == 0)
            continue;
        // An empty `out` means no word has been written yet. The test holds because no kind has an
        // empty word, which the asserts in pair_kinds.h check.
        if (!out.empty())
            out += ", ";
        out += kind.word;
    }
}

// The words of the set `bits`, made when first met.
template <typename TKind, std::size_t N>
std::string_view WordsOf(unsigned bits, const TKind (&kinds)[N], std::vector<std::uint32_t> &places,
                         std::deque<std::string> &words) {
    // The empty set gets an empty view and takes no place in either list.
    if (bits == 0)
        return {};
    // The set's bits serve directly as the index: reasons 1 and 64 together are 65, so the list
    // grows to 66 entries, the new ones 0. It stays short because the bits are few: twelve reasons
    // give at most 4096 entries.
    if (bits >= places.size())
        places.resize(std::size_t{bits} + 1);
    std::uint32_t &place = places[bits];
    if (place == 0) {
        JoinWordsInto(bits, kinds, words.emplace_back());
        // The size after the append is the new text's index plus one, so the first text made gets
        // 1 and 0 keeps meaning "not made yet".
        place = static_cast<std::uint32_t>(words.size());
    }
    // Views returned for earlier lines must outlive later additions. A deque leaves its elements
    // where they are when it grows at the end; a vector would move its strings, and the views of
    // short ones would dangle. Reasons and evidence can therefore share `words`, each with its own
    // list of places.
    return words[place - 1];
}

// The row's cells in a pair's line, after its number.
constexpr int kRowColumns[kPairRowColumnCount - 1] = {
    column::kIdentifier,      column::kLastName,      column::kFirstName,
    column::kProfile,         column::kPupilLastName, column::kPupilFirstName,
    column::kPupilIdentifier, column::kEmail,         column::kTelephone,
    column::kAddress,         column::kTown,
};

} // namespace

std::string_view StrengthText(TPairStrength strength) {
    switch (strength) {
    case TPairStrength::Strong:
        return "fort";
    case TPairStrength::Medium:
        return "moyen";
    case TPairStrength::Weak:
        break;
    }
    return "faible";
}

std::string ReasonsText(unsigned reasons) {
    std::string text;
    JoinWordsInto(reasons, kReasonKinds, text);
    return text;
}

std::string EvidenceText(unsigned evidence) {
    std::string text;
    JoinWordsInto(evidence, kEvidenceKinds, text);
    return text;
}

const std::array<std::string, kPairColumnCount> &PairColumnHeaders() {
    static const std::array<std::string, kPairColumnCount> headers = [] {
        std::array<std::string, kPairColumnCount> h;
        h[0] = "force";
        h[1] = "raisons";
        h[2] = "preuves";
        h[3] = "rapport";
        constexpr const char *kRowHeaders[kPairRowColumnCount] = {
            "ligne",
            "identifiant",
            "nom",
            "pr\xE9nom",
            "profil",
            "nom \xE9l\xE8ve",
            "pr\xE9nom \xE9l\xE8ve",
            "identifiant \xE9l\xE8ve",
            "courriel",
            "t\xE9l\xE9phone",
            "adresse",
            "commune",
        };
        // The first row's headers start at 4 and the second's at 16, so "identifiant 2" lands at
        // 17, which is kPairSecondIdentifierColumn. PairLineCellsInto fills its cells by the same
        // arithmetic, and the two must change together.
        for (std::size_t side = 0; side < 2; ++side)
            for (std::size_t i = 0; i < kPairRowColumnCount; ++i)
                h[4 + side * kPairRowColumnCount + i] =
                    std::string(kRowHeaders[i]) + (side == 0 ? " 1" : " 2");
        // The literal is split because a hexadecimal escape takes every hex digit that follows:
        // unsplit, the "c" of "cision" would be read as part of the escape.
        h[kPairDecisionColumn] = "d\xE9"
                                 "cision";
        return h;
    }();
    return headers;
}

std::string_view ShownCell(const TCellTable &table, int column, int row) {
    const std::string_view cell = pairs::CellOf(table, column, row);
    return cell == " " ? std::string_view{} : cell;
}

TPairLineCells PairLineCells(const TCellTable &table, const TPair &pair, std::string_view decision,
                             TPairLineScratch &scratch) {
    TPairLineCells cells;
    PairLineCellsInto(table, pair, decision, scratch, cells);
    return cells;
}

void PairLineCellsInto(const TCellTable &table, const TPair &pair, std::string_view decision,
                       TPairLineScratch &scratch, TPairLineCells &cells) {
    cells[0] = StrengthText(pair.strength);
    cells[1] = WordsOf(pair.reasons, kReasonKinds, scratch.reasons, scratch.words);
    cells[2] = WordsOf(pair.evidence, kEvidenceKinds, scratch.evidence, scratch.words);
    cells[3] = pair.inReport ? "oui" : "non";
    for (std::size_t side = 0; side < 2; ++side) {
        const int row = side == 0 ? pair.first : pair.second;
        const std::size_t at = 4 + side * kPairRowColumnCount;
        cells[at] = table.Cells(0, row);
        // Eleven cells follow the row number, one for each entry of kRowColumns in the order of
        // the headers. For the second row they fill 17 to 27, which leaves 28 for the decision.
        for (std::size_t i = 0; i + 1 < kPairRowColumnCount; ++i)
            cells[at + 1 + i] = ShownCell(table, kRowColumns[i], row);
    }
    // Only a view is stored, so the caller's decision text has to live as long as the cells.
    cells[kPairDecisionColumn] = decision;
}

void FetchPairRows(const TCellTable &table, const TPair &pair) {
    TTableMemory::PrefetchRow(table, pair.first);
    TTableMemory::PrefetchRow(table, pair.second);
}

} // namespace vimorel
