#pragma once
// The exceptions of the core, and the French wording of the system's reasons.
//
// The whole set the core raises (each header's "Errors:" says which of them
// its functions throw):
// - TUserError, for what the user must hear about: a file that cannot be
//   opened or read, a file too large or with too many lines, a decisions file
//   that is malformed, more pairs of possible duplicates than a count holds,
//   a text-conversion service that a damaged installation cannot provide.
//   Its what() is a complete French sentence in UTF-8, ready for a message
//   box or stderr (on Windows the system's reason it ends with is Windows'
//   own text, in the user's language: support/system_message_win.h).
// - std::bad_alloc, for want of memory.
// - std::length_error, a text too large to be held: a cell of 16 MiB or more,
//   an adopted text of 4 GiB or more, more stored text than a table's 255
//   chunks hold, a text of 2 GiB or more to collate.
// - std::runtime_error, a collation service that cannot be set up (its
//   what() is the library's own, in English).
// - std::logic_error, a made-ahead block asked for beyond the last one: a
//   programming error.
// A helper thread the system cannot start is no error: the work it would
// have done ahead is done in turn on the caller's thread, or not at all.
// Routines that throw leave their table valid (possibly partly filled).

#include <stdexcept> // std::runtime_error
#include <string>

namespace vimorel {

class TUserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reason for errno value `err`, in French (what a French system would say).
std::string FrenchSystemReason(int err);

// Errors: none, apart from std::bad_alloc.

} // namespace vimorel
