#pragma once
// The wider search's first step: every row's name keys and evidence values,
// made once in one pass over the table (ReadRows). A key is kept as a 32-bit
// hash of its text (0 for the empty text): the later steps group equal
// hashes, and every pair they join is checked on the texts again before it is
// listed (pair_judging.h), so that two texts of one hash join nothing.
//
// Texts are Windows-1252. Internal to the wider search.

#include "search/pairs/pair_kinds.h"
#include "support/text_hash.h"
#include "table/cell_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vimorel::pairs {

using TKey = std::uint32_t;
inline constexpr TKey kEmptyKey = 0;

// A key from its text's hash (TextHash): the two halves folded, never 0.
inline TKey KeyOfHash(std::uint64_t h) {
    const auto folded = static_cast<TKey>(h ^ (h >> 32));
    return folded == 0 ? 1 : folded;
}
inline TKey KeyHash(std::string_view text) {
    return text.empty() ? kEmptyKey : KeyOfHash(TextHash(text));
}

// Other bits of the same text's hash, for where two texts of one KeyHash must not merge.
inline TKey SecondOfHash(std::uint64_t h) {
    return static_cast<TKey>(h >> 32);
}

// One key made of two.
inline TKey Mix(TKey a, TKey b) {
    return static_cast<TKey>(((std::uint64_t{a} << 32 | b) * 0x9E3779B97F4A7C15u) >> 32);
}

// The fold of the cut keys: everything but hyphens and spaces.
inline constexpr unsigned kCutFold = kFoldAll & ~(kFoldHyphens | kFoldSpaces);

// One row's keys, of its last name and of its first name.
struct TPairKeys {
    TKey coarseLast, coarseFirst;     // the coarse keys (NormalizeName), the window's
    TKey foldedLast, foldedFirst;     // the folded keys (FoldedKey, kFoldAll)
    TKey cutLast, cutFirst;           // folded keys that still cut at hyphens and spaces (kCutFold)
    TKey lastNoParticle;              // the folded key of the last name without its leading particles
    TKey wholeLast, wholeFirst;       // the whole folded names (FoldName, kFoldAll), for one edit
    TKey wholeLast2, wholeFirst2;     // other bits of the whole names' hashes: a name is told apart by both
    TKey translitLast, translitFirst; // the folded keys with Ä Ö Ü ß spelt out (kFoldTransliterations)
    TKey soundLast, soundFirst;       // the sound keys (sound_key.h)
};

// The texts of the same keys (the whole names' second hashes aside).
struct TPairKeyTexts {
    std::string coarseLast, coarseFirst, foldedLast, foldedFirst, cutLast, cutFirst, lastNoParticle,
        wholeLast, wholeFirst, translitLast, translitFirst, soundLast, soundFirst;
};

// The text of one of the keys.
std::string_view TextOf(const TPairKeyTexts &texts, TKey TPairKeys::*key);

// The texts of a row's keys, those of each name from that name alone, as
// ReadRows makes them. Without `spelt`, the transliterated and sound keys
// are left as they were.
void KeyTextsInto(std::string_view last, std::string_view first, TPairKeyTexts &texts, std::string &scratch,
                  bool spelt = true);

// Which of a row's key texts a key of TPairKeys is: of which name, and which of its texts.
enum class TNameText : std::uint8_t { Coarse, Whole, Folded, Cut, NoParticle, Translit, Sound };
inline constexpr std::size_t kNameTextCount = 7;
struct TKeyText {
    bool firstName;
    TNameText text;
};
constexpr TKeyText KeyTextOf(TKey TPairKeys::*key) {
    constexpr std::pair<TKey TPairKeys::*, TKeyText> kTexts[] = {
        {&TPairKeys::coarseLast, {false, TNameText::Coarse}},
        {&TPairKeys::coarseFirst, {true, TNameText::Coarse}},
        {&TPairKeys::foldedLast, {false, TNameText::Folded}},
        {&TPairKeys::foldedFirst, {true, TNameText::Folded}},
        {&TPairKeys::cutLast, {false, TNameText::Cut}},
        {&TPairKeys::cutFirst, {true, TNameText::Cut}},
        {&TPairKeys::lastNoParticle, {false, TNameText::NoParticle}},
        {&TPairKeys::wholeLast, {false, TNameText::Whole}},
        {&TPairKeys::wholeFirst, {true, TNameText::Whole}},
        {&TPairKeys::translitLast, {false, TNameText::Translit}},
        {&TPairKeys::translitFirst, {true, TNameText::Translit}},
        {&TPairKeys::soundLast, {false, TNameText::Sound}},
        {&TPairKeys::soundFirst, {true, TNameText::Sound}},
    };
    for (const auto &[k, text] : kTexts)
        if (k == key)
            return text;
    throw "a key without a text"; // in a constant expression, as the judging asks: does not compile
}

// One row's key texts, the same as KeyTextsInto's, each made from its own
// name when first asked for: the judging compares only the few that its
// candidate's join reads. A name's texts are kept while the rows asked about
// next have the same name (the candidates come by first row).
class TLazyKeyTexts {
public:
    void SetNames(std::string_view last, std::string_view first) {
        last_.name = last;
        first_.name = first;
    }
    std::string_view Text(TKeyText key);
    // LeadingParticleLength of the last name.
    std::size_t LastParticleLength();

private:
    struct TName {
        std::string_view name;    // the row's
        std::string_view madeFor; // the name the texts below are of
        unsigned made = 0;        // a bit a TNameText, then one for the particle
        std::array<std::string_view, kNameTextCount> texts;
        std::size_t particle = 0;
        std::array<std::string, kNameTextCount> room;
    };
    static void Refresh(TName &n);
    std::string_view Made(TName &n, bool firstName, TNameText text);
    TName last_, first_;
    std::string scratch_;
};

// The keys of one last name and of one first name; a row holds one of each.
struct TLastNameKeys {
    TKey coarse, folded, cut, noParticle, whole, whole2, translit, sound;
    int initial; // the first byte of the coarse key, 256 when it is empty
};
struct TFirstNameKeys {
    TKey coarse, folded, cut, whole, whole2, translit, sound;
};

// Every row's keys, through the numbers of its names (most names come back
// many times: a family, a common first name), and the runs of one initial in
// which the window's report compares rows.
struct TRowKeys {
    int rows = 0;                               // the table's, header row included
    std::vector<std::uint32_t> lastOf, firstOf; // each row's last and first names' numbers
    // The keys of each number, number 0 the header row's; left unwritten when
    // made, the parts' threads writing them.
    std::vector<TLastNameKeys, TUnwrittenAllocator<TLastNameKeys>> lastNames;
    std::vector<TFirstNameKeys, TUnwrittenAllocator<TFirstNameKeys>> firstNames;
    std::vector<int> runStarts; // the rows where a run of one initial of the coarse last-name key begins

    TPairKeys Keys(int r) const {
        const TLastNameKeys &l = lastNames[lastOf[static_cast<std::size_t>(r)]];
        const TFirstNameKeys &f = firstNames[firstOf[static_cast<std::size_t>(r)]];
        return {l.coarse, f.coarse, l.folded, f.folded,   l.cut,      f.cut,   l.noParticle, l.whole,
                f.whole,  l.whole2, f.whole2, l.translit, f.translit, l.sound, f.sound};
    }
    // The run of a row, numbered from 1 down the table.
    std::size_t RunOf(int r) const {
        return static_cast<std::size_t>(std::upper_bound(runStarts.begin(), runStarts.end(), r) -
                                        runStarts.begin());
    }
    std::size_t RowsAfterHeader() const { return rows > 1 ? static_cast<std::size_t>(rows - 1) : 0; }
};

// Each row's evidence values, one hash a kind (0 when the value says nothing).
struct TEvidenceHashes {
    std::array<std::vector<TKey>, kPairEvidenceCount> ofKind;
    TKey At(int kind, int r) const {
        return ofKind[static_cast<std::size_t>(kind)][static_cast<std::size_t>(r)];
    }
};

struct TReadRows {
    TRowKeys keys;
    TEvidenceHashes evidence;
};

// One pass over the rows: their keys and their evidence; on several threads
// for a large table (parallel_parts.h), the same for every thread count.
TReadRows ReadRows(const TCellTable &table);

} // namespace vimorel::pairs
