#pragma once
// Names folded past the coarse keys, for the wider pair search: letter case,
// accents, the ligatures Œ Æ ß, apostrophes, hyphens, spaces and the
// transliterations Ä Ö Ü ß can each be folded away, alone or together, so
// that the search can tell which of them two spellings differ by. The same
// folds serve the addresses' words (FoldedWordsAt) and the window's name
// filter (kFoldLetters). Windows-1252 bytes in and out: every fold is read
// from one 256-entry description of the bytes, made into a table a purpose.

#include <array>
#include <string>
#include <string_view>

namespace vimorel {

// What a fold takes away; any combination.
enum TFoldClass : unsigned {
    kFoldCase = 1u << 0,        // a-z and the accented small letters become capitals
    kFoldAccents = 1u << 1,     // É È Ê Ë Ä Ö Ü Ç Ñ ... lose their accent
    kFoldLigatures = 1u << 2,   // Œ → OE, Æ → AE, ß → SS
    kFoldApostrophes = 1u << 3, // ' ’ ‘ ` ´ ‚ removed
    kFoldHyphens = 1u << 4,     // - – — and the soft hyphen removed
    kFoldSpaces = 1u << 5,      // spaces, no-break spaces, tabs, dots, "_", '"', “ ” removed
    // Every class above. The transliterations are not part of it: under them
    // Ä is AE, under the accents A, and a fold spells it one way only, so
    // that HÄNNI meets HANNI under one fold and HAENNI under the other.
    kFoldAll = (1u << 6) - 1,
    // Ä Ö Ü → AE OE UE (before the accents), ß → SS: German names written
    // without their letters. ß is folded by the ligatures too (as it always
    // was); two spellings that differ by ß alone then differ by either class.
    kFoldTransliterations = 1u << 6,
};

// Case, accents and ligatures: the letters as a reader takes them, the
// separators kept. The particles are compared so, and the window's name filter.
inline constexpr unsigned kFoldLetters = kFoldCase | kFoldAccents | kFoldLigatures;

// What one byte becomes under a fold: none, one or two bytes. Both bytes
// may be copied, the count telling how many are kept.
struct alignas(4) TFoldedByte {
    char bytes[2] = {};
    unsigned char count = 0;
};
using TFoldedBytes = std::array<TFoldedByte, 256>;

// What each byte becomes under `classes` (a byte folds the same wherever it
// stands), for a loop that folds byte after byte: FoldName's table.
const TFoldedBytes &FoldedBytes(unsigned classes);

// The letters and digits of `text` folded under kFoldAll, everything else
// dropped (an address's words), written from `out` on with room for twice
// its size; returns their end.
char *FoldedWordsAt(std::string_view text, char *out);

// Whether the name holds a byte that the transliterations spell otherwise
// (Ä Ö Ü ä ö ü ß): without one, they fold it as the other classes do.
bool HoldsTransliterations(std::string_view name);

// Whether the name holds a byte that one of `classes` removes (an
// apostrophe, a hyphen, a space, an accent standing alone): without one,
// folding it with or without those classes gives the same text.
bool HoldsSeparators(std::string_view name, unsigned classes);

// The name with the given classes folded away; every other byte is kept.
std::string FoldName(std::string_view name, unsigned classes);
void FoldNameInto(std::string_view name, unsigned classes, std::string &out);

// The coarse key (NormalizeName) of the name folded by `classes`. With
// kFoldAll this is the folded key: case, accents, ligatures and every
// separator gone, then the coarse key's repeats and last letter. Without
// hyphens and spaces the coarse key still cuts at them, so that "Jean-Pierre"
// and "JEAN" agree.
std::string FoldedKey(std::string_view name, unsigned classes = kFoldAll);
void FoldedKeyInto(std::string_view name, unsigned classes, std::string &scratch, std::string &out);

// How many leading bytes of a last name are particles (de, du, des, d', le,
// la, l', van, von, da, dos, del, della) with what separates them from the
// rest, written as words ("DE LA TOUR", "d'Artagnan") or joined to the next
// word ("LEGALL", "DELATOUR"); 0 when there is none. Up to three particles go;
// a joined one only when at least four letters remain after it, a word one
// only when a word remains after it.
std::size_t LeadingParticleLength(std::string_view lastName);

// Errors: none of these functions throws, apart from std::bad_alloc.
// Threads: every function may be called from several threads.

} // namespace vimorel
