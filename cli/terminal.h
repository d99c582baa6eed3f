#pragma once
// The terminal that a file descriptor may be: whether the progress line can
// be drawn there, and how. One source per platform: terminal_posix.cpp,
// terminal_win.cpp.
//
// Errors: none; what cannot be asked of the system counts as no terminal.

#include <optional>

namespace vimorel::cli {

struct TTerminalLine {
    // The erase-to-end-of-line sequence works there; else a line is redrawn
    // and erased with carriage returns and spaces only (a Windows console
    // whose terminal sequences cannot be turned on shows them as text).
    bool eraseSequence = true;
    // The line's width in characters, 0 when unknown: a longer line wraps,
    // and a carriage return goes back to its last part only.
    int columns = 0;
    bool operator==(const TTerminalLine &) const = default;
};

// The line of fd when it is a terminal (on Windows a console, its terminal
// sequences turned on when it accepts them); nothing otherwise.
std::optional<TTerminalLine> TerminalLineOn(int fd);

} // namespace vimorel::cli
