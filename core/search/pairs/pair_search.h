#pragma once
// The wider search for likely duplicates: every pair of rows whose names agree
// past the coarse keys (anywhere in the table, not only within a run of one
// initial), sound alike, or differ by one letter or by first and last name
// swapped, with the reasons that joined it, the other fields that agree and a
// strength.
// Runs on the table as the load leaves it and never changes it; the window's
// report (FindDuplicates) is a thing apart and stays as it is.
//
// The search is a pipeline of steps, one a file in search/pairs/: every
// row's keys and evidence made once (pair_keys.h, pair_evidence.h); the
// candidates of the blockings, hashes of interned keys over the whole table:
// the coarse keys, the folded keys (name_folding.h), the last name without
// its leading particles, the keys with Ä Ö Ü ß spelt out, the sound keys
// (sound_key.h) (pair_blockings.h); the names swapped (pair_swaps.h);
// one edit, through a deletion-neighbourhood index over the distinct folded
// names (pair_edits.h); each candidate checked and judged (pair_judging.h),
// the blockings' candidates made in bounded rounds of first rows when they
// and the swaps' and edits' are more than max(2^18, the table's rows)
// together (pair_rounds.h; the blockings' are counted first when their
// groups' pairs and those are that many); the lines' texts (pair_lines.cpp).
// The kinds of reason and evidence are one row each in pair_kinds.h.
//
// The work grows with the rows and the pairs listed, with one bound: two
// groups of spellings joined only by an edit or a swap give all their pairs
// only when one group has at most 3 rows and the two make at most
// kFullCrossPairs pairs; otherwise only their pairs that share an e-mail,
// telephone, pupil or address. A group is counted on the rows that can pair:
// for a first name one letter from another, its rows under a last name that
// rows of the other spelling hold too (for a last name, the reverse; for a
// swap, the rows of those two names), so that rows under other names never
// take a pair away. A value that more than kCommonValueRows rows hold (a
// placeholder telephone, the school's address) counts as no evidence.
//
// Texts are Windows-1252, as everywhere in the core.

#include "search/pairs/pair_kinds.h" // the reasons and the evidence: their bits, words, columns
#include "support/trimmed.h"         // HasIdentifier
#include "table/cell_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vimorel {

enum class TPairStrength : std::uint8_t { Strong, Medium, Weak }; // fort, moyen, faible

struct TPair {
    int first = 0, second = 0; // rows of the table, first < second
    TPairStrength strength = TPairStrength::Weak;
    unsigned reasons = 0;  // TPairReason bits
    unsigned evidence = 0; // TPairEvidence bits
    bool inReport = false; // the window's report (FindDuplicates) lists it
};

inline constexpr std::size_t kFullCrossPairs = 64;
inline constexpr std::size_t kCommonValueRows = 20;

// Where the pairs go as the search makes them.
class TPairSink {
public:
    virtual ~TPairSink() = default;
    // The next pairs, in the order below; the span is valid during the call only.
    virtual void Append(std::span<const TPair> pairs) = 0;
};

// Whether an identifier cell names an account: something is left once the
// blanks a spreadsheet trims are gone. An identifier of blanks alone would
// come back from the spreadsheet empty, so it counts as none, for the search
// and the decisions' reader alike.
constexpr bool HasIdentifier(std::string_view cell) {
    return !Trimmed(cell, kSpaceTabAndNoBreakSpace).empty();
}

// Every likely pair down to `weakest`, strongest first, then by first row,
// then by second row (a pair one of whose rows has no identifier, HasIdentifier, is not
// listed: a decision on it, kept by its identifiers, could never be found
// again), handed to `sink` as they are made, in rounds: the
// memory the search takes does not grow with the pairs, however many rows
// share a name. Throws TUserError (errors.h), before any pair is handed over,
// when there are more candidate pairs than a signed 32-bit count holds.
void FindLikelyDuplicates(const TCellTable &table, TPairSink &sink,
                          TPairStrength weakest = TPairStrength::Weak);
// The same pairs kept, for a small table and for tests.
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
// static texts, valid while they live. The scratch keeps the words of each
// set of reasons and of evidence once made: a list holds few sets, each on
// many lines.
struct TPairLineScratch {
    std::vector<std::uint32_t> reasons, evidence; // by the set's bits: 1 + its place in `words`, 0 until made
    std::deque<std::string> words;                // where each set's words stay
};
using TPairLineCells = std::array<std::string_view, kPairColumnCount>;
TPairLineCells PairLineCells(const TCellTable &table, const TPair &pair, std::string_view decision,
                             TPairLineScratch &scratch);
// The same into `cells`, for a loop that keeps the cells of several lines.
void PairLineCellsInto(const TCellTable &table, const TPair &pair, std::string_view decision,
                       TPairLineScratch &scratch, TPairLineCells &cells);
// Starts fetching the cell references of the pair's rows, for a loop over
// pairs whose rows lie all over the table, some pairs ahead of reading their cells.
void FetchPairRows(const TCellTable &table, const TPair &pair);

// The cell as a pair's line shows it: a cell that the sort filled with one
// space, or one beyond the table's columns, reads empty.
std::string_view ShownCell(const TCellTable &table, int column, int row);

// Errors: TUserError as above; std::bad_alloc when memory runs out, and what
// the sink throws: the search then ends, the pairs handed over staying so.
// Threads: on a table of 65536 rows or more, FindLikelyDuplicates makes the
// keys, sorts, groups, joins and judges on several threads (parallel_for.h,
// ThreadCount), each step in turn, and runs its blockings side by side; they
// only read the table and are over when it returns. The sink is called on the
// caller's thread. The pairs are the same for every thread count.

} // namespace vimorel
