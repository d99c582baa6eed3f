#include "load/file_import.h"
#include "support/errors.h"
#include "support/text_codec.h"
#include "table/table_memory.h"

#include "system_reason.h"
#include "table_builders.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h> // chmod
#include <unistd.h>   // geteuid
#endif

using namespace vimorel;
using vimorel::test::kWindowsAccessDenied;
using vimorel::test::kWindowsFileNotFound;
using vimorel::test::ShownCells;
using vimorel::test::SystemReason;
using vimorel::test::TRecordingMessages;
using vimorel::test::TRecordingProgress;
using vimorel::test::TRows;
using vimorel::test::TTempDir;

namespace {

struct TLoaded {
    TCellTable table;
    std::vector<std::string> messages;
};

// Copies the text into a heap buffer of exactly its size, with no NUL added at the end. The length
// comes from the string, so embedded NUL bytes reach the loader.
TLoaded LoadBytes(const std::string &bytes) {
    TLoaded out;
    TNullProgress progress;
    TRecordingMessages messages;
    TByteBuffer buffer{std::make_unique<char[]>(bytes.size()), bytes.size()};
    std::copy(bytes.begin(), bytes.end(), buffer.data.get());
    LoadDelimitedBytes(std::move(buffer), out.table, progress, messages);
    out.messages = messages.shown;
    return out;
}

std::string Utf16Le(std::u16string_view text, bool bom = true) {
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

} // namespace

TEST(FileImport, SplitsFieldsAtTheSeparator) {
    struct Case {
        const char *name;
        std::string bytes;
        TRows rows;
    };
    const Case cases[] = {
        {"semicolon wins over comma",
         "Nom;Pr\xE9nom,Classe\r\nA;b,c\r\n",
         {{"0", "Nom", "Pr\xE9nom,Classe"}, {"1", "A", "b,c"}}},
        {"comma before colon and tab", "a:b,c\td\r\n", {{"0", "a:b", "c\td"}}},
        {"colon before tab", "a\tb:c\r\n", {{"0", "a\tb", "c"}}},
        {"tab", "a\tb\r\n", {{"0", "a", "b"}}},
        {"empty field in the middle", "x;y;z\r\na;;b\r\n", {{"0", "x", "y", "z"}, {"1", "a", "", "b"}}},
        {"trailing separator leaves the last column empty", "a;b;\r\n", {{"0", "a", "b", ""}}},
        {"quotes are ordinary characters", "\"Dupont; Jean\";x\r\n", {{"0", "\"Dupont", " Jean\"", "x"}}},
        {"shorter lines leave columns empty", "a;b;c\r\nd\r\n", {{"0", "a", "b", "c"}, {"1", "d", "", ""}}},
        {"later lines may widen the table",
         "a;b\r\n1;2;3;4\r\n",
         {{"0", "a", "b", "", ""}, {"1", "1", "2", "3", "4"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TLoaded loaded = LoadBytes(c.bytes);
        EXPECT_EQ(ShownCells(loaded.table), c.rows);
        EXPECT_TRUE(loaded.messages.empty());
    }
}

// A file of separators alone holds one cell a row, its number, on both ways
// of cutting the text (one piece; pieces on several threads from 2 MB on),
// and reads the same as one that held them all: empty cells that end a line
// are not held. Lines of text around them keep their cells.
TEST(FileImport, EmptyFieldsEndingALineCostNoCell) {
    const std::string separators = std::string(15, ';') + "\r\n";
    const std::string full = "a;b;;c;;\r\n";
    for (const std::size_t lines : {std::size_t{1000}, std::size_t{300000}}) {
        SCOPED_TRACE(lines);
        std::string bytes;
        for (std::size_t i = 0; i < lines; ++i)
            bytes += separators;
        const TLoaded loaded = LoadBytes(bytes);
        const TCellTable &t = loaded.table;
        ASSERT_EQ(t.RowCount(), static_cast<int>(lines));
        EXPECT_EQ(t.ColCount(), 17);
        EXPECT_EQ(TTableMemory::Storage(t).cellBytesUsed, lines * sizeof(TCellRef));
        const int last = t.RowCount() - 1;
        EXPECT_EQ(t.Cells(0, last), std::to_string(last));
        for (int c = 1; c < t.ColCount(); ++c)
            EXPECT_EQ(t.Cells(c, last), "");

        // Text, then separators alone, then text: the pieces moved together
        // keep every row's cells.
        std::string mixed;
        for (std::size_t i = 0; i < lines / 3; ++i)
            mixed += full;
        mixed += bytes;
        for (std::size_t i = 0; i < lines / 3; ++i)
            mixed += full;
        const TLoaded both = LoadBytes(mixed);
        const TCellTable &m = both.table;
        const auto rows = static_cast<int>(lines + 2 * (lines / 3));
        ASSERT_EQ(m.RowCount(), rows);
        for (const int r : {0, rows / 2, rows - 1}) {
            SCOPED_TRACE(r);
            const bool text = r < static_cast<int>(lines / 3) || r >= static_cast<int>(lines + lines / 3);
            const std::vector<std::string> want =
                text ? std::vector<std::string>{"a", "b", "", "c", "", ""} : std::vector<std::string>(6, "");
            EXPECT_EQ(m.Cells(0, r), std::to_string(r));
            for (int c = 1; c <= 6; ++c)
                EXPECT_EQ(m.Cells(c, r), want[static_cast<std::size_t>(c - 1)]);
        }
        EXPECT_EQ(TTableMemory::Storage(m).cellBytesUsed, (lines + 2 * (lines / 3) * 5) * sizeof(TCellRef));
    }
}

TEST(FileImport, ColCountIsMostSeparatorsPlusTwo) {
    const TLoaded loaded = LoadBytes("a;b;\r\nc\r\n");
    EXPECT_EQ(loaded.table.ColCount(), 4);
}

TEST(FileImport, SeparatorComesFromTheFirstLineOnly) {
    // With LF line ends the first line runs to the first CR, here the whole text.
    EXPECT_EQ(ShownCells(LoadBytes("a b\nc;d\n").table), (TRows{{"0", "a b", ""}, {"1", "c", "d"}}));
    // Ctrl-Z ends the first line too: the ";" after it is not seen.
    const TLoaded cut = LoadBytes("a\x1A;b\r\nc;d\r\n");
    EXPECT_EQ(cut.messages, std::vector<std::string>{std::string(kSeparatorWarning)});
    // Without a separator the number column alone is counted, yet the text is stored one column
    // further, so column 1 can be read although ColCount is 1.
    EXPECT_EQ(cut.table.ColCount(), 1);
    EXPECT_EQ(cut.table.Cells(1, 0), "a\x1A;b") << "the whole line is kept in the hidden column 1";
    // A separator of a later line is not looked for.
    const TLoaded later = LoadBytes("ab\r\nc;d\r\n");
    EXPECT_EQ(later.messages.size(), 1u);
    EXPECT_EQ(later.table.Cells(1, 1), "c;d");
}

TEST(FileImport, NoSeparatorWarnsAndPutsEachLineInColumnOne) {
    const TLoaded loaded = LoadBytes("Dupont Jean\r\nMartin Paul\r\n");
    EXPECT_EQ(loaded.messages, std::vector<std::string>{"table csv  ?  , il faut :  ou ;"});
    EXPECT_EQ(loaded.table.ColCount(), 1);
    EXPECT_EQ(loaded.table.RowCount(), 2);
    EXPECT_EQ(loaded.table.Cells(0, 1), "1");
    EXPECT_EQ(loaded.table.Cells(1, 1), "Martin Paul");
}

TEST(FileImport, LineBreaks) {
    struct Case {
        const char *name, *bytes;
        std::vector<std::string> firstFields;
    };
    // CR LF is one break and LF CR two, so the order of the pair matters. A break at the very end
    // closes the last line without opening another; a second one after it leaves an empty row.
    const Case cases[] = {
        {"crlf, final break adds no row", "h;x\r\na\r\nb\r\n", {"h", "a", "b"}},
        {"lone lf", "h;x\na\nb", {"h", "a", "b"}},
        {"lone cr", "h;x\ra\rb\r", {"h", "a", "b"}},
        {"mixed", "h;x\r\na\nb\rc", {"h", "a", "b", "c"}},
        {"blank line in the middle gives a row", "h;x\r\n\r\nb\r\n", {"h", "", "b"}},
        {"lf cr is two breaks", "h;x\n\rb", {"h", "", "b"}},
        {"two final breaks: one empty last row", "h;x\r\na\r\n\r\n", {"h", "a", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TLoaded loaded = LoadBytes(c.bytes);
        std::vector<std::string> fields;
        for (int r = 0; r < loaded.table.RowCount(); ++r) {
            EXPECT_EQ(loaded.table.Cells(0, r), std::to_string(r));
            fields.emplace_back(loaded.table.Cells(1, r));
        }
        EXPECT_EQ(fields, c.firstFields);
    }
}

TEST(FileImport, LongLinesKeepTheirFirst4096Bytes) {
    // 904 bytes more than a line keeps. They must be skipped up to the real line break, or row 2
    // would begin with leftover x instead of next.
    const std::string longField(5000, 'x');
    const TLoaded loaded = LoadBytes("a;b\r\n" + longField + "\r\nnext;line\r\n");
    EXPECT_EQ(loaded.table.Cells(1, 1), std::string(4096, 'x'));
    EXPECT_EQ(loaded.table.Cells(1, 2), "next");
    // A separator beyond the cut no longer splits anything.
    const TLoaded cut = LoadBytes("a;b\r\n" + std::string(4094, 'y') + ";zz;w\r\n");
    // 4094 letters, the semicolon and one z make 4096 bytes. The second z and the ;w behind it are
    // cut, so column 3 reads as empty.
    EXPECT_EQ(cut.table.Cells(1, 1), std::string(4094, 'y'));
    EXPECT_EQ(cut.table.Cells(2, 1), "z");
    EXPECT_EQ(cut.table.Cells(3, 1), "");
}

// The cells are reserved from the first line's width, which says nothing of
// the other lines: 20,000 short lines under a first line of 200,000
// separators must not ask for gigabytes.
TEST(FileImport, WideFirstLineAboveManyShortLines) {
    std::string bytes(200000, ';');
    for (int i = 0; i < 20000; ++i)
        bytes += "\r\na;b" + std::to_string(i);
    const TLoaded loaded = LoadBytes(bytes);
    ASSERT_EQ(loaded.table.RowCount(), 20001);
    // The first line is cut to 4096 separators, and 4096 plus 2 gives 4098. Over 20,001 rows that
    // makes about 82 million cells, nearly all of them empty.
    EXPECT_EQ(loaded.table.ColCount(), 4098);
    EXPECT_EQ(loaded.table.Cells(2, 20000), "b19999");
    EXPECT_EQ(loaded.table.Cells(3, 20000), "");
}

TEST(FileImport, EmptyInputGivesRowZero) {
    for (const std::string &bytes :
         {std::string(), std::string("\xFF\xFE"), std::string("\xEF\xBB\xBF"), std::string(2, '\0')}) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const TLoaded loaded = LoadBytes(bytes);
        EXPECT_EQ(loaded.table.RowCount(), 1);
        EXPECT_EQ(loaded.table.ColCount(), 1);
        EXPECT_EQ(loaded.table.Cells(0, 0), "0");
        EXPECT_EQ(loaded.messages, std::vector<std::string>{std::string(kSeparatorWarning)});
    }
}

TEST(FileImport, EncodingsGiveTheSameTable) {
    const std::string cp1252 = "Nom;Pr\xE9nom\r\nC\x8Cur;\x92\x80\xE9\xE8\r\n";
    const TRows expected = ShownCells(LoadBytes(cp1252).table);
    ASSERT_EQ(expected[1][1], "C\x8Cur");
    const std::u16string text = u"Nom;Prénom\r\nCŒur;’€éè\r\n";
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf-16 le with mark", Utf16Le(text)},
        {"utf-8 with mark", "\xEF\xBB\xBF"
                            "Nom;Pr\xC3\xA9nom\r\nC\xC5\x92ur;\xE2\x80\x99\xE2\x82\xAC\xC3\xA9\xC3\xA8\r\n"},
        {"utf-8 without mark",
         "Nom;Pr\xC3\xA9nom\r\nC\xC5\x92ur;\xE2\x80\x99\xE2\x82\xAC\xC3\xA9\xC3\xA8\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownCells(LoadBytes(c.bytes).table), expected);
    }
}

TEST(FileImport, CharactersWindows1252LacksBecomeQuestionMarks) {
    // U+011A and U+021A hold the byte 26 and U+0152 the byte 82: none may end
    // the text or leave a stray byte, and the lines after them load.
    const TLoaded loaded =
        LoadBytes(Utf16Le(u"a;b\r\n\u011A\u021A\u201A;\U0001F600\uFFFF\r\n\xD800x;\u0152\r\nlast;line\r\n"));
    EXPECT_EQ(ShownCells(loaded.table),
              (TRows{{"0", "a", "b"}, {"1", "??\x82", "??"}, {"2", "?x", "\x8C"}, {"3", "last", "line"}}));
}

namespace {

// The pieces the decoding hands its conversions, seen through its seam: how
// many, and the largest.
std::atomic<std::size_t> piecesSeen{0}, largestPiece{0};

void NotePiece(std::size_t size) {
    ++piecesSeen;
    std::size_t largest = largestPiece.load();
    while (size > largest && !largestPiece.compare_exchange_weak(largest, size)) {
    }
}
TByteBuffer NotedUtf8(std::string_view bytes) {
    NotePiece(bytes.size());
    return Utf8BytesToCp1252(bytes);
}
TByteBuffer NotedUtf16(std::string_view bytes) {
    NotePiece(bytes.size());
    return Utf16LeBytesToCp1252(bytes);
}

TByteBuffer BufferOf(std::string_view bytes) {
    TByteBuffer buffer{std::make_unique<char[]>(bytes.size()), bytes.size()};
    std::copy(bytes.begin(), bytes.end(), buffer.data.get());
    return buffer;
}

// `size` bytes or so of UTF-8 (or, with utf16, of UTF-16 LE units) mixing
// characters of every length, characters Windows-1252 lacks and malformed
// pieces: long runs of continuation bytes, lone surrogates, a pair's halves.
std::string MixedText(std::size_t size, bool utf16, unsigned seed) {
    const std::u16string units[] = {u"\u00E9", u"\u20AC", u"\U0001F600", u"\u011A", u"abc;",
                                    u"\r\n",   u"\xD800", u"\xDC00",     u"\u202F"};
    const char *const utf8[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\xC4\x9A", "abc;",         "\r\n",
                                "\xE2\x82", "\xF0\x9F\x98", "\x80\x80\x80\x80\x80\x80\x80\x80\x80",
                                "\xFF"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text.append(random() % 20 * (utf16 ? 2 : 1), utf16 ? '\0' : 'x');
        if (utf16) {
            for (const char16_t u : units[random() % std::size(units)]) {
                text += static_cast<char>(u & 0xFF);
                text += static_cast<char>(u >> 8);
            }
        } else {
            text += utf8[random() % std::size(utf8)];
        }
    }
    return text;
}

} // namespace

// A text too large for one conversion call (ICU refuses 2^31 bytes) is cut
// into pieces within the limit, on one thread as on several, where a
// character begins: the same bytes as one conversion of the whole text, for
// every thread count. The limit lowered through the seam shows it on small
// texts; runs of continuation bytes longer than a piece are cut too.
TEST(FileImport, ConversionsAreCutWithinTheirLimitOnEveryThreadCount) {
    struct TCase {
        const char *name;
        std::string bytes; // the file
        std::size_t from;  // where the text after the mark begins
        bool utf16;
        std::size_t maxBytes;
    };
    const std::string utf8 = MixedText(3 << 20, false, 1), utf16 = MixedText(3 << 20, true, 2);
    const std::string shortUtf8 = MixedText(20000, false, 3), shortUtf16 = MixedText(20000, true, 4);
    std::string wellFormed; // valid UTF-8, so read as UTF-8 without a mark
    for (const char c : MixedText(1 << 20, false, 5))
        wellFormed += static_cast<unsigned char>(c) >= 0x80 ? std::string("\xC5\x92") : std::string(1, c);
    const TCase cases[] = {
        {"UTF-8 with a mark, pieces of 64 KiB", "\xEF\xBB\xBF" + utf8, 3, false, 64 << 10},
        {"UTF-16 with a mark and an odd last byte, pieces of 64 KiB", "\xFF\xFE" + utf16 + "\x41", 2, true,
         64 << 10},
        {"UTF-8 with a mark, pieces of 11 bytes", "\xEF\xBB\xBF" + shortUtf8, 3, false, 11},
        {"UTF-16 with a mark, pieces of 11 bytes", "\xFF\xFE" + shortUtf16, 2, true, 11},
        {"UTF-8 without a mark, pieces of 100 KiB", wellFormed, 0, false, 100 << 10},
        {"continuation bytes alone", "\xEF\xBB\xBF" + std::string(5000, '\x80'), 3, false, 16},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view text = std::string_view(c.bytes).substr(c.from);
        const TByteBuffer whole = c.utf16 ? Utf16LeBytesToCp1252(text) : Utf8BytesToCp1252(text);
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const test::TThreadCount count(threads);
            piecesSeen = 0;
            largestPiece = 0;
            const TByteBuffer decoded = detail::DecodeToCp1252(BufferOf(c.bytes), TUnicodeSpaces::Unmapped,
                                                               {NotedUtf8, NotedUtf16, c.maxBytes});
            EXPECT_TRUE(decoded.View() == whole.View()) << "not the whole text's conversion";
            EXPECT_LE(largestPiece.load(), c.maxBytes);
            EXPECT_GE(piecesSeen.load(), (text.size() + c.maxBytes - 1) / c.maxBytes);
        }
    }
}

// The Unicode space separators that Windows-1252 lacks are "?" in the export,
// whose bytes stay as they were, and spaces where the decisions file asks for
// them (TUnicodeSpaces::AsSpaces), in UTF-8 with or without a mark and in
// UTF-16; the no-break space is 0xA0 and a zero-width space "?" either way,
// and a Windows-1252 text whose bytes look like one of those is left alone.
TEST(FileImport, UnicodeSpacesAreQuestionMarksUnlessAskedAsSpaces) {
    struct TCase {
        const char *name;
        char32_t character;
        const char *unmapped, *asSpaces;
    };
    const TCase cases[] = {
        {"narrow no-break space", 0x202F, "pas?un", "pas un"},
        {"thin space", 0x2009, "pas?un", "pas un"},
        {"figure space", 0x2007, "pas?un", "pas un"},
        {"en space", 0x2002, "pas?un", "pas un"},
        {"hair space", 0x200A, "pas?un", "pas un"},
        {"en quad", 0x2000, "pas?un", "pas un"},
        {"medium mathematical space", 0x205F, "pas?un", "pas un"},
        {"ideographic space", 0x3000, "pas?un", "pas un"},
        {"ogham space mark", 0x1680, "pas?un", "pas un"},
        {"no-break space", 0xA0, "pas\xA0un", "pas\xA0un"},
        {"zero-width space", 0x200B, "pas?un", "pas?un"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string text = u"pas" + std::u16string(1, static_cast<char16_t>(c.character)) + u"un";
        std::string utf8 = "pas";
        if (c.character < 0x800)
            utf8 +=
                {static_cast<char>(0xC0 | c.character >> 6), static_cast<char>(0x80 | (c.character & 0x3F))};
        else
            utf8 += {static_cast<char>(0xE0 | c.character >> 12),
                     static_cast<char>(0x80 | (c.character >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c.character & 0x3F))};
        utf8 += "un";
        for (const std::string &bytes : {Utf16Le(text), "\xEF\xBB\xBF" + utf8, utf8}) {
            EXPECT_EQ(DecodeToCp1252(BufferOf(bytes)).View(), c.unmapped);
            EXPECT_EQ(DecodeToCp1252(BufferOf(bytes), TUnicodeSpaces::AsSpaces).View(), c.asSpaces);
        }
    }
    const std::string cp1252 = "pas\xE2\x80\xAFun \xE9t\xE9";
    EXPECT_EQ(DecodeToCp1252(BufferOf(cp1252), TUnicodeSpaces::AsSpaces).View(), cp1252);
}

TEST(FileImport, Utf16OddLengthAndMalformedUtf8) {
    const TLoaded odd = LoadBytes(Utf16Le(u"a;b\r\nc;d") + "\x41");
    EXPECT_EQ(odd.table.RowCount(), 2);
    EXPECT_EQ(odd.table.Cells(1, 1), "c");
    EXPECT_EQ(odd.table.Cells(2, 1), "d?") << "the stray last byte is a malformed character";
    // Not valid UTF-8 as a whole: Windows-1252 as it stands.
    const TLoaded latin = LoadBytes("Nom;Pr\xC3\xA9nom \xE9t\xE9\r\n");
    // C3 A9 would be é in UTF-8, but the bare E9 further on is invalid there. The choice holds for
    // the whole text, so C3 A9 stays two characters.
    EXPECT_EQ(latin.table.Cells(2, 0), "Pr\xC3\xA9nom \xE9t\xE9");
}

TEST(FileImport, SingleByteFileStartingWithYDiaeresisIsNotUtf16) {
    // The UTF-16 mark is FF followed by FE; here v follows. FF can't occur in UTF-8 either, so the
    // bytes are kept as Windows-1252.
    const TLoaded loaded = LoadBytes("\xFFves;L\xE9on\r\nx;y\r\n");
    EXPECT_EQ(ShownCells(loaded.table), (TRows{{"0", "\xFFves", "L\xE9on"}, {"1", "x", "y"}}));
}

TEST(FileImport, NulBytesAreDroppedAndTheRestLoads) {
    // The length must be given: a string built from the bare literal would end at the first NUL,
    // after two characters.
    const std::string bytes("a;\0b\r\n\0c;d\0\r\ne;f\r\n", 18);
    EXPECT_EQ(ShownCells(LoadBytes(bytes).table), (TRows{{"0", "a", "b"}, {"1", "c", "d"}, {"2", "e", "f"}}));
}

TEST(FileImport, ReportsProgressAroundTheRows) {
    TTempDir dir;
    const auto path = dir.Write("p.csv", "a;b\r\nc;d\r\ne;f\r\n");
    TCellTable table;
    TRecordingProgress progress;
    TNullMessages messages;
    LoadDelimitedFile(path, table, progress, messages);
    // Three rows give max 2, the number of the last row, and one position per row. The order
    // counts too: show comes before the range and hide after the last row.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"show", "max 2", "pos 0", "pos 1", "pos 2", "hide"}));
}

TEST(FileImport, LoadsFromDiskWithoutWritingAnything) {
    TTempDir dir;
    const auto path = dir.Write("ENT-Identifiants.csv", Utf16Le(u"Nom;Prénom\r\nDURAND;Zoé\r\n"));
    const auto before = dir.List();
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    LoadDelimitedFile(path, table, progress, messages);
    EXPECT_EQ(table.Cells(2, 1), "Zo\xE9");
    EXPECT_EQ(dir.List(), before);
    EXPECT_FALSE(std::filesystem::exists(path.string() + "2"));
}

TEST(FileImport, UnreadableFilesRaiseAFrenchErrorNamingTheFile) {
    TTempDir dir;
    struct Case {
        const char *name;
        std::filesystem::path path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"missing", dir.Path() / "absent.csv",
         SystemReason("Aucun fichier ou dossier de ce nom", kWindowsFileNotFound)},
        {"directory", dir.Path(), SystemReason("Est un dossier", kWindowsAccessDenied)},
    };
#ifdef _WIN32
    // Reading is taken away by an access control list there, not by a mode
    // (and Wine does not enforce those lists).
    const char *const lockSkipped = "no file mode takes reading away on Windows";
#else
    const auto locked = dir.Write("locked.csv", "a;b\r\n");
    ::chmod(locked.c_str(), 0);
    const char *const lockSkipped =
        ::geteuid() == 0 ? "running as root: a file without read permission is still readable" : nullptr;
    if (!lockSkipped)
        cases.push_back({"no read permission", locked, "Permission non accordée"});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCellTable table;
        table.SetCells(0, 0, "kept");
        TNullProgress progress;
        TNullMessages messages;
        try {
            LoadDelimitedFile(c.path, table, progress, messages);
            ADD_FAILURE() << "no error";
        } catch (const TUserError &e) {
            const std::string message = e.what();
            EXPECT_EQ(message, "Impossible d'ouvrir le fichier « " + c.path.string() + " » : " + c.reason);
        }
        EXPECT_EQ(table.Cells(0, 0), "kept");
    }
    if (lockSkipped)
        GTEST_SKIP() << lockSkipped;
}

TEST(FileImport, PathsWithAccentsAndOtherScripts) {
    // On Windows such a name only opens through its wide form.
    TTempDir dir;
    const auto folder = dir.Path() / std::filesystem::path(u8"Élèves 日本");
    std::filesystem::create_directory(folder);
    const auto path = folder / std::filesystem::path(u8"ENT-Identifiants-collège.csv");
    std::ofstream(path, std::ios::binary) << "Nom;Pr\xE9nom\r\nDURAND;Zo\xE9\r\n";
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    LoadDelimitedFile(path, table, progress, messages);
    EXPECT_EQ(table.Cells(2, 1), "Zo\xE9");

    const auto missing = folder / std::filesystem::path(u8"absent-é日.csv");
    try {
        LoadDelimitedFile(missing, table, progress, messages);
        ADD_FAILURE() << "no error";
    } catch (const TUserError &e) {
        const std::u8string name = missing.u8string();
        EXPECT_EQ(std::string(e.what()),
                  "Impossible d'ouvrir le fichier « " + std::string(name.begin(), name.end()) +
                      " » : " + SystemReason("Aucun fichier ou dossier de ce nom", kWindowsFileNotFound));
    }
}
