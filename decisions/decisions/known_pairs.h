#pragma once
// Decisions kept between runs: the pairs a user has already judged, read
// back from a list of likely duplicates in the shape the pair search writes
// (pair_search.h: a header line naming the columns, one pair per line) in
// which the user filled the last column with "doublon" or "pas un doublon".
// Pairs are matched by their two identifiers, in either order, so that row
// numbers and spellings may change from one export to the next. Identifiers
// are compared exactly, byte for byte, as the load compares them
// (repeated_identifiers.h): « x » and « x  » are two accounts.
//
// The file may come back from a spreadsheet: UTF-8 with or without its
// byte-order mark, Windows-1252, or UTF-16 LE with its mark (decoded as the
// import decodes, text_file.h, its Unicode spaces such as U+202F read as
// spaces); cells separated by ";" (or TAB, or ",",
// whichever the header line uses), quoted or not, with CR LF, LF or CR line
// ends; the columns found by their headers, in any order, case, accents and
// surrounding blanks aside; other columns (« groupe » among them) ignored. Every line after the
// header is read or refused, never dropped: a line whose cells stop before
// an identifier column is an error (a spreadsheet drops the empty cells at
// the end of a line, so the cells after the identifiers may be missing).
// A line is read a cell at a time, and only its cells under the pair columns
// are kept: the memory a read takes is about the file's size, whatever its
// lines hold.

#include "search/pairs/pair_search.h" // kPairColumnCount

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vimorel {

enum class TDecision : std::uint8_t { None, Duplicate, NotDuplicate };

// Where a decision was read: the file (its index among those read) and the line.
struct TDecisionSource {
    std::size_t file = 0;
    std::uint64_t line = 0;
};

// One decision as read: its pair, its place, and the cells of its line under
// the headers of a pair's line (PairColumnHeaders; empty where the file has
// no such column or the line no such cell), so that a decision whose pair is
// no longer found can be written again as it was read.
class TKnownDecision {
public:
    TKnownDecision(std::string_view identifier1, std::string_view identifier2, TDecision decision,
                   TDecisionSource source, std::span<const std::string_view> cells);
    TDecision Decision() const { return decision_; }
    const TDecisionSource &Source() const { return source_; }
    std::string_view Cell(std::size_t column) const {
        return std::string_view(text_).substr(ends_[column], ends_[column + 1] - ends_[column]);
    }

private:
    TDecision decision_;
    TDecisionSource source_;
    // The cells one after another, cell c from ends_[c] to ends_[c + 1]: one
    // block a decision, not one a cell; offsets of any size, as a cell may be
    // as long as an accepted file.
    std::string text_;
    std::array<std::size_t, kPairColumnCount + 1> ends_{};
};

class TKnownPairs {
public:
    // The decision on the pair of these two identifiers (Windows-1252, exact
    // bytes), either order.
    TDecision Decision(std::string_view identifier1, std::string_view identifier2) const;
    // The same decision with its place among Decisions(); nothing when none.
    std::optional<std::size_t> Find(std::string_view identifier1, std::string_view identifier2) const;
    std::size_t Size() const { return decisions_.size(); }
    // Every decision, in the order read (the files in the order given).
    std::span<const TKnownDecision> Decisions() const { return decisions_; }

    // Names a file whose decisions follow; returns its index.
    std::size_t AddFile(const std::filesystem::path &path);
    const std::filesystem::path &File(std::size_t index) const { return files_[index]; }

    // Records a decision with the cells of its line (none: all empty);
    // returns where an earlier, different decision on the same pair was read
    // (nothing when there is none, and then it is recorded; the same decision
    // again keeps the first one's place).
    std::optional<TDecisionSource> Add(std::string_view identifier1, std::string_view identifier2,
                                       TDecision decision, TDecisionSource source,
                                       std::span<const std::string_view> cells = {});

private:
    std::vector<std::filesystem::path> files_;
    std::vector<TKnownDecision> decisions_;
    std::map<std::pair<std::string, std::string>, std::size_t, std::less<>> places_;
};

// Reads the decisions file at `path`.
TKnownPairs ReadKnownPairs(const std::filesystem::path &path);
// Adds the decisions of the file at `path` to `known` (--known given several
// times): a decision contrary to one read before is an error naming both
// files and lines.
void ReadKnownPairsInto(const std::filesystem::path &path, TKnownPairs &known);
// The same from the file's bytes; `path` only names the file in errors.
TKnownPairs ParseKnownPairs(std::string_view bytes, const std::filesystem::path &path);
void ParseKnownPairsInto(std::string_view bytes, const std::filesystem::path &path, TKnownPairs &known);

// Errors: a file that cannot be read, and one that is malformed, throw
// TUserError (errors.h) with a French message that names the file and, for a
// malformed one, the line; a cell quoted in the message shows at most its
// first 40 characters, followed by how many more it holds, and its control
// bytes (NUL included) escaped as \xNN. Malformed: no header line, a header
// line without one of the columns « identifiant 1 », « identifiant 2 »,
// « décision » (the message lists the headers found, and says when the bytes
// look like UTF-16 without a mark, UTF-16 big-endian or UTF-8 mixed with
// Windows-1252) or with a pair column twice, a line whose cells stop before an
// identifier column, an unknown decision, an empty identifier or two equal
// ones beside a decision (an identifier of blanks alone, spaces, TABs or
// no-break spaces, counts as empty: a spreadsheet may trim it to nothing), a
// decision contrary to an earlier one, a quote never closed. On an error
// `known` keeps what it held and possibly some decisions of the file.
// std::bad_alloc when memory runs out.
// Threads: a TKnownPairs being read into is the reader's alone; once read,
// Decision and Find may be called from several threads at once (the pairs' writers
// do), as it only reads.

} // namespace vimorel
