#pragma once
// Error policy of the whole core, stated once:
// - Failures the user must hear about (a file that cannot be opened or read)
//   throw TUserError, whose what() is a complete French sentence in UTF-8,
//   naming the file and the system's reason, ready for a message box or stderr.
// - Nothing else in the core throws, apart from std::bad_alloc and
//   std::length_error when a text is too large to be held.
// - Routines that throw leave their table valid (possibly partly filled).

#include <stdexcept> // std::runtime_error
#include <string>

namespace vimorel {

class TUserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reason for errno value `err`, in French (what a French system would say).
std::string FrenchSystemReason(int err);

} // namespace vimorel
