/*
 * Relies on isatty alone, leaving TTerminalLine's defaults: erase sequence on, width unknown.
 */
#include "terminal.h"

#include <unistd.h> // isatty

namespace vimorel::cli {

std::optional<TTerminalLine> TerminalLineOn(int fd) {
    if (!::isatty(fd))
        return std::nullopt;
    return TTerminalLine{};
}

} // namespace vimorel::cli
