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

// Which of a row's two names a key is of.
enum class TName : std::uint8_t { Last, First };

// The ways a name's key text is made, in the order of kNameTexts.
enum class TNameText : std::uint8_t { Coarse, Whole, Folded, Cut, NoParticle, Translit, Sound };

// The names a way makes a key of.
enum TNamesKeyed : std::uint8_t { kOfLast = 1, kOfFirst = 2, kOfBoth = kOfLast | kOfFirst };

struct TNameTextKind {
    TNameText text;
    std::uint8_t names; // TNamesKeyed
};

// The name keys: one row a way of making a name's text, with the names it
// makes a key of (a key: one name's text made one way). Each way has its
// value in TNameText and its case in TNameTexts::Made (pair_keys.cpp), which
// may read the texts of the ways above it. From these rows come the hashes
// ReadRows keeps for each name (TNameKeys), the texts the judging compares
// (TNameTexts, made by the same cases), and the check that each key the
// blockings and the edits read exists. A new key is one row here, with its
// value and, for a new way, its case.
inline constexpr TNameTextKind kNameTexts[] = {
    {TNameText::Coarse, kOfBoth}, // the coarse keys (NormalizeName), the window's
    {TNameText::Whole, kOfBoth},  // the whole folded names (FoldName, kFoldAll), for one edit (two hashes)
    {TNameText::Folded, kOfBoth}, // the folded keys (FoldedKey, kFoldAll)
    {TNameText::Cut, kOfBoth},    // folded keys that still cut at hyphens and spaces (kCutFold)
    {TNameText::NoParticle, kOfLast}, // the folded key of the last name without its leading particles
    {TNameText::Translit, kOfBoth},   // the folded keys with Ä Ö Ü ß spelt out (kFoldTransliterations)
    {TNameText::Sound, kOfBoth},      // the sound keys (sound_key.h)
};
inline constexpr std::size_t kNameTextCount = std::size(kNameTexts);

// A key: one name's text made one way.
struct TNameKey {
    TName name;
    TNameText text;
};

// Whether kNameTexts gives that name that key.
constexpr bool IsNameKey(TNameKey key) {
    const auto at = static_cast<std::size_t>(key.text);
    const std::uint8_t of = key.name == TName::First ? kOfFirst : kOfLast;
    return at < kNameTextCount && (kNameTexts[at].names & of) != 0;
}

namespace pair_keys_check {
constexpr bool InOrderOfTheWays() {
    for (std::size_t at = 0; at < kNameTextCount; ++at)
        if (kNameTexts[at].text != static_cast<TNameText>(at) || kNameTexts[at].names == 0)
            return false;
    return true;
}
} // namespace pair_keys_check
static_assert(pair_keys_check::InOrderOfTheWays(), "a way out of its place, or the key of no name");

// One name's keys, a hash a way (kEmptyKey for a way that gives it none).
struct TNameKeys {
    std::array<TKey, kNameTextCount> of;
    TKey whole2; // other bits of the whole name's hash: a name is told apart by both
    TKey operator[](TNameText text) const { return of[static_cast<std::size_t>(text)]; }
};
// A last name's, with the first byte of its coarse key, 256 when that is empty.
struct TLastNameKeys {
    TNameKeys keys;
    int initial;
};

// One row's keys, of its last name and of its first name.
struct TPairKeys {
    TNameKeys last, first;
    const TNameKeys &Of(TName name) const { return name == TName::First ? first : last; }
    TKey operator[](TNameKey key) const { return Of(key.name)[key.text]; }
};

// One name's key texts, each made when first asked for (with the texts it
// reads), as ReadRows makes them for the keys: the judging compares only the
// few that its candidate's join reads. The texts are kept while the name
// asked about next is the same (the candidates come by first row).
class TNameTexts {
public:
    explicit TNameTexts(TName name) : firstName_(name == TName::First) {}
    void SetName(std::string_view name) { name_ = name; }
    std::string_view Text(TNameText text);
    // The way whose text Text(text) is: itself, or the way it is a copy of
    // (the same text, so the same hash). After Text(text).
    TNameText Origin(TNameText text) const { return origins_[static_cast<std::size_t>(text)]; }
    // LeadingParticleLength of the name.
    std::size_t ParticleLength();

private:
    void Refresh();
    TNameText Made(TNameText text);
    TNameText SameAs(TNameText text);
    std::string_view name_;    // the one asked about
    std::string_view madeFor_; // the name the texts below are of
    bool firstName_;
    unsigned made_ = 0; // a bit a way, then one for the particle
    std::array<std::string_view, kNameTextCount> texts_;
    std::array<TNameText, kNameTextCount> origins_{};
    std::size_t particle_ = 0;
    std::array<std::string, kNameTextCount> room_;
    std::string scratch_;
};

// A row's key texts, of both its names.
class TLazyKeyTexts {
public:
    void SetNames(std::string_view last, std::string_view first) {
        last_.SetName(last);
        first_.SetName(first);
    }
    std::string_view Text(TNameKey key) { return (key.name == TName::First ? first_ : last_).Text(key.text); }
    // LeadingParticleLength of the last name.
    std::size_t LastParticleLength() { return last_.ParticleLength(); }

private:
    TNameTexts last_{TName::Last}, first_{TName::First};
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
    std::vector<TNameKeys, TUnwrittenAllocator<TNameKeys>> firstNames;
    std::vector<int> runStarts; // the rows where a run of one initial of the coarse last-name key begins

    TPairKeys Keys(int r) const {
        return {lastNames[lastOf[static_cast<std::size_t>(r)]].keys,
                firstNames[firstOf[static_cast<std::size_t>(r)]]};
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
