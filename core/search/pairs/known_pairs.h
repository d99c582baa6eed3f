#pragma once
// Decisions kept between runs: the pairs a user has already judged, read
// back from a list of likely duplicates in the shape the pair search writes
// (pair_search.h: a header line naming the columns, one pair per line) in
// which the user filled the last column with "doublon" or "pas un doublon".
// Pairs are matched by their two identifiers, in either order, so that row
// numbers and spellings may change from one export to the next.
//
// The file may come back from a spreadsheet: UTF-8 with or without its
// byte-order mark, Windows-1252, or UTF-16 LE with its mark (decoded as the
// import decodes, text_file.h); cells separated
// by ";" (or TAB, or ",", whichever the header line uses), quoted or not,
// with CR LF, LF or CR line ends; the columns found by their headers, in any
// order, case and accents aside.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace vimorel {

enum class TDecision : std::uint8_t { None, Duplicate, NotDuplicate };

class TKnownPairs {
public:
    // The decision on the pair of these two identifiers (Windows-1252), either order.
    TDecision Decision(std::string_view identifier1, std::string_view identifier2) const;
    std::size_t Size() const { return decisions_.size(); }

    // Records a decision; returns the line of an earlier, different decision
    // on the same pair (0 when there is none, and then it is recorded).
    int Add(std::string_view identifier1, std::string_view identifier2, TDecision decision, int line);

private:
    struct TDecided {
        TDecision decision;
        int line;
    };
    std::map<std::pair<std::string, std::string>, TDecided, std::less<>> decisions_;
};

// Reads the decisions file at `path`.
TKnownPairs ReadKnownPairs(const std::filesystem::path &path);
// The same from the file's bytes; `path` only names the file in errors.
TKnownPairs ParseKnownPairs(std::string_view bytes, const std::filesystem::path &path);

// Errors: a file that cannot be read, and one that is malformed, throw
// TUserError (errors.h) with a French message that names the file and, for a
// malformed one, the line; std::bad_alloc when memory runs out.
// Threads: a TKnownPairs is filled by its reader alone; once read, Decision
// may be called from several threads at once (the pairs' writers do), as it
// only reads.

} // namespace vimorel
