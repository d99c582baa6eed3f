#pragma once
// Windows' own wording of its error codes, for the messages of the Windows
// build (the other builds word errno values: errors.h).

#include <string>
#include <string_view>

namespace vimorel {

// The system's message for the Windows error code `error` (a GetLastError
// value), in the user's language, as UTF-8, without its final line end;
// `missing` when the system has no text for it (Wine lacks some), or, without
// one, "Erreur système <code>".
std::string WindowsSystemMessage(unsigned long error, std::string_view missing = {});

// Errors: none, apart from std::bad_alloc.

} // namespace vimorel
