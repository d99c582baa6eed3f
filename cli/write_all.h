#pragma once
// Writing a whole text to a file descriptor: standard output or error, which
// may be a pipe or a terminal that takes the text in pieces.
//
// Errors: nothing is thrown; a write the system refuses returns false.

#include <string_view>

namespace vimorel::cli {

// Writes all of `bytes`, in as many pieces as the system takes, again after a
// signal interrupted a write (EINTR). Returns false, with errno set, when a
// write fails (a write that takes nothing counts as failed, with EIO).
bool WriteAll(int fd, std::string_view bytes);

} // namespace vimorel::cli
