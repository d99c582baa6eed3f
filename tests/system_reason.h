#pragma once
// The system's reason a test expects at the end of a message about a file:
// the French wording of an errno value on POSIX systems (support/errors.h),
// on Windows Windows' own French text for its error code, as a French
// Windows shows it (the Windows suites run with a French user).

#include <string>

#ifdef _WIN32
#include "support/windows_api.h"
#endif

namespace vimorel::test {

// Windows' codes for the errors the tests cause (winerror.h, named here for every system).
inline constexpr unsigned long kWindowsFileNotFound = 2;
inline constexpr unsigned long kWindowsAccessDenied = 5; // also a folder opened as a file
inline constexpr unsigned long kWindowsSharingViolation = 32;

#ifdef _WIN32
// Windows' text for `error` in the language given, UTF-8, without its line
// end; empty when the system has none in that language.
inline std::string WindowsMessage(unsigned long error, unsigned short language) {
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                  language, text, 512, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        --length;
    char utf8[2048] = {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, static_cast<std::size_t>(size > 0 ? size : 0));
}

inline std::string FrenchWindowsMessage(unsigned long error) {
    return WindowsMessage(error, MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH));
}
#endif

inline std::string SystemReason([[maybe_unused]] const char *posix,
                                [[maybe_unused]] unsigned long windowsError) {
#ifdef _WIN32
    return FrenchWindowsMessage(windowsError);
#else
    return posix;
#endif
}

} // namespace vimorel::test
