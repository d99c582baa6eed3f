#pragma once
// A text file other than the export (the decisions file of the wider search)
// read whole and decoded as the import decodes the export: UTF-16 LE by its
// byte-order mark, UTF-8 by its mark or by being valid UTF-8 with a
// multi-byte sequence, Windows-1252 otherwise (file_import.h,
// DecodeToCp1252), in pieces when it is large. One difference: the Unicode
// space separators that Windows-1252 lacks (U+202F, U+2009 ...; text_codec.h)
// read as plain spaces, since a spreadsheet or a keyboard puts them where a
// space was meant (TUnicodeSpaces::AsSpaces); the no-break space stays 0xA0.
// The bytes are given back as they are otherwise (NUL bytes kept, lines not
// cut): the reader that follows gives them their meaning.

#include "support/byte_buffer.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vimorel {

// The file's text in Windows-1252.
TByteBuffer ReadTextFile(const std::filesystem::path &path);
// The same from bytes already in memory; `path` only names the file in errors.
TByteBuffer DecodeText(std::string_view bytes, const std::filesystem::path &path);

// Why a text that decoding left as Windows-1252 may read wrong, in French,
// for a message that says what was found instead of what was expected:
// « il semble en UTF-16 sans marque d'ordre des octets », « … en UTF-16
// big-endian », « … mêler UTF-8 et Windows-1252 » (valid UTF-8 sequences
// beside bytes that are not); empty when the bytes look like none of these.
// UTF-16 is told from the first 4 KiB, the mixture from the whole text: it
// serves a message, not a run.
std::string EncodingDoubt(std::string_view text);

// Errors: ReadTextFile throws what ReadWholeFile throws (read_whole_file.h:
// TUserError with a French message naming the file); both throw what
// DecodeToCp1252 throws (file_import.h), its TUserError worded « Impossible
// de lire le fichier « path » : <reason> »; std::bad_alloc when memory runs
// out. EncodingDoubt: none, apart from std::bad_alloc.
// Threads: as ReadWholeFile and DecodeToCp1252, whose threads have ended
// when the call returns.

} // namespace vimorel
