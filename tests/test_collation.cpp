/*
 * Holds CollateTexts, which compares two whole texts, and SortKeyPart, which writes a slice of a
 * text's sort key, to one order. Hand-written pairs, single bytes, random texts and a golden list
 * go through both: where two key prefixes differ, memcmp on them must give the sign of
 * CollateTexts, while a tie is allowed. Other tests check that a key does not depend on how its
 * text is cut into pieces, and that slices taken at several offsets match the whole key. Outside
 * Windows, the compiled rank table and collator image are also compared with ones worked out again
 * from the rules.
 */
#include "sort/collation.h"
#include "support/text_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "support/windows_api.h" // GetProcAddress: Wine or Windows
#else
#include "sort/collation_ranks.h"
#endif

using namespace vimorel;

namespace {

// Texts are Windows-1252 bytes: "\xF4" is ô, "\xE9" é, "\x9C" œ, "\xDF" ß, "\xB7" ·.
enum class TOrder { Before, Same };

// A pair is written in ascending order: first sorts before second or equals it, so there is no
// value for "after". A new pair that sorts the other way has to be swapped.
struct TOrderedPair {
    const char *name;
    std::string first;
    TOrder order;
    std::string second;
};

const std::vector<TOrderedPair> &OrderedPairs() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. In a new literal, a hex escape takes in every hex digit that follows: "\xF4te" ends
    // at the t, but a letter from a to f there would need the literal split in two.
    static const std::vector<TOrderedPair> pairs = {
        {"case is ignored", "dupont", TOrder::Same, "Dupont"},
        {"case is ignored, capitals", "Dupont", TOrder::Same, "DUPONT"},
        {"case is ignored on accented letters", "c\xF4t\xE9", TOrder::Same, "C\xD4T\xC9"},
        {"no accent first", "cote", TOrder::Before, "c\xF4te"},
        {"accents compared from the end", "c\xF4te", TOrder::Before, "cot\xE9"},
        {"two accents last", "cot\xE9", TOrder::Before, "c\xF4t\xE9"},
        {"letters decide before accents", "\xE9lan", TOrder::Before, "elaz"},
        {"unaccented before accented", "elan", TOrder::Before, "\xE9lan"},
        {"apostrophe counts last", "AB", TOrder::Before, "A'B"},
        {"hyphen after apostrophe", "A'B", TOrder::Before, "A-B"},
        {"hyphen among the joined spellings", "MARTINDUPOND", TOrder::Before, "MARTIN-DUPOND"},
        {"hyphen counts after the letters", "MARTIN-DUPOND", TOrder::Before, "MARTINDUPONT"},
        {"hyphenated after the joined spelling", "MARTINDUPONT", TOrder::Before, "MARTIN-DUPONT"},
        {"apostrophe among the joined spellings", "NDIAYE", TOrder::Before, "N'DIAYE"},
        {"apostrophe does not outweigh a letter", "N'DIAYE", TOrder::Before, "NDIAYEB"},
        {"straight apostrophe ignored at first", "OANEIL", TOrder::Before, "O'NEIL"},
        {"typographic apostrophe is punctuation", "O\x92NEIL", TOrder::Before, "OANEIL"},
        {"space before letters", "LE BON", TOrder::Before, "LEBLANC"},
        {"space before no-break space", " ", TOrder::Before, "\xA0"},
        {"no-break space before tab", "\xA0", TOrder::Before, "\t"},
        {"tab before line feed", "\t", TOrder::Before, "\n"},
        {"line feed before carriage return", "\n", TOrder::Before, "\r"},
        {"white space before punctuation", "\r", TOrder::Before, "!"},
        {"empty text first", "", TOrder::Before, "!"},
        {"punctuation before @", "!", TOrder::Before, "@"},
        {"@ before brackets", "@", TOrder::Before, "["},
        {"symbols before digits", "+", TOrder::Before, "0"},
        {"euro sign before digits", "\x80", TOrder::Before, "0"},
        {"@ before digits", "@", TOrder::Before, "0"},
        {"digits before letters", "9", TOrder::Before, "a"},
        {"@ before letters", "@", TOrder::Before, "A"},
        {"digits one by one", "12", TOrder::Before, "3"},
        {"digits one by one, longer", "10", TOrder::Before, "12"},
        {"digits one by one, shorter first", "1", TOrder::Before, "12"},
        {"oe ligature", "c\x9Cur", TOrder::Same, "coeur"},
        {"OE ligature", "\x8C", TOrder::Same, "oe"},
        {"ae ligature", "\xE6", TOrder::Same, "AE"},
        {"sharp s", "GRO\xDF", TOrder::Same, "gross"},
        {"entries: row number as text", "DUPONT@12\r\n", TOrder::Before, "dupont@3\r\n"},
        {"entries: accent loses to the row number", "C\xD4TE@1\r\n", TOrder::Before, "COTE@2\r\n"},
        {"entries: @ before a longer name", "DUPONT@7\r\n", TOrder::Before, "DUPONTE@1\r\n"},
        {"entries: @ before the hyphenated name", "DUPONT@9\r\n", TOrder::Before, "DUPONT-MARTIN@1\r\n"},
        {"entries: empty last name first", "@4\r\n", TOrder::Before, "AARON@1\r\n"},
        {"entries: space in the name", "LE BON@9\r\n", TOrder::Before, "LEBLANC@1\r\n"},
        {"entries: equal apart from case", "dupont@5\r\na\r\n", TOrder::Same, "DUPONT@5\r\nA\r\n"},
    };
    return pairs;
}

// Neither memcmp nor a comparison in general promises more than the sign of its result, so results
// are reduced to -1, 0 or 1 before they are compared: -7 gives 0 - 1 = -1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The first N bytes of the key of the pieces read as one text. A key shorter than N must be filled
// up with zeros by SortKeyPart; the 0xAA set beforehand would show through in a byte it left
// alone.
template <std::size_t N> std::array<std::uint8_t, N> Prefix(std::span<const std::string_view> pieces) {
    std::array<std::uint8_t, N> out;
    out.fill(0xAA); // every byte must be written
    SortKeyPart(pieces, 0, out);
    return out;
}

template <std::size_t N> std::array<std::uint8_t, N> Prefix(std::string_view text) {
    const std::string_view pieces[] = {text};
    return Prefix<N>(pieces);
}

// memcmp compares bytes as unsigned, so 0x80 and above sort after 0x7F. A key that ends early has
// zeros there and sorts before one that goes on.
template <std::size_t N> int ComparePrefixes(std::string_view a, std::string_view b) {
    const auto pa = Prefix<N>(a), pb = Prefix<N>(b);
    return Sign(std::memcmp(pa.data(), pb.data(), N));
}

// Where two prefixes differ they must order their texts as the whole comparison does.
template <std::size_t N> void ExpectPrefixAgrees(std::string_view a, std::string_view b) {
    // A tie proves nothing, since the texts may differ further on, so it is let through. For texts
    // that are the same, CollateTexts gives 0 and a prefix difference in either direction fails.
    const int byPrefix = ComparePrefixes<N>(a, b);
    if (byPrefix != 0) {
        EXPECT_EQ(byPrefix, Sign(CollateTexts(a, b))) << "prefix of " << N << " bytes";
    }
}

// The lengths cut the keys at different places, from a single byte to more than most short texts
// need. A difference found at one length must be right at that length, even if a longer prefix
// would also be right.
void ExpectPrefixesAgree(std::string_view a, std::string_view b) {
    ExpectPrefixAgrees<1>(a, b);
    ExpectPrefixAgrees<3>(a, b);
    ExpectPrefixAgrees<8>(a, b);
    ExpectPrefixAgrees<32>(a, b);
    ExpectPrefixAgrees<64>(a, b);
}

} // namespace

TEST(Collation, OrderedPairs) {
    for (const TOrderedPair &pair : OrderedPairs()) {
        SCOPED_TRACE(pair.name);
        const int expected = pair.order == TOrder::Before ? -1 : 0;
        EXPECT_EQ(Sign(CollateTexts(pair.first, pair.second)), expected);
        // Swapping the texts must turn the sign round. For TOrder::Same expected is 0 and so is
        // -expected, so the one line serves both cases.
        EXPECT_EQ(Sign(CollateTexts(pair.second, pair.first)), -expected);
    }
}

TEST(Collation, PrefixesAgreeOnOrderedPairs) {
    for (const TOrderedPair &pair : OrderedPairs()) {
        SCOPED_TRACE(pair.name);
        ExpectPrefixesAgree(pair.first, pair.second);
        if (pair.order == TOrder::Same) {
            // Equal texts need the same key byte for byte: "c\x9Cur" and "coeur" must fill the 64
            // bytes alike.
            EXPECT_EQ(Prefix<64>(pair.first), Prefix<64>(pair.second));
        }
    }
}

TEST(Collation, PrefixesOrderRowEntriesByTheirStart) {
    // What the row sort relies on: entries that differ early differ in a short prefix.
    EXPECT_EQ(ComparePrefixes<32>("DUPONT@12\r\n0350137A\r\n", "DUPONT@3\r\n0350137A\r\n"), -1);
    // A tie would pass ExpectPrefixAgrees, so these checks name the result they want: 32 bytes
    // must already tell the entries apart. Here "@" meets "A" at the first character.
    EXPECT_EQ(ComparePrefixes<32>("@4\r\n", "AARON@1\r\n"), -1);
    // The hyphen is passed over at first, so the letters and "@" tie and "2" against "1" gives 1.
    EXPECT_EQ(ComparePrefixes<32>("MARTIN-DUPONT@2\r\n", "MARTINDUPONT@1\r\n"), 1);
}

TEST(Collation, PrefixOfEverySingleByteAgrees) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // Built by count and character, not from a literal, so byte 0 makes a text of length
            // one rather than an empty one.
            const std::string ta(1, static_cast<char>(a)), tb(1, static_cast<char>(b));
            const int byPrefix = ComparePrefixes<8>(ta, tb);
            if (byPrefix != 0) {
                // ASSERT ends the test at the first bad pair; with 65536 pairs, one wrong weight
                // could otherwise flood the output.
                ASSERT_EQ(byPrefix, Sign(CollateTexts(ta, tb))) << "bytes " << a << " and " << b;
            }
        }
    }
}

TEST(Collation, PrefixDoesNotDependOnHowTheTextIsCut) {
    const std::string text = "Jean-Pierre l\xB7o \x9Cuvre gro\xDF @12\r\nN'DIAYE";
    const auto whole = Prefix<64>(text);
    // The bound takes in text.size(), so the first and the last piece are each empty once, and the
    // middle one is empty at every cut. The cuts also fall between "l" and "\xB7" and between "\r"
    // and "\n", where neighbouring characters could affect each other.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const std::string_view view = text;
        const std::string_view pieces[] = {view.substr(0, cut), "", view.substr(cut)};
        EXPECT_EQ(Prefix<64>(pieces), whole) << "cut at " << cut;
    }
}

TEST(Collation, KeyPartsFollowOnFromEachOther) {
    const std::string_view text[] = {"MARTIN-DUPONT@123\r\n", "0350137A\r\n\r\njean-pierre.martin-dupont\r\n",
                                     "Tuteur\r\nJean-Pierre\r\nMARTIN-DUPONT\r\n"};
    std::array<std::uint8_t, 256> whole;
    // The whole key has to end inside the buffer, or the slices would be checked against a cut
    // key. The furthest slice, at 200, reads up to byte 231 of the 256.
    ASSERT_TRUE(SortKeyPart(text, 0, whole)) << "the key fits in 256 bytes";
    for (const std::size_t offset : {1, 7, 32, 64, 100, 200}) {
        SCOPED_TRACE(offset);
        std::array<std::uint8_t, 32> part;
        const bool ended = SortKeyPart(text, offset, part);
        EXPECT_TRUE(
            std::equal(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(offset)));
        // Zero marks the end, so this relies on the key having no zero byte of its own. For offset
        // 7 the byte looked at is whole[38]: if it is zero the key stopped at or before it, and
        // the part must say so.
        EXPECT_EQ(ended, whole[offset + part.size() - 1] == 0);
    }
}

TEST(Collation, KeyPartsOfALongEntryAreThoseOfItsWholeKey) {
    // Longer than the beginnings a part may be taken from, with the letters
    // that weigh apart: accents, hyphens, apostrophes, line ends; it begins
    // with letters of no first weight, so that a short beginning has none.
    std::string entry = std::string(40, '-') + std::string(30, '\'');
    for (int k = 0; k < 8; ++k)
        entry += "H\xE9l\xE8ne-Marie O'NEIL \x9Cuvre\r\n" + std::to_string(k) + "@Fran\xE7ois\r\n";
    const std::string_view view = entry;
    // The first piece is the 40 hyphens alone, so the first character with a weight of its own,
    // "@", comes only in the second piece. With the eight repeats the text is 383 bytes long.
    const std::string_view text[] = {view.substr(0, 40), "@", view.substr(40)};
    std::array<std::uint8_t, 2048> whole;
    ASSERT_TRUE(SortKeyPart(text, 0, whole)) << "the key fits in 2048 bytes";
    for (const std::size_t offset : {0, 16, 32, 64, 96, 128, 256}) {
        SCOPED_TRACE(offset);
        std::array<std::uint8_t, 32> part;
        const bool ended = SortKeyPart(text, offset, part);
        EXPECT_TRUE(
            std::equal(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(offset)));
        EXPECT_EQ(ended, whole[offset + part.size() - 1] == 0);
    }
}

TEST(Collation, KeyPartTellsWhetherTheKeyHasEnded) {
    std::array<std::uint8_t, 8> part;
    const std::string_view shortText[] = {"ab"};
    std::array<std::uint8_t, 64> wide;
    EXPECT_TRUE(SortKeyPart(shortText, 0, wide));
    const std::string letters(100, 'x');
    const std::string_view longText[] = {letters};
    EXPECT_FALSE(SortKeyPart(longText, 0, part));

    // The key's length, found with parts of one byte: ended from there on.
    const std::string_view text[] = {"abcd", "efgh"};
    std::array<std::uint8_t, 1> one;
    std::size_t length = 0;
    // Finds the first offset at which a one-byte part reports the end. The limit of 1000 stops the
    // loop if that never happens, and the ASSERT_LT below then fails.
    while (!SortKeyPart(text, length, one) && length < 1000)
        ++length;
    // Without this, length - part.size() could wrap round to a huge unsigned offset.
    ASSERT_GE(length, part.size());
    ASSERT_LT(length, 1000u);
    // With a length of 20, offset 12 covers bytes 12 to 19, all of the key, and the end is not yet
    // seen; offset 13 covers 13 to 20 and takes in the first zero. A part that exactly holds the
    // rest of the key therefore does not count as ended.
    EXPECT_FALSE(SortKeyPart(text, length - part.size(), part)) << "the last byte still belongs to the key";
    EXPECT_TRUE(SortKeyPart(text, length - part.size() + 1, part));
    EXPECT_EQ(part.back(), 0);
    EXPECT_TRUE(SortKeyPart(text, length, part));
    // From the end on, a part is zeros throughout, not an error.
    EXPECT_EQ(part, (std::array<std::uint8_t, 8>{}));
}

TEST(Collation, MiddleDotAfterLIsPunctuation) {
    // "·" after "l" is the punctuation it is elsewhere, though the collator
    // gives it a rule of its own there; the prefix must weigh it the same,
    // including when "l" ends one piece and "·" begins the next.
    EXPECT_LT(CollateTexts("L BON", "L\xB7"
                                    "BON"),
              0);
    // Were "\xB7" passed over, B would meet A and the order would turn round; as punctuation it
    // comes before A and decides. The literal is split because B is a hex digit and would be read
    // as part of the escape.
    EXPECT_LT(CollateTexts("L\xB7"
                           "BON",
                           "LA"),
              0);
    // The others put a letter, another punctuation mark, the same mark or nothing after the "l",
    // so the mark is weighed against each kind.
    for (const char *other : {"la", "lz", "l!a", "l\xB7", "l", "L\xB7Z"}) {
        SCOPED_TRACE(other);
        ExpectPrefixesAgree("l\xB7z", other);
        ExpectPrefixesAgree("L\xB7o", other);
    }
    const std::string_view split[] = {"Al", "\xB7z"};
    EXPECT_EQ(Prefix<16>(split), Prefix<16>("Al\xB7z"));
}

TEST(Collation, PrefixesAgreeOnRandomTexts) {
    // Texts built from pieces that stress every rule, and from any byte at all.
    const std::vector<std::string> parts = {
        "a",    "A",  "e", "\xE9", "\xC9", "o",    "\xF4", "l",    "L",  "\xB7", "-",    "'",    "\x92", " ",
        "\xA0", "\t", "@", "0",    "1",    "2",    "9",    "\x9C", "oe", "\xDF", "ss",   "\r\n", "\n",   "z",
        "Z",    "!",  "[", "\x96", "\x01", "\x7F", "\xE6", "\xFE", "th", "\x99", "\xBC", "\xAD"};
    // The standard fixes what mt19937 gives for a seed, so each run tests the same texts and a
    // failure can be repeated.
    std::mt19937 random(7);
    const auto randomText = [&] {
        std::string text;
        // From 0 to 11 pieces, so empty texts come up too.
        const int n = static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) {
            // About one piece in eight is any byte at all, which reaches bytes missing from the
            // list.
            if (random() % 8 == 0)
                text += static_cast<char>(random() % 256);
            else
                text += parts[random() % parts.size()];
        }
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string a = randomText();
        // Often a near neighbour of a, so that the prefixes tie on their start.
        std::string b = random() % 2 ? randomText() : a + randomText();
        // Only the first byte of a part is written, so "\r\n" leaves a lone "\r" and "oe" a lone
        // "o". The test for empty keeps the modulo from dividing by zero.
        if (random() % 3 == 0 && !b.empty())
            b[random() % b.size()] = parts[random() % parts.size()][0];
        SCOPED_TRACE(testing::Message() << "texts \"" << a << "\" and \"" << b << "\"");
        ExpectPrefixesAgree(a, b);
        // The helpers use EXPECT, which does not stop the loop, so it is left here with the first
        // failing texts in the trace.
        if (testing::Test::HasFailure())
            return;
    }
}

// ---- The golden order list (tests/data/collation/golden-order.txt) ----------

namespace {

// The backend these tests run on, as the list names it.
std::string RunningBackend() {
#ifdef _WIN32
    // Wine's ntdll has an export of its own.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // The name returned must match the third field of the list's "~" lines exactly; a spelling
    // that differs would make the known differences count as ordinary pairs.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr ? "wine" : "windows";
#else
    return "icu";
#endif
}

// One "~" line of the list. order is on the scale of Sign and is 0 or 1: with -1 the backend would
// agree with Windows and there would be no difference to record.
struct TKnownDifference {
    std::string first, second; // in Windows' order
    std::string backend;
    int order = 0; // what that backend gives instead
    int line = 0;
};

// A group's place in the vector is its rank. Groups are created with one name in them, so none is
// empty.
struct TGoldenList {
    std::vector<std::vector<std::string>> groups; // in order; the names of a group are equal
    std::vector<TKnownDifference> differences;
};

// A name of the list as the Windows-1252 bytes it stands for; fails the test
// when it holds a character Windows-1252 lacks.
std::string GoldenName(const std::string &utf8, int line) {
    // Converted there and back, a character that Windows-1252 lacks does not return as it was,
    // which shows up as a difference between the two strings.
    const std::string bytes = Utf8ToCp1252(utf8);
    EXPECT_EQ(Cp1252ToUtf8(bytes), utf8) << "line " << line << ": a character Windows-1252 lacks";
    std::string name;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Four characters, a backslash, x and two hex digits, stand for one byte: \x09 becomes a
        // tab, which could not be written plainly since tabs separate fields. i moves by 3 here
        // and by 1 in the loop. An escape cut short by the end of the name is copied as it stands,
        // while stoi throws if it finds no hex digit.
        if (bytes.compare(i, 2, "\\x") == 0 && i + 4 <= bytes.size()) {
            name += static_cast<char>(std::stoi(bytes.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            name += bytes[i];
        }
    }
    return name;
}

TGoldenList ReadGoldenList() {
    // Binary mode changes no line ends, so a carriage return before the line feed would become
    // part of the name.
    std::ifstream in(VIMOREL_TEST_DATA "/collation/golden-order.txt", std::ios::binary);
    // ASSERT cannot be used in a function that returns a value. With no file the list comes back
    // empty, and GoldenOrderList stops on that.
    EXPECT_TRUE(in) << "golden-order.txt not found";
    TGoldenList list;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        // Skipped lines are still counted, so line numbers in messages match the file. A name that
        // starts with "#" has to be written with \x23.
        if (text.empty() || text[0] == '#')
            continue;
        if (text.starts_with("~ ")) {
            std::vector<std::string> fields;
            // Splits at tabs from behind the "~ ". Without a further tab the field runs to the end
            // of the text, and from then becomes size + 1, which ends the loop. The <= keeps an
            // empty last field, so "~ a\tb\ticu\t" still gives four.
            for (std::size_t from = 2, tab; from <= text.size(); from = tab + 1) {
                tab = std::min(text.find('\t', from), text.size());
                fields.push_back(text.substr(from, tab - from));
            }
            EXPECT_EQ(fields.size(), 4u) << "line " << line;
            if (fields.size() == 4)
                list.differences.push_back({GoldenName(fields[0], line), GoldenName(fields[1], line),
                                            fields[2], fields[3] == "=" ? 0 : 1, line});
        } else if (text.starts_with("= ") && !list.groups.empty()) {
            // Joins the group of the line above; back() needs a group to exist, hence the test for
            // empty in the condition.
            list.groups.back().push_back(GoldenName(text.substr(2), line));
        } else {
            list.groups.push_back({GoldenName(text, line)});
        }
    }
    return list;
}

} // namespace

TEST(Collation, GoldenOrderList) {
    const TGoldenList list = ReadGoldenList();
    ASSERT_FALSE(list.groups.empty());
    for (std::size_t g = 0; g < list.groups.size(); ++g) {
        // Each group is held against itself and all later ones, not just its neighbour, so an
        // order that fails to carry over from A, B and B, C to A, C is found. Starting at g is
        // enough, as the swapped comparison covers the other direction.
        for (std::size_t h = g; h < list.groups.size(); ++h) {
            for (const std::string &a : list.groups[g]) {
                for (const std::string &b : list.groups[h]) {
                    SCOPED_TRACE(testing::PrintToString(a) + " and " + testing::PrintToString(b));
                    const int expected = g == h ? 0 : -1;
                    EXPECT_EQ(Sign(CollateTexts(a, b)), expected);
                    EXPECT_EQ(Sign(CollateTexts(b, a)), -expected);
                    ExpectPrefixesAgree(a, b);
                }
            }
        }
    }
}

TEST(Collation, GoldenListKnownDifferences) {
    // Each backend keeps to its known difference, so that a change in one shows here.
    const std::string backend = RunningBackend();
    // The loop binds to a member of the temporary list, which keeps the whole list alive until the
    // loop ends. Reaching differences through a function that returns a reference would not do so.
    for (const TKnownDifference &d : ReadGoldenList().differences) {
        SCOPED_TRACE("line " + std::to_string(d.line) + ": " + testing::PrintToString(d.first) + " and " +
                     testing::PrintToString(d.second));
        // A line binds only the backend it names. One with "icu" and "=" expects 0 under ICU and
        // -1, Windows' order, on the others.
        const int expected = d.backend == backend ? d.order : -1;
        EXPECT_EQ(Sign(CollateTexts(d.first, d.second)), expected);
        EXPECT_EQ(Sign(CollateTexts(d.second, d.first)), -expected);
        ExpectPrefixesAgree(d.first, d.second);
    }
}

#ifndef _WIN32
// The sort keys' table is compiled in when the program is built; ICU working
// it out again from the rules must give every entry the same, or a changed
// tailoring (or ICU) would sort by stale ranks.
TEST(Collation, CompiledRankTableIsTheTailorings) {
    const TRankTable fromRules = RankTableFromTailoring();
    // Takes only the ranks in use, held to the array's length in case size is larger. As a vector
    // of int, a mismatch prints as numbers.
    const auto ranks = [](const TRanks &r) {
        return std::vector<int>(r.rank.begin(),
                                r.rank.begin() + std::min<std::size_t>(r.size, r.rank.size()));
    };
    for (std::size_t b = 0; b < 256; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        EXPECT_EQ(ranks(kRankTable.bytes[b]), ranks(fromRules.bytes[b]));
        EXPECT_EQ(kRankTable.bytes[b].startsPair, fromRules.bytes[b].startsPair);
        EXPECT_EQ(kRankTable.single[b], fromRules.single[b]);
    }
    // ASSERT, because the loop indexes both tables up to the one count.
    ASSERT_EQ(kRankTable.pairCount, fromRules.pairCount);
    for (std::size_t i = 0; i < fromRules.pairCount; ++i) {
        SCOPED_TRACE("pair " + std::to_string(i));
        EXPECT_EQ(kRankTable.pairs[i].first, fromRules.pairs[i].first);
        EXPECT_EQ(kRankTable.pairs[i].second, fromRules.pairs[i].second);
        EXPECT_EQ(ranks(kRankTable.pairs[i]), ranks(fromRules.pairs[i]));
    }
    // Covers what ranks() leaves out. It comes last so that a wrong byte or pair has already been
    // named by the checks above.
    EXPECT_TRUE(kRankTable == fromRules) << "the unused parts of the entries differ";
}

// So is the collator's image, which the comparisons of whole texts open.
TEST(Collation, CompiledCollatorImageIsTheTailorings) {
    const std::vector<std::uint8_t> fromRules = TailoringImageFromRules();
    // Comparing vectors checks the length as well, so an image that is merely a beginning of the
    // other fails too.
    EXPECT_EQ(std::vector<std::uint8_t>(kTailoringImage, kTailoringImage + kTailoringImageSize), fromRules);
}
#endif
