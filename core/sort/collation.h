#pragma once
// Collation of Windows-1252 texts in the French Windows word-sort order, case
// ignored: case does not count; accents count only between texts whose letters
// are otherwise equal, compared from the end (cote < côte < coté < côté);
// hyphens, apostrophes and most control characters count only last
// (MARTINDUPOND < MARTIN-DUPOND < MARTINDUPONT); white space comes first, then
// punctuation and symbols ("@" among them), then digits one by one as
// characters (10 < 12 < 2), then letters; œ = oe, æ = ae, ß = ss.
//
// A platform service with one backend per platform, chosen at build time:
// ICU with the order's tailoring compiled in, or on Windows the system's own
// CompareStringA and sort keys. With ICU, the sort keys come from a table that
// the build works out from the tailoring, so that a sort needs no collator;
// the collator itself (from an image the build writes too) is opened on the
// first comparison of whole texts and kept for the process.

#include <cstddef> // offsets into a sort key
#include <cstdint> // sort-key bytes
#include <span>    // pieces of a text, sort-key buffer
#include <string_view>

namespace vimorel {

// Negative, zero or positive as `a` sorts before, together with or after `b`.
int CollateTexts(std::string_view a, std::string_view b);

// Writes bytes [offset, offset + out.size()) of the sort key of the text made
// of `pieces` put end to end (a concatenation the caller need not build), with
// 0 bytes past the key's end. Returns true when the last byte of `out` lies
// past the key's end, so that every later byte is 0 too. Keys order their
// texts wherever they differ: at the first byte where two keys differ, the
// sign of the difference is CollateTexts' sign. Keys that are equal to their
// end tell nothing; only CollateTexts decides then. Reads the pieces only as
// far as the requested bytes need; a part far from the start costs as much as
// the whole prefix up to it (on Windows, every part costs the whole key).
bool SortKeyPart(std::span<const std::string_view> pieces, std::size_t offset, std::span<std::uint8_t> out);

// Errors: a collation service that cannot be set up (a tailoring the library
// refuses, a system function that fails) throws std::runtime_error; a text of
// 2 GiB or more throws std::length_error. Nothing else throws, apart from
// std::bad_alloc.
// Threads: every function may be called from several threads.

} // namespace vimorel
