#pragma once
// The wider search for likely duplicates: every pair of rows whose names agree
// past the coarse keys (anywhere in the table, not only within a run of one
// initial), or differ by one letter or by first and last name swapped, with
// the reasons that joined it, the other fields that agree and a strength.
// Runs on the table as the load leaves it and never changes it; the window's
// report (FindDuplicates) is a thing apart and stays as it is.
//
// Candidates come from blocking keys over the whole table, each a hash of
// interned keys to rows: the coarse keys, the folded keys (name_folding.h),
// the last name without its leading particles, the two names swapped, and for
// one edit a deletion-neighbourhood index over the distinct folded names. The
// work grows with the rows and the pairs listed, with one bound: among rows
// joined only by an edit or a swap, two groups of spellings that both hold
// many rows (over kFullCrossPairs pairs between them) give only their pairs
// that share an e-mail, telephone, pupil or address; a value that more than
// kCommonValueRows rows hold (a placeholder telephone, the school's address)
// counts as no evidence.
//
// Texts are Windows-1252, as everywhere in the core.

#include "table/cell_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vimorel {

enum class TPairStrength : std::uint8_t { Strong, Medium, Weak }; // fort, moyen, faible

// Why a pair was joined; a set of these bits.
enum TPairReason : unsigned {
    kReasonSameKeys = 1u << 0,    // both coarse keys equal
    kReasonCase = 1u << 1,        // letter case
    kReasonAccents = 1u << 2,     // accents
    kReasonLigature = 1u << 3,    // Œ against OE (and Æ, ß)
    kReasonApostrophe = 1u << 4,  // an apostrophe, or ' against ’
    kReasonHyphen = 1u << 5,      // a hyphen
    kReasonSpaces = 1u << 6,      // spaces, no-break spaces, dots
    kReasonParticle = 1u << 7,    // a leading particle written or left out
    kReasonSwap = 1u << 8,        // last and first names swapped
    kReasonOneLetter = 1u << 9,   // one letter replaced, dropped, added, or two neighbours swapped
};
inline constexpr int kPairReasonCount = 10;

// Which other fields agree; a set of these bits.
enum TPairEvidence : unsigned {
    kEvidenceEmail = 1u << 0,          // column 12, case aside
    kEvidenceTelephone = 1u << 1,      // column 13, digits only, +33 read as 0
    kEvidencePupil = 1u << 2,          // column 18
    kEvidenceAddress = 1u << 3,        // columns 14 and 15, folded
    kEvidenceActivationCode = 1u << 4, // column 3
};
inline constexpr int kPairEvidenceCount = 5;
// The evidence that makes a pair "fort".
inline constexpr unsigned kStrongEvidence = kEvidenceEmail | kEvidenceTelephone | kEvidencePupil | kEvidenceAddress;

struct TPair {
    int first = 0, second = 0; // rows of the table, first < second
    TPairStrength strength = TPairStrength::Weak;
    unsigned reasons = 0;  // TPairReason bits
    unsigned evidence = 0; // TPairEvidence bits
    bool inReport = false; // the window's report (FindDuplicates) lists it
};

inline constexpr std::size_t kFullCrossPairs = 64;
inline constexpr std::size_t kCommonValueRows = 20;

// Every likely pair, strongest first, then by first row, then by second row.
std::vector<TPair> FindLikelyDuplicates(const TCellTable &table);

// ---- Texts -------------------------------------------------------------------------
std::string_view StrengthText(TPairStrength strength); // "fort", "moyen", "faible"
// The reasons' or the evidence's words, in the order of their bits, joined by ", ".
std::string ReasonsText(unsigned reasons);
std::string EvidenceText(unsigned evidence);

// The decisions a user writes into the last column.
inline constexpr std::string_view kDecisionDuplicate = "doublon";
inline constexpr std::string_view kDecisionNotDuplicate = "pas un doublon";

// ---- The columns of a listed pair ---------------------------------------------------
// Strength, reasons, evidence, whether the report lists it, then for each row
// its number, identifier, last name, first name, profile, pupil's last name,
// first name and identifier, e-mail, telephone, address, town; last the decision.
inline constexpr std::size_t kPairRowColumnCount = 12;
inline constexpr std::size_t kPairColumnCount = 4 + 2 * kPairRowColumnCount + 1;
// The headers; the decisions file finds its columns by these.
const std::array<std::string, kPairColumnCount> &PairColumnHeaders();
inline constexpr std::size_t kPairFirstIdentifierColumn = 5;
inline constexpr std::size_t kPairSecondIdentifierColumn = 5 + kPairRowColumnCount;
inline constexpr std::size_t kPairDecisionColumn = kPairColumnCount - 1;

// The cells of one pair's line, views into the table, into `scratch` and into
// static texts, valid while they live and until the next call with the same scratch.
struct TPairLineScratch {
    std::string reasons, evidence;
};
std::array<std::string_view, kPairColumnCount> PairLineCells(const TCellTable &table, const TPair &pair,
                                                             std::string_view decision, TPairLineScratch &scratch);

// The cell as a pair's line shows it: a cell that the sort filled with one
// space, or one beyond the table's columns, reads empty.
std::string_view ShownCell(const TCellTable &table, int column, int row);

// Errors: none of its own (std::bad_alloc when memory runs out).
// Threads: on a table of 65536 rows or more, FindLikelyDuplicates makes the
// keys, sorts, groups, joins and judges on several threads (parallel_for.h,
// ThreadCount), and runs its blockings side by side; they only read the table
// and are over when it returns. The pairs are the same for every thread count.

} // namespace vimorel
