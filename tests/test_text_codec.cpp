// The text conversions, on every backend the same bytes: a character that
// Windows-1252 lacks is one "?", malformed input is "?" too (one for each
// maximal ill-formed piece of UTF-8, one for each stray unit or byte).
#include "support/text_codec.h"
#include "support/trimmed.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace vimorel;

namespace {

// The text is held as raw code units, so a case can carry lone surrogates that no well-formed
// string has. Both strings are compared with their length, which lets the NUL case count; that
// case is built by count, since a string made from a plain literal would end at the NUL.
struct TUtf16Case {
    const char *name;
    std::u16string text;
    std::string cp1252;
};

struct TBytesCase {
    const char *name;
    std::string bytes;
    // The expected bytes. They are Windows-1252 in the conversion tests, but
    // SpaceSeparatorsAsSpaces puts text in the input's own encoding here, UTF-8 or UTF-16 LE.
    std::string cp1252;
};

// UTF-16 LE bytes of the units, then `tail` as it is.
std::string Utf16LeBytes(std::u16string_view units, std::string_view tail = {}) {
    std::string bytes;
    for (const char16_t u : units) {
        // Low byte first by arithmetic, whatever the byte order of the machine: U+20AC gives AC
        // 20.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes.append(tail);
}

} // namespace

TEST(TextCodec, Utf16ToCp1252) {
    const TUtf16Case cases[] = {
        {"letters, euro, typographic apostrophe", u"\u00C9t\u00E9 \u20AC l\u2019\u0152uvre",
         "\xC9t\xE9 \x80 l\x92\x8Cuvre"},
        {"no best fit: E with caron", u"\u011A", "?"},
        {"no best fit: T with comma", u"\u021A", "?"},
        {"no best fit: fullwidth A", u"\uFF21", "?"},
        {"combining accent stays apart", u"e\u0301", "e?"},
        {"invisible characters too", u"a\u200Bb\uFEFFc", "a?b?c"},
        {"the undefined bytes' controls", u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},
        {"NUL is kept", std::u16string(1, u'\0'), std::string(1, '\0')},
        {"replacement character", u"\uFFFD\uFFFF", "??"},
        {"a pair is one character", u"\U0001F600", "?"},
        {"lone high surrogate", u"\xD800x", "?x"},
        {"lone low surrogate", u"a\xDC00z", "a?z"},
        {"pair the wrong way round", u"\xDC00\xD800", "??"},
        {"high surrogate before a pair", u"\xD800\xD83D\xDE00", "??"},
        {"high surrogate at the end", u"a\xD800", "a?"},
    };
    for (const TUtf16Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf16ToCp1252(c.text), c.cp1252);
        // The same units as bytes must give the same text, so each case checks both entry points
        // against one expectation.
        const TByteBuffer whole = Utf16LeBytesToCp1252(Utf16LeBytes(c.text));
        EXPECT_EQ(whole.View(), c.cp1252);
    }
}

TEST(TextCodec, Utf16LeBytesWithAStrayLastByte) {
    // "ab" with the tail "c" is the five bytes 61 00 62 00 63: two whole units, then 63 alone,
    // which becomes the third character "?".
    const TBytesCase cases[] = {
        {"one byte alone", "A", "?"},
        {"after a character", Utf16LeBytes(u"ab", "c"), "ab?"},
        {"after a pair", Utf16LeBytes(u"\U0001F600", "c"), "??"},
        // A high surrogate cut short by the end, its stray byte with it: one malformed character.
        {"after a lone high surrogate", Utf16LeBytes(u"a\xD800", "c"), "a?"},
    };
    for (const TBytesCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf16LeBytesToCp1252(c.bytes).View(), c.cp1252);
    }
}

TEST(TextCodec, LongTexts) {
    // Long enough to go through a backend in several pieces, with pairs and
    // multi-byte sequences across every boundary a piece might have.
    std::u16string utf16;
    std::string utf8, expected;
    for (int i = 0; i < 100000; ++i) {
        // Two rounds add three units, a pair and a single, so cuts at multiples of a power of two
        // fall at each place in the pattern in turn, the middle of a pair included.
        utf16 += i % 2 == 0 ? u"\U0001F600" : u"\u00E9";
        // The z makes two rounds 4 + 3 = 7 bytes. As 7 is odd, cuts at multiples of a power of two
        // come to fall at every offset within the sequences.
        utf8 += i % 2 == 0 ? "\xF0\x9F\x98\x80" : "\xC3\xA9z";
        expected += i % 2 == 0 ? "?" : "\xE9";
    }
    EXPECT_EQ(Utf16LeBytesToCp1252(Utf16LeBytes(utf16)).View(), expected);
    EXPECT_EQ(Utf16ToCp1252(utf16), expected);
    // The UTF-8 text has a z after each é that the UTF-16 text lacks, so it needs its own
    // expectation.
    std::string expectedFromUtf8;
    for (int i = 0; i < 100000; ++i)
        expectedFromUtf8 += i % 2 == 0 ? "?" : "\xE9z";
    EXPECT_EQ(Utf8BytesToCp1252(utf8).View(), expectedFromUtf8);
    EXPECT_TRUE(IsUtf8WithMultibyte(utf8));
}

TEST(TextCodec, Utf8ToCp1252) {
    const TBytesCase cases[] = {
        {"letters, euro, typographic apostrophe", "\xC3\x89t\xC3\xA9 \xE2\x82\xAC l\xE2\x80\x99\xC5\x92uvre",
         "\xC9t\xE9 \x80 l\x92\x8Cuvre"},
        {"four bytes: one character", "\xF0\x9F\x98\x80", "?"},
        {"byte-order mark inside the text", "a\xEF\xBB\xBFz", "a?z"},
        {"noncharacter", "\xEF\xBF\xBF", "?"},
        {"C1 control", "\xC2\x81", "\x81"},
        {"lead byte at the end", "a\xC3", "a?"},
        {"lead byte before ASCII", "\xC3x", "?x"},
        {"lone continuation byte", "a\x80z", "a?z"},
        {"two continuation bytes", "\x80\x80", "??"},
        {"sequence cut short at the end", "\xE2\x82", "?"},
        {"sequence cut short before ASCII", "\xE2\x82x", "?x"},
        {"four-byte sequence cut short", "\xF0\x9F\x98", "?"},
        {"overlong, two bytes", "\xC0\xAF", "??"},
        {"overlong, three bytes", "\xE0\x80\xAF", "???"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"never a lead byte", "\xF5\x80", "??"},
        {"FE and FF", "\xFE\xFF", "??"},
        {"five-byte form", "\xF8\x88\x80\x80\x80", "?????"},
    };
    for (const TBytesCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToCp1252(c.bytes), c.cp1252);
        EXPECT_EQ(Utf8BytesToCp1252(c.bytes).View(), c.cp1252);
    }
}

TEST(TextCodec, IsUtf8WithMultibyte) {
    struct TCase {
        const char *name;
        std::string bytes;
        bool utf8;
    };
    // True needs both: the whole text well formed, and at least one multi-byte sequence. ASCII
    // alone is false, as it reads the same in either encoding. In the case with the stray byte far
    // on, C3 A9 is valid but E9 at offset 102 is not, so an answer given at the first good
    // sequence would be wrong.
    const TCase cases[] = {
        {"empty", "", false},
        {"ASCII only", "Nom;Prenom\r\n", false},
        {"two-byte letter", "Pr\xC3\xA9nom", true},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"noncharacter", "\xEF\xBF\xBF", true},
        {"Windows-1252 letter", "Pr\xE9nom", false},
        {"valid, then one stray byte far on", "\xC3\xA9" + std::string(100, 'a') + "\xE9", false},
        {"cut short at the end", "a\xC3", false},
        {"overlong", "\xC0\xAF", false},
        {"encoded surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUtf8WithMultibyte(c.bytes), c.utf8);
    }
}

// Only a whole, well-formed sequence of a space separator becomes a space:
// the malformed bytes around one, and the characters beside the set, stay.
TEST(TextCodec, SpaceSeparatorsAsSpaces) {
    const TBytesCase utf8[] = {
        {"narrow no-break space", "a\xE2\x80\xAF-", "a -"},
        {"two in a row", "\xE2\x80\xAF\xE2\x80\x89", "  "},
        {"ideographic and ogham spaces", "\xE3\x80\x80\xE1\x9A\x80", "  "},
        {"cut short at the end", "a\xE2\x80", "a\xE2\x80"},
        {"after a stray lead byte", "\xF0\xE2\x80\x89", "\xF0 "},
        {"before a stray continuation byte", "\xE2\x80\xAF\x80", " \x80"},
        {"zero-width space, not a separator", "\xE2\x80\x8B", "\xE2\x80\x8B"},
        {"no-break space, in Windows-1252", "\xC2\xA0", "\xC2\xA0"},
        {"a letter of the same lead byte", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    };
    for (const TBytesCase &c : utf8) {
        SCOPED_TRACE(c.name);
        // A copy, because the conversion rewrites the bytes in place and the cases are const.
        std::string bytes = c.bytes;
        // A three-byte separator shrinks to one byte, so the returned length must be applied or
        // old bytes would remain at the end: 61 E2 80 AF 2D goes from five bytes to three.
        bytes.resize(Utf8SpaceSeparatorsAsSpaces(bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, c.cp1252);
    }
    const TBytesCase utf16[] = {
        {"narrow no-break and ideographic spaces", Utf16LeBytes(u"a\u202F\u3000"), Utf16LeBytes(u"a  ")},
        {"no-break space and a pair", Utf16LeBytes(u"\u00A0\U0001F600"), Utf16LeBytes(u"\u00A0\U0001F600")},
        {"an odd last byte", Utf16LeBytes(u"\u2009", "\x20"), Utf16LeBytes(u" ", "\x20")},
    };
    for (const TBytesCase &c : utf16) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.bytes;
        // Here a separator and a space both take two bytes, so the length stays as it was. For 09
        // 20 20 the first two bytes become 20 00, and the odd last 20 is left alone.
        Utf16LeSpaceSeparatorsAsSpaces(bytes.data(), bytes.size());
        EXPECT_EQ(bytes, c.cp1252);
    }
}

TEST(TextCodec, Cp1252ToUnicodeAndBack) {
    const auto &table = Cp1252ToUnicodeTable();
    EXPECT_EQ(table[0x80], u'\u20AC');
    EXPECT_EQ(table[0x9F], u'\u0178');
    // These five bytes map to the control characters of the same number, which gives every byte a
    // character of its own; the round trip below depends on that.
    for (const unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(table[b], static_cast<char16_t>(b)) << "the undefined byte " << int{b};
    // Every byte comes back as itself, through UTF-16 and through UTF-8.
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    // Fixed bytes as well, since a round trip would also pass if both directions shared the same
    // wrong mapping. 80 is U+20AC, so E2 82 AC; 81 is U+0081, so C2 81.
    EXPECT_EQ(Cp1252ToUtf8("\x80\x92\xE9\x81"), "\xE2\x82\xAC\xE2\x80\x99\xC3\xA9\xC2\x81");
}

TEST(Trimmed, OnlyTheNamedBlanksAtTheEnds) {
    // Trimming stops at the first character outside the given set, on either side. In "\n a\r" the
    // line feed is not in the set, so the space behind it stays too; A0 goes only with the set
    // that includes it.
    struct TCase {
        std::string_view text, blanks, trimmed;
    };
    for (const TCase &c : {
             TCase{"", kSpaceAndTab, ""},
             TCase{" \t \t", kSpaceAndTab, ""},
             TCase{"\t a b \t", kSpaceAndTab, "a b"},
             TCase{"a", kSpaceAndTab, "a"},
             TCase{"\xA0x\xA0", kSpaceAndTab, "\xA0x\xA0"},
             TCase{" \xA0x \xA0\t", kSpaceTabAndNoBreakSpace, "x"},
             TCase{"\n a\r", kSpaceAndTab, "\n a\r"},
         })
        EXPECT_EQ(Trimmed(c.text, c.blanks), c.trimmed) << c.text;
}
