#pragma once
// « text », as every French message of the tool names a value, a file or an
// option it speaks of.

#include <filesystem>
#include <string>
#include <string_view>

namespace vimorel {

// « utf8 »: the text, UTF-8, between guillemets and their spaces.
inline std::string InGuillemets(std::string_view utf8) {
    std::string out = "« ";
    out += utf8;
    out += " »";
    return out;
}

// « path »: the file's name as UTF-8, whatever the system's own encoding, in
// the system's own form (on Windows with backslashes, whatever the path was
// given with).
inline std::string FileNameInGuillemets(const std::filesystem::path &path) {
    const std::u8string name = std::filesystem::path(path).make_preferred().u8string();
    return InGuillemets(std::string_view(reinterpret_cast<const char *>(name.data()), name.size()));
}

// Errors: none, apart from std::bad_alloc.

} // namespace vimorel
