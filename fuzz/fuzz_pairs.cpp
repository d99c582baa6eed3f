// The wider search and its decisions file on fuzzed exports: lines made of
// names from a small stock of spellings (so that pairs are many) and of
// fuzzed bytes, loaded as the window loads them (the guardian step for half
// of the inputs). Then: the pairs come strongest first, then by rows; a
// pair's strength follows from its evidence (a pupil alone makes « fort »
// only for names folded alike); every two rows whose names have
// equal coarse keys are listed; the same table with its rows shuffled gives
// the same pairs; and the list as `vimorel-cli pairs` writes it, each pair
// marked « doublon » or « pas un doublon », reads back as a decisions file
// that gives each listed pair its decision, and that the next list writes
// again with it.
#include "fuzz_check.h"

#include "decisions/decisions_file.h"
#include "decisions/known_pairs.h"
#include "export_layout.h"
#include "load/file_import.h"
#include "load/guardian_rows.h"
#include "load/repeated_identifiers.h"
#include "search/pairs/name_folding.h"
#include "search/pairs/pair_search.h"
#include "search/report/name_normalization.h"
#include "sort/row_sort.h"
#include "support/messages.h"
#include "support/progress.h"
#include "table/cell_table.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace vimorel;

namespace {

using fuzz::Check;
using fuzz::Fail;

// Spellings that the search's folds, particles, swaps and edits join
// (Windows-1252 bytes), and values that the evidence compares.
constexpr std::string_view kLastNames[] = {
    "MARTIN",
    "Martin",
    "MARTIN ",
    "MARTINE",
    "MARTN",
    "L\x92HERMITE",
    "L'HERMITE",
    "LE GALL",
    "LEGALL",
    "GALL",
    "D\xDB"
    "C\x8CUR",
    "DUCOEUR",
    "H\xC4NNI",
    "HAENNI",
    "HANNI",
    "STRA\xDF"
    "ER",
    "STRASSER",
    "SOLF\xC9RINO",
    "SOLF\xC9RINAU",
    "Jean",
    "",
};
constexpr std::string_view kFirstNames[] = {
    "Jean",      "jean",    "JEAN",   "Jean-Pierre", "Jean Pierre",  "JeanPierre", "Jeanne", "Enio",
    "Eniau",     "Amour",   "Amoure", "St\xE9phane", "St\xE9phanie", "Abel",       "Axel",   "Martin",
    "J\xFCrgen", "Juergen", "",
};
constexpr std::string_view kProfiles[] = {"Eleve", "Tuteur", "Tuteur", "Tuteur", "Enseignant"};
constexpr std::string_view kEmails[] = {"", "", "a@b.fr", "", "A@B.FR", "c@d.fr"};
constexpr std::string_view kTelephones[] = {"", "", "0601020304", "", "+33601020304", "06 01 02 03 05"};
constexpr std::string_view kAddresses[] = {"", "", "1 rue de la Gare", "", "1 RUE DE LA GARE", "2 place"};
constexpr std::string_view kIdentifiers[] = {"", "x", "x ", " x", "X", "y", "a;b", "q\"q"};

// A cell from the stock (its first few entries alone for a narrow input,
// which then gives many pairs), or now and then fuzzed bytes; never a
// separator, CR or LF, which would move the columns.
struct TCells {
    FuzzedDataProvider &in;
    bool narrow;

    template <std::size_t N> std::string Of(const std::string_view (&stock)[N]) {
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
            std::string bytes = in.ConsumeRandomLengthString(12);
            std::erase_if(bytes, [](char c) { return c == ';' || c == '\r' || c == '\n'; });
            return bytes;
        }
        const std::size_t last = narrow ? std::min<std::size_t>(N, 4) - 1 : N - 1;
        return std::string(stock[in.ConsumeIntegralInRange<std::size_t>(0, last)]);
    }
};

// An export: a header line, then accounts; a guardian names its pupil as
// the pupil's rows do, so that the guardian step keeps it.
std::string MakeExport(FuzzedDataProvider &in) {
    TCells cells{in, in.ConsumeBool()};
    std::string text = "Structure;Identifiant;Code;Profil;Pr\xE9nom;Nom;Naissance;Classe;Fonction;Tuteur 1;"
                       "Tuteur 2;Courriel;T\xE9l\xE9phone;Adresse;Commune\r\n";
    const int lines = in.ConsumeIntegralInRange<int>(1, 60);
    std::string pupil, guardians[2];
    for (int i = 0; i < lines && in.remaining_bytes() > 0; ++i) {
        // Mostly one of its own; now and then one that another line may hold
        // (the load keeps the first), or none.
        std::string id = cells.Of(kIdentifiers);
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 0:
            id.clear();
            break;
        case 1:
            id += std::to_string(in.ConsumeIntegralInRange<int>(0, 3));
            break;
        default:
            id += "." + std::to_string(i);
        }
        const std::string profile = cells.Of(kProfiles);
        const bool isPupil = profile == "Eleve";
        if (isPupil) {
            guardians[0] = "g" + std::to_string(i + 1);
            guardians[1] = "g" + std::to_string(i + 2);
        } else if (profile == "Tuteur" && in.ConsumeBool()) {
            id = guardians[i % 2];
        }
        const std::string code =
            in.ConsumeBool() ? "C" + std::to_string(in.ConsumeIntegralInRange<int>(0, 9)) : "";
        const std::string fields[] = {"0350000A",
                                      id,
                                      code,
                                      profile,
                                      cells.Of(kFirstNames),
                                      cells.Of(kLastNames),
                                      "",
                                      "",
                                      "",
                                      isPupil ? guardians[0] : "",
                                      isPupil ? guardians[1] : "",
                                      cells.Of(kEmails),
                                      cells.Of(kTelephones),
                                      cells.Of(kAddresses),
                                      in.ConsumeBool() ? "Brest" : ""};
        for (std::size_t f = 0; f < std::size(fields); ++f) {
            text += fields[f];
            text += f + 1 < std::size(fields) ? ";" : "\r\n";
        }
    }
    return text;
}

void Load(const std::string &text, bool identifiersExport, TCellTable &table) {
    TNullProgress progress;
    TNullMessages messages;
    TByteBuffer buffer{std::make_unique_for_overwrite<char[]>(text.size()), text.size()};
    std::memcpy(buffer.data.get(), text.data(), text.size());
    LoadDelimitedBytes(std::move(buffer), table, progress, messages);
    if (identifiersExport)
        ExtractGuardianRows(table, progress);
    RemoveRepeatedIdentifiers(table);
    NumberRows(table);
    SortRowsByColumn(table, kSortColumn);
}

using TJudged = std::tuple<int, int, TPairStrength, unsigned, unsigned>; // rows, strength, reasons, evidence

// The names of two rows agree once folded (with the transliterations or without).
bool SameFoldedNames(const TCellTable &t, int a, int b) {
    for (const unsigned classes : {unsigned{kFoldAll}, kFoldAll | kFoldTransliterations})
        if (FoldName(t.Cells(column::kLastName, a), classes) ==
                FoldName(t.Cells(column::kLastName, b), classes) &&
            FoldName(t.Cells(column::kFirstName, a), classes) ==
                FoldName(t.Cells(column::kFirstName, b), classes))
            return true;
    return false;
}

void CheckOrderAndStrengths(const TCellTable &table, const std::vector<TPair> &pairs) {
    const int rows = table.RowCount();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const TPair &p = pairs[i];
        Check(p.first >= 1 && p.first < p.second && p.second < rows,
              "a pair's rows: 1 <= first < second < rows");
        if (i > 0) {
            const TPair &q = pairs[i - 1];
            Check(std::tie(q.strength, q.first, q.second) < std::tie(p.strength, p.first, p.second),
                  "pairs strongest first, then by first row, then by second row, each once");
        }
        Check(p.reasons != 0, "every pair has a reason");
        if (p.evidence & kStrongEvidence & ~kEvidencePupil)
            Check(p.strength == TPairStrength::Strong, "an e-mail, telephone or address makes « fort »");
        if (p.strength == TPairStrength::Strong)
            Check((p.evidence & kStrongEvidence) != 0, "« fort » only with evidence that makes it");
        if ((p.evidence & kStrongEvidence) == kEvidencePupil)
            Check((p.strength == TPairStrength::Strong) == SameFoldedNames(table, p.first, p.second) &&
                      p.strength != TPairStrength::Weak,
                  "a pupil alone: « fort » for names folded alike, « moyen » otherwise");
    }
}

void CheckAgreeingPairsListed(const TCellTable &table, const std::vector<TPair> &pairs) {
    std::set<std::pair<int, int>> listed;
    for (const TPair &p : pairs)
        listed.emplace(p.first, p.second);
    // A row without identifier pairs with none: no decision on it could be kept.
    std::vector<std::pair<std::string, std::string>> keys(static_cast<std::size_t>(table.RowCount()));
    for (int r = 1; r < table.RowCount(); ++r)
        if (!ShownCell(table, column::kIdentifier, r).empty())
            keys[static_cast<std::size_t>(r)] = {NormalizeName(table.Cells(column::kLastName, r)),
                                                 NormalizeName(table.Cells(column::kFirstName, r))};
    for (int a = 1; a < table.RowCount(); ++a) {
        const auto &ka = keys[static_cast<std::size_t>(a)];
        if (ka.first.empty() || ka.second.empty())
            continue;
        for (int b = a + 1; b < table.RowCount(); ++b)
            if (keys[static_cast<std::size_t>(b)] == ka)
                Check(listed.count({a, b}) == 1, "two rows whose names have equal coarse keys are listed");
    }
}

std::set<TJudged> Judged(const std::vector<TPair> &pairs, const std::vector<int> &rowOf) {
    std::set<TJudged> out;
    for (const TPair &p : pairs) {
        const int a = rowOf[static_cast<std::size_t>(p.first)], b = rowOf[static_cast<std::size_t>(p.second)];
        out.emplace(std::min(a, b), std::max(a, b), p.strength, p.reasons, p.evidence);
    }
    return out;
}

void CheckShuffledRowsGiveTheSamePairs(const TCellTable &table, const std::vector<TPair> &pairs,
                                       std::uint32_t seed) {
    std::vector<int> order(static_cast<std::size_t>(table.RowCount() - 1));
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    TCellTable shuffled = table;
    shuffled.PermuteRows(1, order);
    std::vector<int> identity(static_cast<std::size_t>(table.RowCount()));
    std::iota(identity.begin(), identity.end(), 0);
    std::vector<int> rowOf(identity.size(), 0); // shuffled row → the table's row
    for (std::size_t i = 0; i < order.size(); ++i)
        rowOf[i + 1] = order[i];
    Check(Judged(FindLikelyDuplicates(shuffled), rowOf) == Judged(pairs, identity),
          "the rows shuffled give the same pairs, strengths, reasons and evidence");
}

class TStringSink final : public TOutputSink {
public:
    void Append(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        Check(end != std::string_view::npos, "every line of the list ends with CR LF");
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The list as written, every pair marked: its last cell (the decision) is
// empty, so each line ends with the separator.
void CheckDecisionsReadBack(const TCellTable &table, const std::vector<TPair> &pairs, bool firstDuplicate) {
    const TKnownPairs none;
    TStringSink list;
    WritePairs(table, pairs, none, TPairStrength::Weak, TOutputFormat::Csv, list);
    const std::vector<std::string_view> lines = Lines(list.text);
    Check(!lines.empty(), "the list has its header line");
    std::string marked(lines[0]);
    marked += "\r\n";
    std::vector<TDecision> given;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        Check(lines[i].ends_with(";"), "a listed pair's decision cell is empty");
        const bool duplicate = (i % 2 == 1) == firstDuplicate;
        marked.append(lines[i]);
        marked += duplicate ? kDecisionDuplicate : kDecisionNotDuplicate;
        marked += "\r\n";
        given.push_back(duplicate ? TDecision::Duplicate : TDecision::NotDuplicate);
    }
    const TKnownPairs known = ParseKnownPairs(marked, "d\xE9"
                                                      "cisions.csv");
    // The pairs written are those both of whose rows have an identifier, in order.
    std::size_t k = 0;
    for (const TPair &p : pairs) {
        const std::string_view a = ShownCell(table, column::kIdentifier, p.first);
        const std::string_view b = ShownCell(table, column::kIdentifier, p.second);
        if (a.empty() || b.empty())
            continue;
        Check(k < given.size(), "a pair with both identifiers is listed");
        Check(known.Decision(a, b) == given[k] && known.Decision(b, a) == given[k],
              "a listed pair's decision reads back, in either order");
        ++k;
    }
    Check(k == given.size(), "every listed line is a pair with both identifiers");

    // The next list holds every decided pair again, each with its decision.
    TStringSink next;
    WritePairs(table, pairs, known, TPairStrength::Weak, TOutputFormat::Csv, next);
    const std::vector<std::string_view> nextLines = Lines(next.text);
    Check(nextLines.size() == lines.size(), "the next list holds every decided pair");
    std::size_t refused = 0, kept = 0;
    for (std::size_t i = 1; i < nextLines.size(); ++i) {
        refused += nextLines[i].ends_with(std::string(";") + std::string(kDecisionNotDuplicate));
        kept += nextLines[i].ends_with(std::string(";") + std::string(kDecisionDuplicate));
    }
    Check(refused ==
                  static_cast<std::size_t>(std::count(given.begin(), given.end(), TDecision::NotDuplicate)) &&
              kept == static_cast<std::size_t>(std::count(given.begin(), given.end(), TDecision::Duplicate)),
          "each decided pair comes back with its decision");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool identifiersExport = in.ConsumeBool();
    const bool firstDuplicate = in.ConsumeBool();
    const auto seed = in.ConsumeIntegral<std::uint32_t>();
    TCellTable table;
    Load(MakeExport(in), identifiersExport, table);

    const std::vector<TPair> pairs = FindLikelyDuplicates(table);
    CheckOrderAndStrengths(table, pairs);
    CheckAgreeingPairsListed(table, pairs);
    if (table.RowCount() > 2)
        CheckShuffledRowsGiveTheSamePairs(table, pairs, seed);
    CheckDecisionsReadBack(table, pairs, firstDuplicate);
    return 0;
}
