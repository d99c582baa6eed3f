#include "terminal.h"

#include "support/under_wine.h"
#include "support/windows_api.h"

#include <io.h> // _get_osfhandle

namespace vimorel::cli {

std::optional<TTerminalLine> TerminalLineOn(int fd) {
    // A console (isatty says yes to NUL too).
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::nullopt;
    TTerminalLine line;
    // Older consoles refuse the flag, and Wine's takes it but still shows the
    // sequences as text: the line is then drawn with spaces.
    line.eraseSequence = !UnderWine() && ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                                          SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    // Lines wrap at the buffer's width.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(console, &info) && info.dwSize.X > 0)
        line.columns = info.dwSize.X;
    return line;
}

} // namespace vimorel::cli
