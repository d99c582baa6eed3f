#pragma once
// Import of a delimited text file into a table: one row per line, one column
// per field, the line's index in column 0, the separator detected from the
// first line (";", ",", ":" or TAB, in that order; none: a warning and one
// field per line). No quoting. The file is read whole and converted in memory
// (UTF-16 LE and UTF-8 to Windows-1252); nothing is written to disk.

#include "support/byte_buffer.h"
#include "support/messages.h"
#include "support/progress.h"
#include "table/cell_table.h"

#include <filesystem> // file paths
#include <string_view>

namespace vimorel {

// The warning shown when the first line holds none of the separators.
inline constexpr std::string_view kSeparatorWarning = "table csv  ?  , il faut :  ou ;";
// Lines are cut to this many bytes.
inline constexpr std::size_t kMaxLineLength = 4096;

// Fills `table`, which the caller has emptied (TCellTable::Clear), from the file.
void LoadDelimitedFile(const std::filesystem::path &path, TCellTable &table, TProgress &progress,
                       TMessages &messages);

// The same from bytes already in memory (the file's whole content).
void LoadDelimitedBytes(TByteBuffer bytes, TCellTable &table, TProgress &progress, TMessages &messages);

// What the decoding makes of the Unicode space separators that Windows-1252
// lacks (U+202F, U+2009 ..., text_codec.h): "?" as of any character it lacks
// (the export, whose bytes stay as they always were), or a plain space (a
// file typed into a spreadsheet: the decisions file).
enum class TUnicodeSpaces : unsigned char { Unmapped, AsSpaces };

// Decodes a file's bytes to the core's Windows-1252: UTF-16 LE by its full
// byte-order mark, UTF-8 by its mark or by being valid UTF-8 with at least one
// multi-byte sequence; anything else is Windows-1252 already.
TByteBuffer DecodeToCp1252(TByteBuffer bytes, TUnicodeSpaces spaces = TUnicodeSpaces::Unmapped);

namespace detail {

// The most bytes one conversion call is handed: ICU refuses 2^31 and more,
// Windows takes int lengths. A larger text is converted in pieces, on one
// thread too.
inline constexpr std::size_t kMaxConvertedBytes = std::size_t{1} << 30;

// The conversions DecodeToCp1252 calls and the most bytes it hands each: the
// seam through which a test sees a text cut as one of 2 GiB would be.
struct TConversions {
    TByteBuffer (*utf8)(std::string_view);
    TByteBuffer (*utf16le)(std::string_view);
    std::size_t maxBytes = kMaxConvertedBytes; // more than 3, the most a cut moves on
};
TByteBuffer DecodeToCp1252(TByteBuffer bytes, TUnicodeSpaces spaces, const TConversions &conversions);

} // namespace detail

// Errors: TUserError (errors.h) with a French message, before the table is
// touched: a file that cannot be opened or read (read_whole_file.h), or text
// too large or of too many lines for the tool (LoadDelimitedFile names the
// file; LoadDelimitedBytes gives the reason alone), and a text-conversion
// service that a damaged installation cannot provide (text_codec.h; the one
// failure of DecodeToCp1252 apart from std::bad_alloc).
// std::bad_alloc when memory runs out; the table then stays valid, possibly
// partly filled.
// Threads: `progress` and `messages` are called on the caller's thread only.
// A text of 2 MiB or more is counted and cut into rows in pieces of whole
// lines on several threads (parallel_for.h), and a UTF-8 or UTF-16 one
// checked and decoded in pieces cut where a character begins, the same table
// for every thread count (a text of over kMaxConvertedBytes is converted in
// such pieces on one thread too); otherwise (a smaller text, or one thread)
// the fresh pages of a large table's cells are faulted in on a helper thread
// of the import's own (large_memory.h). All have ended when the call returns.

} // namespace vimorel
