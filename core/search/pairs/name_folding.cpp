#include "search/pairs/name_folding.h"

#include "search/report/name_normalization.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vimorel {

namespace {

// What one Windows-1252 byte becomes under each class.
struct TFoldOf {
    unsigned char upper = 0;     // its capital, accent kept (é → É)
    unsigned char base = 0;      // without its accent, case kept (é → e)
    unsigned char separator = 0; // the class that removes it, if any
    unsigned char spelt = 0;     // the classes that spell it as two letters
    char letters[3] = {};        // those letters, case kept: Œ Æ ß (and œ æ), Ä Ö Ü (and ä ö ü)
};

constexpr std::array<TFoldOf, 256> kFold = [] {
    std::array<TFoldOf, 256> t{};
    for (int b = 0; b < 256; ++b) {
        t[b].upper = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 32 : b);
        t[b].base = static_cast<unsigned char>(b);
    }
    // Capitals and small letters of Latin-1's upper half: a small letter is
    // its capital + 0x20, apart from ß, ÷ and ÿ.
    constexpr const char *kBases = "AAAAAA"
                                   "\xC6"
                                   "C"
                                   "EEEE"
                                   "IIII"
                                   "DN"
                                   "OOOOO"
                                   "\xD7"
                                   "O"
                                   "UUUU"
                                   "Y"
                                   "\xDE";
    for (int i = 0; i < 0x1F; ++i) { // À (0xC0) .. Þ (0xDE)
        const auto capital = static_cast<unsigned char>(0xC0 + i);
        const auto small = static_cast<unsigned char>(0xE0 + i);
        const auto base = static_cast<unsigned char>(kBases[i]);
        if (capital == 0xD7) // × and ÷ are not letters
            continue;
        t[capital].base = base;
        t[small].upper = capital;
        // Æ and Þ have no accent to lose.
        t[small].base = base >= 0x80 ? small : static_cast<unsigned char>(base + 32);
    }
    // The letters outside that range.
    t[0x9A].upper = 0x8A; // š Š
    t[0x8A].base = 'S';
    t[0x9A].base = 's';
    t[0x9E].upper = 0x8E; // ž Ž
    t[0x8E].base = 'Z';
    t[0x9E].base = 'z';
    t[0xFF].upper = 0x9F; // ÿ Ÿ
    t[0x9F].base = 'Y';
    t[0xFF].base = 'y';
    t[0x9C].upper = 0x8C; // œ Œ
    t[0xE6].upper = 0xC6; // æ Æ
    // Accents that stand alone go with the accents: ˆ ˜ ¨ ¸.
    for (const int b : {0x88, 0x98, 0xA8, 0xB8})
        t[b].separator = kFoldAccents;
    const auto spell = [&t](int b, unsigned classes, const char *letters) {
        t[b].spelt = static_cast<unsigned char>(classes);
        t[b].letters[0] = letters[0];
        t[b].letters[1] = letters[1];
    };
    spell(0x8C, kFoldLigatures, "OE");
    spell(0x9C, kFoldLigatures, "oe");
    spell(0xC6, kFoldLigatures, "AE");
    spell(0xE6, kFoldLigatures, "ae");
    spell(0xDF, kFoldLigatures | kFoldTransliterations, "ss");
    spell(0xC4, kFoldTransliterations, "AE");
    spell(0xD6, kFoldTransliterations, "OE");
    spell(0xDC, kFoldTransliterations, "UE");
    spell(0xE4, kFoldTransliterations, "ae");
    spell(0xF6, kFoldTransliterations, "oe");
    spell(0xFC, kFoldTransliterations, "ue");
    for (const int b : {int{'\''}, int{'`'}, 0x82, 0x91, 0x92, 0xB4})
        t[b].separator = kFoldApostrophes;
    for (const int b : {int{'-'}, 0x96, 0x97, 0xAD})
        t[b].separator = kFoldHyphens;
    for (const int b :
         {int{' '}, int{'\t'}, 0xA0, int{'.'}, 0x85, int{'_'}, int{'"'}, 0x93, 0x94, 0x84, 0xB7})
        t[b].separator = kFoldSpaces;
    return t;
}();

constexpr unsigned char Letter(unsigned char c, unsigned classes) {
    if (classes & kFoldAccents)
        c = kFold[c].base;
    if (classes & kFoldCase)
        c = kFold[c].upper;
    return c;
}

constexpr TFoldedByte FoldedByte(unsigned char b, unsigned classes) {
    const TFoldOf &f = kFold[b];
    if (f.separator != 0)
        return (classes & f.separator) == 0 ? TFoldedByte{{static_cast<char>(b)}, 1} : TFoldedByte{};
    if (f.spelt & classes)
        return {{static_cast<char>(Letter(static_cast<unsigned char>(f.letters[0]), classes)),
                 static_cast<char>(Letter(static_cast<unsigned char>(f.letters[1]), classes))},
                2};
    return {{static_cast<char>(Letter(b, classes))}, 1};
}

// Every byte under every set of classes, so that a fold costs a look-up a
// byte: a byte folds the same wherever it stands. (Made at start: too many
// steps for some compilers' constant evaluation.)
constexpr unsigned kEveryClass = kFoldAll | kFoldTransliterations;
const std::array<TFoldedBytes, kEveryClass + 1> kFoldedBytes = [] {
    std::array<TFoldedBytes, kEveryClass + 1> t{};
    for (unsigned classes = 0; classes <= kEveryClass; ++classes)
        for (int b = 0; b < 256; ++b)
            t[classes][static_cast<std::size_t>(b)] = FoldedByte(static_cast<unsigned char>(b), classes);
    return t;
}();

// What each byte adds to the folded words: its fold under kFoldAll, letters
// and digits only.
const TFoldedBytes kWordBytes = [] {
    TFoldedBytes t{};
    for (int b = 0; b < 256; ++b) {
        const TFoldedByte &folded = kFoldedBytes[kFoldAll][static_cast<std::size_t>(b)];
        TFoldedByte &kept = t[static_cast<std::size_t>(b)];
        for (unsigned char i = 0; i < folded.count; ++i)
            if (const char c = folded.bytes[i];
                (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80)
                kept.bytes[kept.count++] = c;
    }
    return t;
}();

// The particles, as capitals without accents; d' and l' only before an apostrophe.
constexpr std::string_view kWordParticles[] = {"DE",  "DU", "DES", "LE",  "LA",   "VAN",
                                               "VON", "DA", "DOS", "DEL", "DELLA"};
constexpr std::string_view kApostropheParticles[] = {"D", "L"};
// Joined to the next word, DELLA before DE; DE before DEL, so that
// DELATOUR reads as DE LA TOUR.
constexpr std::string_view kJoinedParticles[] = {"DELLA", "DES", "DOS", "VAN", "VON", "DE",
                                                 "DEL",   "DU",  "LE",  "LA",  "DA"};
constexpr std::size_t kJoinedRemainderMin = 4;
constexpr int kMostParticles = 3;

bool IsSeparator(char c) {
    return kFold[static_cast<unsigned char>(c)].separator != 0;
}

// The first letters of the particles: a word that starts otherwise is none of them.
constexpr std::array<bool, 256> kParticleInitial = [] {
    std::array<bool, 256> initial{};
    for (const std::string_view p : kWordParticles)
        initial[static_cast<unsigned char>(p.front())] = true;
    for (const std::string_view p : kApostropheParticles)
        initial[static_cast<unsigned char>(p.front())] = true;
    for (const std::string_view p : kJoinedParticles)
        initial[static_cast<unsigned char>(p.front())] = true;
    return initial;
}();

// The first letter of the word that starts with `c`, folded as the particles are.
unsigned char WordInitial(char c) {
    const TFoldOf &f = kFold[static_cast<unsigned char>(c)];
    const bool spelt = (f.spelt & kFoldLetters) != 0;
    return Letter(spelt ? static_cast<unsigned char>(f.letters[0]) : static_cast<unsigned char>(c),
                  kFoldLetters);
}

template <std::size_t N> bool IsOneOf(std::string_view word, const std::string_view (&list)[N]) {
    for (const std::string_view p : list)
        if (word == p)
            return true;
    return false;
}

} // namespace

const TFoldedBytes &FoldedBytes(unsigned classes) {
    return kFoldedBytes[classes & kEveryClass];
}

char *FoldedWordsAt(std::string_view text, char *out) {
    for (const char c : text) {
        const TFoldedByte &kept = kWordBytes[static_cast<unsigned char>(c)];
        std::memcpy(out, kept.bytes, 2);
        out += kept.count;
    }
    return out;
}

bool HoldsTransliterations(std::string_view name) {
    for (const char c : name)
        if (kFold[static_cast<unsigned char>(c)].spelt & kFoldTransliterations)
            return true;
    return false;
}

void FoldNameInto(std::string_view name, unsigned classes, std::string &out) {
    // A byte becomes at most two: room for them all, then the size they took.
    // Both bytes of a fold are written and the unused one overwritten next.
    out.resize(2 * name.size());
    const TFoldedBytes &folded = kFoldedBytes[classes & kEveryClass];
    char *const begin = out.data();
    char *o = begin;
    for (const char raw : name) {
        const TFoldedByte &f = folded[static_cast<unsigned char>(raw)];
        std::memcpy(o, f.bytes, 2);
        o += f.count;
    }
    out.resize(static_cast<std::size_t>(o - begin));
}

bool HoldsSeparators(std::string_view name, unsigned classes) {
    for (const char c : name)
        if (kFold[static_cast<unsigned char>(c)].separator & classes)
            return true;
    return false;
}

std::string FoldName(std::string_view name, unsigned classes) {
    std::string out;
    FoldNameInto(name, classes, out);
    return out;
}

void FoldedKeyInto(std::string_view name, unsigned classes, std::string &scratch, std::string &out) {
    FoldNameInto(name, classes, scratch);
    NormalizeNameInto(scratch, out);
}

std::string FoldedKey(std::string_view name, unsigned classes) {
    std::string scratch, key;
    FoldedKeyInto(name, classes, scratch, key);
    return key;
}

std::size_t LeadingParticleLength(std::string_view lastName) {
    std::size_t skipped = 0; // bytes of lastName before the remainder
    std::string word;
    for (int particles = 0; particles < kMostParticles; ++particles) {
        std::size_t at = skipped;
        while (at < lastName.size() && IsSeparator(lastName[at]))
            ++at;
        std::size_t end = at;
        while (end < lastName.size() && !IsSeparator(lastName[end]))
            ++end;
        if (end == at || !kParticleInitial[WordInitial(lastName[at])])
            break; // most names: no particle can start here, so none is folded to be compared
        FoldNameInto(lastName.substr(at, end - at), kFoldLetters, word);
        std::size_t next = end; // the next word's first byte
        while (next < lastName.size() && IsSeparator(lastName[next]))
            ++next;
        const bool wordFollows = next < lastName.size();
        const bool apostrophe =
            end < lastName.size() &&
            kFold[static_cast<unsigned char>(lastName[end])].separator == kFoldApostrophes;
        if (wordFollows &&
            (IsOneOf(word, kWordParticles) || (apostrophe && IsOneOf(word, kApostropheParticles)))) {
            skipped = next;
            continue;
        }
        // A particle joined to this word: its letters are plain capitals or
        // small letters, one byte each, so its length in bytes is its own.
        bool joined = false;
        for (const std::string_view p : kJoinedParticles) {
            if (word.size() >= p.size() + kJoinedRemainderMin && word.starts_with(p) &&
                FoldName(lastName.substr(at, p.size()), kFoldLetters) == p) {
                skipped = at + p.size();
                joined = true;
                break;
            }
        }
        if (!joined)
            break;
    }
    return skipped;
}

} // namespace vimorel
