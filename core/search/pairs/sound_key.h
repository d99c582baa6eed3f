#pragma once
// A French sound key of a name, for the wider pair search: two spellings of
// one sound at different letters (Enio and Eniau, SOLFÉRINO and SOLFÉRINAU,
// Amour and Amoure) get the same key, which the folded keys of name_folding.h
// keep apart. Windows-1252 bytes in, capitals A-Z out.
//
// The name is folded as FoldName with kFoldAll (Ç read as S first), then,
// from left to right:
//   EAU, AU → O;  PH → F;  QU, K, and C before anything but E, I, Y → K;
//   C before E, I, Y → S;  S between two vowels → Z;  Y → I;
//   a letter that the rules give twice in a row is written once;
// then one final E, S, T, X or D is dropped, as long as two letters stay:
// one only, for the letter before a silent E is heard. So LOUIS (LOUI) and
// LOUISE (LOUIZ) stay apart, ROSE (ROZ) and ROSSE (ROS), YVES (IVE) and
// YVETTE (IVET). A first name keeps its final E: a first name and the same
// with a final E are two people (Michel and Michèle), as for one edit
// (one_edit.h).

#include <string>
#include <string_view>

namespace vimorel {

std::string SoundKey(std::string_view name, bool firstName = false);
// The same into `out`, with `scratch` for the folded name.
void SoundKeyInto(std::string_view name, bool firstName, std::string &scratch, std::string &out);
// The same from the name already folded (FoldName, kFoldAll), for a name
// without Ç, which the fold reads as C: the search has that fold at hand.
bool HoldsCedilla(std::string_view name);
void SoundKeyOfFoldedInto(std::string_view folded, bool firstName, std::string &out);

// Errors: none (std::bad_alloc when memory runs out).
// Threads: may be called from several threads.

} // namespace vimorel
