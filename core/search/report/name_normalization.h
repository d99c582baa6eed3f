#pragma once
// The coarse keys under which people are compared. Windows-1252 bytes; case kept.
//
// NormalizeName gives what four steps give one after another: a few
// lower-case accented letters lose their accent and "_" and '"' become
// spaces; CutAtHyphenAndSpace; RemoveSpaces; CollapseRepeats. It makes the key
// in one loop of its own; the three step functions below are the reference
// steps that the tests compare it with, and the search does not call them.

#include <string>
#include <string_view>

namespace vimorel {

std::string NormalizeName(std::string_view name);
// The same key written into `out` (its former content is replaced), so that a
// caller normalizing many names reuses one buffer.
void NormalizeNameInto(std::string_view name, std::string &out);

// Keeps the text before the first "-", then ends it at its first space at
// position 4 or later (1-based); spaces at positions 1 to 3 stay.
std::string CutAtHyphenAndSpace(std::string_view text);
// Deletes every space.
std::string RemoveSpaces(std::string_view text);
// Keeps the first character, drops each later one equal to the one before it,
// and drops the last character; a text of one character (or none) comes back unchanged.
std::string CollapseRepeats(std::string_view text);

// Errors: none, apart from std::bad_alloc.
// Threads: every function may be called from several threads.

} // namespace vimorel
