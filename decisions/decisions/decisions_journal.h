#pragma once
// The journal of the decisions not yet saved: while the window's user judges
// pairs, each decision is appended to a small file beside the decisions file
// it will be saved to, so that a crash loses at most the decision being made;
// the next session reads it back and offers the decisions again. This file
// holds the journal's format, its writer and its reader; where the journal
// lives and when it is written or removed is the window's (ui/likely_pairs.h).
//
// The format, plain ASCII, each line ended by LF:
//   vimorel-journal-decisions<TAB>1<TAB>sur-fichier        (or sans-fichier)
//   2024-05-01T10:22:33Z<TAB>identifier 1<TAB>identifier 2<TAB>doublon
// The first line names the format and its version, and says whether the
// decisions were made on top of a decisions file opened or saved (sur-fichier)
// or on none (sans-fichier). Then one line per decision: its time (UTC, ISO
// 8601, to the second), the pair's two identifiers, and « doublon »,
// « pas un doublon » or « aucune » (the decision cleared). Nothing else of
// the accounts is written: no name, no contact. Identifiers are the core's
// Windows-1252 bytes, any byte allowed; in the file every byte outside
// '!'..'~' and every '%' is written %XX (two upper-case hex digits), so
// that no tab, line end or NUL can cut a line and every byte comes back.
//
// Reading replays the lines in order, a later line on a pair (either order of
// its identifiers) overriding an earlier one. A journal is appended to as the
// decisions come, so a crash may cut its last line: bytes after the last line
// end are dropped, and empty lines passed over (after a failed write the
// writer ends the line it may have left). A line that cannot be read (wrong number of fields, an
// unknown decision, a bad time or escape, an empty identifier) is skipped
// and counted; nothing in the bytes makes the reader fail.

#include "decisions/known_pairs.h" // TDecision

#include <chrono> // the decision's time
#include <cstddef>
#include <filesystem> // the journal's path
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vimorel {

// The first line of a new journal, its line end included.
std::string JournalHeader(bool onTopOfFile);

struct TJournalDecision {
    std::string identifier1, identifier2; // Windows-1252, not empty
    TDecision decision = TDecision::None;
    std::chrono::sys_seconds time; // of a year from 0 to 9999
};

// One decision's line, its line end included.
std::string JournalLine(const TJournalDecision &decision);

struct TJournal {
    bool onTopOfFile = false;
    // One per pair, the last decision read on it (with its line's identifiers
    // and time), in the order in which the pairs first come.
    std::vector<TJournalDecision> decisions;
    std::size_t unreadableLines = 0;
    // Whether bytes followed the last line end (a write cut short): whoever
    // appends to this journal starts with a line end, so that its first line
    // stays whole.
    bool cutLastLine = false;
};

// The journal in these bytes; nothing when the first line is not a whole
// header of this version.
std::optional<TJournal> ParseJournal(std::string_view bytes);
// The journal at `path`; nothing when there is no such file or it is not a journal.
std::optional<TJournal> ReadJournal(const std::filesystem::path &path);

// Errors: ReadJournal throws TUserError (errors.h), a French sentence naming
// the file and the system's reason, when an existing file cannot be read;
// the others throw nothing but std::bad_alloc. ParseJournal accepts any bytes.
// Threads: no state of their own; any thread may call them.

} // namespace vimorel
