#pragma once
// The tailored ICU collator and the case folding it is applied to: shared by
// the ICU backend and by the build-time tool that writes its rank table.

#include <unicode/ucol.h>

#include <string>
#include <string_view>

namespace vimorel {

// Appends the case-folded UTF-16 of a Windows-1252 text.
void AppendFolded(std::string_view text, std::u16string &out);

// A new collator of the tailoring, which the caller closes (ucol_close).
UCollator *OpenTailoredCollator();

// Errors: std::runtime_error when ICU refuses the rules (OpenTailoredCollator)
// or fails to fold a byte (AppendFolded, on its first call); std::bad_alloc.
// Threads: both may be called from several threads; a collator is used by one at a time.

} // namespace vimorel
