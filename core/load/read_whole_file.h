#pragma once
// Reading a whole file into memory, the import's first step. One reader per
// platform, chosen by the build: file_read_posix.cpp, or file_read_win.cpp
// (through the wide path, so that every name opens whatever the code page).
// Regular files are read in one piece; pipes and devices are read to their end.

#include "support/byte_buffer.h"

#include <filesystem> // file paths

namespace vimorel {

// The file's bytes, as they are.
TByteBuffer ReadWholeFile(const std::filesystem::path &path);

// Errors: TUserError with a French message naming the file (« path », in the
// system's form) and the system's reason (on Windows, Windows' own text, in
// the user's language) when it cannot be opened or read, is a folder, or holds more
// than the tool can handle (file_read.h, kMaxFileBytes); std::bad_alloc when
// the buffer cannot be had.
// Threads: a large regular file is read in pieces on several threads
// (parallel_for.h), each into its own part of the buffer; they have ended
// when the call returns.

} // namespace vimorel
