#pragma once
// The kinds of reason and of evidence of the wider search, one row each: the
// bits, the count, the columns read, each row's hashes kept and fetched, the
// words of the pairs' lines and of the help all come from these rows. A new
// kind of evidence is one row here with its bit (and, for a new way of
// comparing, its TEvidenceValue and one case in ValueOf, pair_evidence.cpp);
// tests/test_sixth_evidence.cpp builds the search with a sixth row to keep it
// so. A row out of step with its bit, or without its word, does not compile.
//
// Words are Windows-1252, as everywhere in the core.

#include "export_layout.h"
#include "search/pairs/name_folding.h"

#include <cstddef>
#include <string_view>

namespace vimorel {

// Why a pair was joined; a set of these bits.
enum TPairReason : unsigned {
    kReasonSameKeys = 1u << 0,        // both coarse keys equal
    kReasonCase = 1u << 1,            // letter case
    kReasonAccents = 1u << 2,         // accents
    kReasonLigature = 1u << 3,        // Œ against OE, Æ against AE
    kReasonTransliteration = 1u << 4, // Ä Ö Ü against AE OE UE, ß against SS
    kReasonApostrophe = 1u << 5,      // an apostrophe, or ' against ’
    kReasonHyphen = 1u << 6,          // a hyphen
    kReasonSpaces = 1u << 7,          // spaces, no-break spaces, dots
    kReasonParticle = 1u << 8,        // a leading particle written or left out
    kReasonSwap = 1u << 9,            // last and first names swapped
    kReasonOneLetter = 1u << 10,      // one letter replaced, dropped, added, or two neighbours swapped
    kReasonSameSound = 1u << 11,      // one sound spelt otherwise (sound_key.h)
};

struct TReasonKind {
    unsigned bit;          // a TPairReason
    std::string_view word; // in the "raisons" cell
    unsigned foldClass;    // the fold class (name_folding.h) it stands for, 0 for none
};

// In the order of their bits; a fold class's reason is found by the classes'
// order here, each given back in turn (pair_judging.cpp): ß, which both the
// ligatures and the transliterations fold, gives the transliterations' reason.
inline constexpr TReasonKind kReasonKinds[] = {
    {kReasonSameKeys, "m\xEAmes cl\xE9s", 0},
    {kReasonCase, "casse", kFoldCase},
    {kReasonAccents, "accents", kFoldAccents},
    {kReasonLigature, "\x8C/OE", kFoldLigatures},
    {kReasonTransliteration, "\xC4/AE", kFoldTransliterations},
    {kReasonApostrophe, "apostrophe", kFoldApostrophes},
    {kReasonHyphen, "trait d'union", kFoldHyphens},
    {kReasonSpaces, "espaces", kFoldSpaces},
    {kReasonParticle, "particule", 0},
    {kReasonSwap, "inversion nom/pr\xE9nom", 0},
    {kReasonOneLetter, "une lettre", 0},
    {kReasonSameSound, "m\xEAme son", 0},
};
inline constexpr int kPairReasonCount = static_cast<int>(std::size(kReasonKinds));

// Which other fields agree; a set of these bits.
enum TPairEvidence : unsigned {
    kEvidenceEmail = 1u << 0,          // column 12, case aside
    kEvidenceTelephone = 1u << 1,      // column 13, digits only, +33 read as 0
    kEvidencePupil = 1u << 2,          // column 18
    kEvidenceAddress = 1u << 3,        // columns 14 and 15, folded
    kEvidenceActivationCode = 1u << 4, // column 3
};

// How a field's cell (trimmed of spaces and tabs) becomes the value compared;
// an empty value says nothing.
enum class TEvidenceValue : unsigned char {
    AsWritten,       // the cell itself
    CaseAside,       // capitals A-Z made small
    TelephoneDigits, // digits only, +33 and 0033 read as 0
    FoldedWithPlace, // letters and digits of the folded cell, then of the second column's; empty without both
};

inline constexpr int kNoColumn = -1;

struct TEvidenceKind {
    unsigned bit;          // a TPairEvidence
    int column;            // the cell compared
    int secondColumn;      // a second cell the value needs, or kNoColumn
    TEvidenceValue value;  // how the cells are compared
    std::string_view word; // in the "preuves" cell
    bool strong;           // a pair that shares it is "fort"
};

// In the order of their bits.
inline constexpr TEvidenceKind kEvidenceKinds[] = {
    {kEvidenceEmail, column::kEmail, kNoColumn, TEvidenceValue::CaseAside, "courriel", true},
    {kEvidenceTelephone, column::kTelephone, kNoColumn, TEvidenceValue::TelephoneDigits, "t\xE9l\xE9phone",
     true},
    {kEvidencePupil, column::kPupilIdentifier, kNoColumn, TEvidenceValue::AsWritten, "\xE9l\xE8ve", true},
    {kEvidenceAddress, column::kAddress, column::kTown, TEvidenceValue::FoldedWithPlace, "adresse", true},
    {kEvidenceActivationCode, column::kActivationCode, kNoColumn, TEvidenceValue::AsWritten,
     "code d'activation", false},
#ifdef VIMOREL_EXTRA_EVIDENCE_KINDS
#include VIMOREL_EXTRA_EVIDENCE_KINDS // a test's rows after these
#endif
};
inline constexpr int kPairEvidenceCount = static_cast<int>(std::size(kEvidenceKinds));

// The evidence that makes a pair "fort".
inline constexpr unsigned kStrongEvidence = [] {
    unsigned bits = 0;
    for (const TEvidenceKind &kind : kEvidenceKinds)
        bits |= kind.strong ? kind.bit : 0;
    return bits;
}();

// Every reason, every kind of evidence: ReasonsText and EvidenceText of these
// give all the words, in order, for a help text.
inline constexpr unsigned kAllPairReasons = (1u << kPairReasonCount) - 1;
inline constexpr unsigned kAllPairEvidence = (1u << kPairEvidenceCount) - 1;

namespace pair_kinds_check {
template <typename TKind, std::size_t N> constexpr bool InBitOrderWithWords(const TKind (&kinds)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (kinds[i].bit != 1u << i || kinds[i].word.empty())
            return false;
    return true;
}
} // namespace pair_kinds_check
static_assert(pair_kinds_check::InBitOrderWithWords(kReasonKinds),
              "a reason out of its bit's place, or wordless");
static_assert(pair_kinds_check::InBitOrderWithWords(kEvidenceKinds),
              "an evidence out of its bit's place, or wordless");

} // namespace vimorel
