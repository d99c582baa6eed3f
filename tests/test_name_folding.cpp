// The folding of names for the wider search: each class of folding alone,
// the transliterations and the leading particles. Texts are Windows-1252.
#include "search/pairs/name_folding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

using namespace vimorel;

// Most inputs also hold characters of other classes, so a class that changes more than its own
// shows.
TEST(NameFolding, FoldsEachClassAlone) {
    // Case folding reaches accented letters and ligatures too (ä to Ä, œ to Œ), but leaves the
    // hyphen, apostrophe, no-break space and dot.
    EXPECT_EQ(FoldName("K\xE4lin-\x9C"
                       "uf d'\xA0x.",
                       kFoldCase),
              "K\xC4LIN-\x8CUF D'\xA0X.");
    EXPECT_EQ(FoldName("K\xE4lin", kFoldAccents), "Kalin");
    EXPECT_EQ(FoldName("\x8C"
                       "dipe \xE6",
                       kFoldLigatures),
              "OEdipe ae");
    EXPECT_EQ(FoldName("d'Arc l\x92"
                       "a",
                       kFoldApostrophes),
              "dArc la");
    EXPECT_EQ(FoldName("Jean-Pierre", kFoldHyphens), "JeanPierre");
    // This class is wider than the plain space: the no-break space, dot and underscore go with it.
    EXPECT_EQ(FoldName("A B\xA0"
                       "C.D_E",
                       kFoldSpaces),
              "ABCDE");
    EXPECT_EQ(FoldedKey("Jean-Pierre"), FoldedKey("JEANPIERRE"));
    // A hyphen left in place cuts the key: JEAN remains, then loses its last letter. Folded away
    // first, it cuts nothing.
    EXPECT_EQ(FoldedKey("Jean-Pierre", kFoldAll & ~(kFoldHyphens | kFoldSpaces)), "JEA");
}

// Ä Ö Ü are AE OE UE under the transliterations and A O U under the accents;
// ß is SS under either of its classes.
TEST(NameFolding, Transliterations) {
    EXPECT_EQ(FoldName("\xD6ZT\xDCRK H\xE4nni Stra\xDF"
                       "e",
                       kFoldTransliterations),
              "OEZTUERK Haenni Strasse");
    // With both classes set the transliteration wins: Ö gives OE, not O.
    EXPECT_EQ(FoldName("\xD6ZT\xDCRK H\xE4nni", kFoldTransliterations | kFoldAccents | kFoldCase),
              "OEZTUERK HAENNI");
    // kFoldAll does not include the transliterations, so the key comparisons below add them
    // explicitly.
    EXPECT_EQ(FoldName("\xD6ZT\xDCRK H\xE4nni", kFoldAll), "OZTURKHANNI");
    EXPECT_EQ(FoldName("Stra\xDF"
                       "e",
                       kFoldLigatures),
              "Strasse");
    EXPECT_EQ(FoldName("\x8C"
                       "dipe \xE6",
                       kFoldTransliterations),
              "\x8C"
              "dipe \xE6")
        << "ligatures stay";
    EXPECT_EQ(FoldedKey("OEZTUERK"), FoldedKey("\xD6ZT\xDCRK", kFoldAll | kFoldTransliterations));
    EXPECT_EQ(FoldedKey("Str\xE4\xDF"
                        "er",
                        kFoldAll | kFoldTransliterations),
              FoldedKey("STRAESSER"));
}

TEST(NameFolding, LeadingParticles) {
    struct TCase {
        const char *name;
        std::size_t length;
    };
    // The length counts the separator after the particle: "DE LA " is 6, "D'" is 2. A particle
    // written attached counts when enough follows (GALL, TOUR), not in DUBAC or LEA, and a
    // particle alone is a name, giving 0.
    const TCase cases[] = {
        {"DE LA TOUR", 6}, {"de la Tour", 6}, {"D'ARTAGNAN", 2}, {"LEGALL", 2}, {"DELATOUR", 4},
        {"VAN DAMME", 4},  {"DUBAC", 0},      {"DU", 0},         {"LEA", 0},    {"MARTIN", 0},
        {"DE", 0},         {"DELLA ROSA", 6}, {"LE-GOFF", 3},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(LeadingParticleLength(c.name), c.length) << c.name;
}
