/*
 * Turns a name into a sound key in one pass from left to right, over text already folded to plain
 * capitals. A rule looks at the letters around the current one in the folded name, while the check
 * for repeats looks at the sound written last. The cedilla has to be handled before folding, which
 * would make it an ordinary C.
 */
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

// Tells a caller holding only the fold that it won't do: FRANÇOIS gives FRANSOI through
// SoundKeyInto, but FRANKOI from its fold.
bool HoldsCedilla(std::string_view name) {
    // A loop over two bytes, not find_first_of, which costs a call a byte.
    for (const char c : name)
        if (c == kCedillaCapital || c == kCedillaSmall)
            return true;
    return false;
}

// `out` first serves as the working copy that is folded into `scratch`, then receives the key, so
// the two must be different strings.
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
    // A sound stands for one letter or more: room for one a letter.
    out.resize(f.size());
    char *const begin = out.data();
    char *o = begin;
    // Past the end this gives a byte that no rule matches, so a final S has no vowel after it and
    // stays S.
    const auto at = [&f](std::size_t i) { return i < f.size() ? f[i] : '\0'; };
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i], next = at(i + 1);
        char sound = c;
        std::size_t letters = 1;
        switch (c) {
        // Tested as a whole, since E taken alone would leave AU to the next step: MOREAU gives
        // MORO, not MOREO.
        case 'E': // EAU
            if (next == 'A' && at(i + 2) == 'U') {
                sound = 'O';
                letters = 3;
            }
            break;
        case 'A': // AU
            if (next == 'U') {
                sound = 'O';
                letters = 2;
            }
            break;
        case 'P': // PH
            if (next == 'H') {
                sound = 'F';
                letters = 2;
            }
            break;
        case 'Q': // QU, Q
            sound = 'K';
            letters = next == 'U' ? 2 : 1;
            break;
        case 'K':
            sound = 'K';
            break;
        case 'C':
            sound = next == 'E' || next == 'I' || next == 'Y' ? 'S' : 'K';
            break;
        case 'S':
            sound = i > 0 && IsVowel(f[i - 1]) && IsVowel(next) ? 'Z' : 'S';
            break;
        case 'Y':
            sound = 'I';
            break;
        default:
            break;
        }
        // Compares sounds, not letters, so the C and K of JACK leave a single K.
        if (o == begin || o[-1] != sound)
            *o++ = sound;
        i += letters;
    }
    if (o - begin > 2 && IsSilentAtEnd(o[-1]) && !(firstName && o[-1] == 'E'))
        --o;
    out.resize(static_cast<std::size_t>(o - begin));
}

std::string SoundKey(std::string_view name, bool firstName) {
    std::string scratch, key;
    SoundKeyInto(name, firstName, scratch, key);
    return key;
}

} // namespace vimorel
