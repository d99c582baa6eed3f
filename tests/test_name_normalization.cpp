/*
 * Checks the key under which two names count as the same, built in four steps: replace some
 * characters, cut at a hyphen or a late space, remove spaces, then drop the last letter and
 * collapse repeats. The last three steps are tested on their own through the library's functions,
 * while the replacement is rewritten here as a reference. Fixed tables pin typical names and edge
 * cases, and random names then compare the one-pass key with the steps chained in order.
 */
#include "search/report/name_normalization.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace vimorel;

// Texts are Windows-1252: \xE9 is é, \xE8 è, \xEA ê, \xC9 É. A hex escape is
// split from a following hex digit by closing the literal ("\xE9" "e").

namespace {

// Each field after the input is what one step gives and what the next is fed, so a failure points
// to the step that went wrong.
struct TStepsCase {
    const char *input;
    // Only fed to the cut, not checked by itself; a wrong replacement shows in the full key of the
    // input.
    const char *afterReplacement;
    const char *afterCut;
    const char *afterRemoval;
    const char *result;
};

// Each stage of the four steps for a few typical names.
const TStepsCase kWorkedNames[] = {
    {"Le Goff", "Le Goff", "Le Goff", "LeGoff", "LeGof"},
    {"De La Tour", "De La Tour", "De La", "DeLa", "DeL"},
    {"BONNET", "BONNET", "BONNET", "BONNET", "BONE"},
    {"BONET", "BONET", "BONET", "BONET", "BONE"},
    {"Jean-Pierre", "Jean-Pierre", "Jean", "Jean", "Jea"},
    {"Marie Claire", "Marie Claire", "Marie", "Marie", "Mari"},
    {"H\xE9l\xE8ne", "Helene", "Helene", "Helene", "Helen"},
    {"\xC9mile", "\xC9mile", "\xC9mile", "\xC9mile", "\xC9mil"},
    {"N'Diaye", "N'Diaye", "N'Diaye", "N'Diaye", "N'Diay"},
    {"A", "A", "A", "A", "A"},
};

// The replacement step, written out from its table, in its order.
std::string ReplaceCharacters(std::string_view text) {
    const std::pair<unsigned char, char> replaced[] = {
        {232, 'e'}, {233, 'e'}, {224, 'a'}, {231, 'c'}, {226, 'a'}, {235, 'e'},
        {249, 'u'}, {244, 'o'}, {238, 'i'}, {239, 'i'}, {'_', ' '}, {'"', ' '},
    };
    std::string out(text);
    // The order of the table does not matter, since no replacement character is itself replaced by
    // another entry.
    for (const auto &[from, to] : replaced)
        for (char &c : out)
            if (static_cast<unsigned char>(c) == from)
                c = to;
    return out;
}

} // namespace

TEST(NameNormalization, WorkedNamesThroughEachStep) {
    for (const TStepsCase &c : kWorkedNames) {
        SCOPED_TRACE(c.input);
        // "De La Tour" has spaces at indexes 2 and 5: the first is too early to cut, the second
        // cuts, leaving "De La".
        EXPECT_EQ(CutAtHyphenAndSpace(c.afterReplacement), c.afterCut);
        EXPECT_EQ(RemoveSpaces(c.afterCut), c.afterRemoval);
        EXPECT_EQ(CollapseRepeats(c.afterRemoval), c.result);
        EXPECT_EQ(NormalizeName(c.input), c.result);
    }
}

TEST(NameNormalization, NamesThatMeetOrStayApart) {
    struct TCase {
        const char *name;
        const char *a;
        const char *b;
        bool same;
    };
    const TCase cases[] = {
        {"final letter ignored", "Dupont", "Dupond", true},
        {"case kept", "Dupont", "DUPONT", false},
        {"grave accent dropped", "Lef\xE8vre", "Lefevre", true},
        {"circumflex e kept", "Lef\xEAvre", "Lefevre", false},
        {"space at position 3", "LE BON", "LEBON", true},
        {"hyphen or space after the first word", "Marie-Claire", "Marie Claire", true},
        {"doubled letter", "BONNET", "BONET", true},
        {"capital accent kept", "\xC9mile", "Emile", false},
        {"underscore as space", "Marie_Claire", "Marie", true},
        {"quote as space", "LE\"BON", "LEBON", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.same)
            EXPECT_EQ(NormalizeName(c.a), NormalizeName(c.b));
        else
            EXPECT_NE(NormalizeName(c.a), NormalizeName(c.b));
    }
    // Exact keys as well, because two names would also agree if the key lost too much of both.
    EXPECT_EQ(NormalizeName("Dupont"), "Dupon");
    EXPECT_EQ(NormalizeName("DUPONT"), "DUPON");
    EXPECT_EQ(NormalizeName("LE BON"), "LEBO");
}

// Every byte between two letters: only the listed ones change.
TEST(NameNormalization, ReplacesOnlyTheListedCharacters) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if (c == 'Q' || c == 'W')
            continue; // would merge with the letters around it
        SCOPED_TRACE(b);
        // The closing Z is there to be dropped as the last letter, which leaves the tested byte
        // between Q and W. Adding a char, not a C string, keeps byte 0 in the name.
        const std::string name = std::string("Q") + c + "WZ";
        std::string expected;
        // A hyphen cuts at any index, so only Q is left; a space at index 1 is too early to cut
        // and is just removed.
        if (c == '-')
            expected = "Q";
        else if (c == ' ' || c == '_' || c == '"')
            expected = "QW";
        else
            expected = {'Q', ReplaceCharacters(std::string(1, c))[0], 'W'};
        EXPECT_EQ(NormalizeName(name), expected);
    }
    // Spelled out without ReplaceCharacters, so that a wrong entry in its table cannot hide a
    // wrong change to these.
    for (const char *kept : {"\xC9", "\xC8", "\xC7", "\xEA", "\xFB", "\xFC", "\xFF", "\x9C", "\xC0"})
        EXPECT_EQ(NormalizeName(std::string("Q") + kept + "WZ"), std::string("Q") + kept + "W");
}

TEST(NameNormalization, CutAtHyphenAndSpace) {
    // The first hyphen cuts wherever it stands, a space only from index 3 on: "ABC DEF" gives
    // "ABC", but "AB CD EF" keeps its first space. In four spaces the last one cuts, leaving
    // three. A tab is no space.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", ""},           {"-Jean", ""},         {"AB-CD EF", "AB"},     {"ABCD-EF GH", "ABCD"},
        {"ABC DEF", "ABC"}, {"AB CD EF", "AB CD"}, {" A B C", " A B"},     {"A   B", "A  "},
        {"   ", "   "},     {"    ", "   "},       {"Jean--Paul", "Jean"}, {"A\tB C D", "A\tB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CutAtHyphenAndSpace(c.text), c.expected);
    }
}

TEST(NameNormalization, RemoveSpaces) {
    EXPECT_EQ(RemoveSpaces(" A B "), "AB");
    EXPECT_EQ(RemoveSpaces("   "), "");
    EXPECT_EQ(RemoveSpaces(""), "");
    EXPECT_EQ(RemoveSpaces("A\tB\xA0"
                           "C"),
              "A\tB\xA0"
              "C"); // only the plain space goes
}

TEST(NameNormalization, CollapseRepeats) {
    // The last character goes first, then each run becomes one: "ABB" gives "AB", "AAB" gives "A".
    // A single character is kept, so a one-letter name still has a key. Case counts: "aA" is no
    // repeat.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", ""},     {"A", "A"},      {"AA", "A"},       {"AB", "A"}, {"AAB", "A"},   {"ABB", "AB"},
        {"AAA", "A"}, {"ABAB", "ABA"}, {"AABBCC", "ABC"}, {"aA", "a"}, {"aAAa", "aA"}, {"  ", " "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CollapseRepeats(c.text), c.expected);
    }
}

TEST(NameNormalization, NothingLeftGivesTheEmptyKey) {
    // Either the hyphen cuts before any letter, or only spaces remain, some of them made from
    // underscores and quotes.
    for (const char *name : {"", " ", "   ", "-", "-Jean", " -Jean", "_", "\"\"", "  - A"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(NormalizeName(name), "");
    }
}

// The one-pass key against the four steps run one after the other.
TEST(NameNormalization, SameAsTheStepsInTurn) {
    // Few characters, so that repeats and cuts are frequent: both cases of a, the separators, and
    // accented letters both replaced (é, è, ï) and kept (ê, É).
    const std::string alphabet = std::string("aAbe ") + "-_\"\xE9\xE8\xEA\xC9\xEF";
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> length(0, 12), pick(0, alphabet.size() - 1);
    // Starts filled and is reused for each name, so a NormalizeNameInto that appended or left old
    // text behind would fail.
    std::string buffer = "previous content";
    for (int i = 0; i < 20000; ++i) {
        std::string name(length(random), ' ');
        for (char &c : name)
            c = alphabet[pick(random)];
        // The order matters: an underscore must be a space before the cut, the cut counts
        // positions with spaces still in, and removing a space can bring equal letters together,
        // as in "AL LAN", whose key is "ALA".
        const std::string expected =
            CollapseRepeats(RemoveSpaces(CutAtHyphenAndSpace(ReplaceCharacters(name))));
        ASSERT_EQ(NormalizeName(name), expected) << "name \"" << name << "\"";
        NormalizeNameInto(name, buffer);
        ASSERT_EQ(buffer, expected) << "name \"" << name << "\"";
    }
}
