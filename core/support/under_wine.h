#pragma once
// Whether this Windows program runs under Wine, whose versions of a few
// system functions behave apart from Windows' (see the callers). For
// Windows-only sources.
//
// Errors: none.

#include "support/windows_api.h"

namespace vimorel {

inline bool UnderWine() {
    // Wine's ntdll alone exports its version.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace vimorel
