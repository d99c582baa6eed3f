#include "search/pairs/sound_key.h"

#include "search/pairs/name_folding.h"

namespace vimorel {

namespace {

bool IsVowel(char c) {
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y';
}

bool IsSilentAtEnd(char c) {
    return c == 'E' || c == 'S' || c == 'T' || c == 'X' || c == 'D';
}

constexpr char kCedillaCapital = '\xC7', kCedillaSmall = '\xE7';

} // namespace

bool HoldsCedilla(std::string_view name) {
    // A loop over two bytes, not find_first_of, which costs a call a byte.
    for (const char c : name)
        if (c == kCedillaCapital || c == kCedillaSmall)
            return true;
    return false;
}

void SoundKeyInto(std::string_view name, bool firstName, std::string &scratch, std::string &out) {
    // Ç sounds S: read so before the accents fold it to C.
    out.assign(name);
    for (char &c : out)
        if (c == kCedillaCapital || c == kCedillaSmall)
            c = 'S';
    FoldNameInto(out, kFoldAll, scratch);
    SoundKeyOfFoldedInto(scratch, firstName, out);
}

void SoundKeyOfFoldedInto(std::string_view f, bool firstName, std::string &out) {
    out.clear();
    const auto at = [&f](std::size_t i) { return i < f.size() ? f[i] : '\0'; };
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i];
        char sound = c;
        std::size_t letters = 1;
        if (f.substr(i, 3) == "EAU") {
            sound = 'O';
            letters = 3;
        } else if (f.substr(i, 2) == "AU") {
            sound = 'O';
            letters = 2;
        } else if (f.substr(i, 2) == "PH") {
            sound = 'F';
            letters = 2;
        } else if (f.substr(i, 2) == "QU") {
            sound = 'K';
            letters = 2;
        } else if (c == 'Q' || c == 'K') {
            sound = 'K';
        } else if (c == 'C') {
            const char next = at(i + 1);
            sound = next == 'E' || next == 'I' || next == 'Y' ? 'S' : 'K';
        } else if (c == 'S') {
            sound = i > 0 && IsVowel(f[i - 1]) && IsVowel(at(i + 1)) ? 'Z' : 'S';
        } else if (c == 'Y') {
            sound = 'I';
        }
        if (out.empty() || out.back() != sound)
            out.push_back(sound);
        i += letters;
    }
    if (out.size() > 2 && IsSilentAtEnd(out.back()) && !(firstName && out.back() == 'E'))
        out.pop_back();
}

std::string SoundKey(std::string_view name, bool firstName) {
    std::string scratch, key;
    SoundKeyInto(name, firstName, scratch, key);
    return key;
}

} // namespace vimorel
