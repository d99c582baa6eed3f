#pragma once
// The Windows API as every Windows source of this project includes it: the
// lean header, and no min/max macros to break std::min and std::max. Include
// it instead of <windows.h>, in Windows-only files or under #ifdef _WIN32.
//
// Errors: none; declarations only.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
