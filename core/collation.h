#pragma once
// Collation of Windows-1252 texts in the French Windows word-sort order, case
// ignored: case does not count; accents count only between texts whose letters
// are otherwise equal, compared from the end (cote < côte < coté < côté);
// hyphens, apostrophes and most control characters count only last
// (MARTINDUPOND < MARTIN-DUPOND < MARTINDUPONT); white space comes first, then
// punctuation and symbols ("@" among them), then digits one by one as
// characters (10 < 12 < 2), then letters; œ = oe, æ = ae, ß = ss.
//
// A platform service with one backend per platform (ICU with the order's
// tailoring compiled in, here). The collator is opened on first use and kept
// for the process; every function may be called from several threads.
//
// Errors: a collation service that cannot be set up (a tailoring the library
// refuses) throws std::runtime_error on first use; a text of 2 GiB or more
// throws std::length_error. Nothing else throws, apart from std::bad_alloc.

#include <cstdint> // sort-key bytes
#include <span>    // sort-key buffer
#include <string_view>

namespace vimorel {

// Negative, zero or positive as `a` sorts before, together with or after `b`.
int CollateTexts(std::string_view a, std::string_view b);

// A text handed over in consecutive pieces, so that a sort key can be made
// for a concatenation that is never built.
class TTextPieces {
public:
    // Sets `piece` to the next piece of the text and returns true, or returns
    // false once the text has ended. Pieces may be empty.
    virtual bool NextPiece(std::string_view &piece) = 0;

protected:
    ~TTextPieces() = default;
};

// Writes the first out.size() bytes of the text's sort key into `out` (at least
// one byte), padded with 0 bytes when the key is shorter, and returns whether
// the whole key fitted. Prefixes of the same size compare as their texts
// collate: when memcmp finds them different, its sign is CollateTexts' sign;
// when they are equal and both complete, the texts collate together; when they
// are equal otherwise, only CollateTexts on the whole texts decides. May stop
// reading the pieces once the prefix is known.
bool SortKeyPrefix(TTextPieces &text, std::span<std::uint8_t> out);

} // namespace vimorel
