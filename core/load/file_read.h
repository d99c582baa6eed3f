#pragma once
// What the two file readers (file_read_posix.cpp, file_read_win.cpp) and the
// import share: the size limit, the wording of their errors, the growth of
// the buffer of a file whose size is not known ahead.

#include "support/byte_buffer.h"
#include "support/errors.h"
#include "support/guillemets.h"
#include "support/large_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace vimorel {

inline constexpr std::string_view kTooLarge = "il dépasse la taille que l'outil peut traiter (4 Go de texte)";
// Cells refer to the text with 32-bit offsets, and no encoding takes more than
// three bytes of file per byte of text: a larger file is refused unread.
inline constexpr std::size_t kMaxFileBytes = 3 * std::size_t{UINT32_MAX} + 3;

// "<what> le fichier « path » : <reason>".
[[noreturn]] inline void Fail(const char *what, const std::filesystem::path &path,
                              const std::string &reason) {
    throw TUserError(std::string(what) + " le fichier " + FileNameInGuillemets(path) + " : " + reason);
}

// "<what> le fichier « path » : <reason of errno value err>".
[[noreturn]] inline void Fail(const char *what, const std::filesystem::path &path, int err) {
    Fail(what, path, FrenchSystemReason(err));
}

inline TUserError TooLarge(const std::filesystem::path &path) {
    return TUserError("Impossible de charger le fichier " + FileNameInGuillemets(path) + " : " +
                      std::string(kTooLarge));
}

// For a file read to its end: doubles the room of a full buffer, up to one
// byte beyond the limit so that a file over it shows, and refuses the file
// once the buffer holds more than the limit.
inline void GrowFileBuffer(TByteBuffer &buffer, std::size_t &capacity, const std::filesystem::path &path) {
    if (capacity > kMaxFileBytes)
        throw TooLarge(path);
    const std::size_t bigger = std::min(capacity * 2, kMaxFileBytes + 1);
    auto grown = AllocateLargeBlock(bigger);
    std::memcpy(grown.get(), buffer.data.get(), buffer.size);
    buffer.data = std::move(grown);
    capacity = bigger;
}

// Errors: Fail throws, and TooLarge makes, TUserError with the message shown
// above; GrowFileBuffer throws TooLarge's error once the limit is passed,
// std::bad_alloc when the bigger block cannot be had.

} // namespace vimorel
