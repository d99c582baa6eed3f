#include "search/pairs/sound_key.h"

#include <gtest/gtest.h>

using namespace vimorel;

namespace {

// Texts are Windows-1252 bytes: "\xC9" is É, "\xE9" é, "\xE7" ç, "\xEB" ë, "\xE8" è.
struct TSpellings {
    const char *a, *b;
};

} // namespace

TEST(SoundKey, SpellingsOfOneSoundAgree) {
    const TSpellings cases[] = {
        {"Enio", "Eniau"},
        {"SOLF\xC9RINO", "SOLF\xC9RINAU"},
        {"Amour", "Amoure"},
        {"BOISSEAU", "BOISSO"},                // eau / o, a doubled letter
        {"Rapha\xEBl", "Rafael"},              // ph / f, accents
        {"Karine", "Carine"},                  // k / c before a
        {"QU\xC9M\xC9NEUR", "K\xC9M\xC9NEUR"}, // qu / k
        {"Fran\xE7ois", "Fransois"},           // ç / s
        {"Lucy", "Lucie"},                     // c before y and i, y / i, a final e
        {"ROSIER", "ROZIER"},                  // s between vowels / z
        {"Philippe", "Filipe"},
        {"MARCEAU", "MARCEAUX"}, // a final x
        {"DUPON", "DUPONT"},     // a final t
        {"Armand", "Arman"},     // a final d
        {"Andr\xE9", "Andr\xE9"
                     "e"}, // a final e after the same vowel
    };
    for (const TSpellings &c : cases)
        EXPECT_EQ(SoundKey(c.a), SoundKey(c.b)) << c.a << " / " << c.b;
}

TEST(SoundKey, DifferentSoundsStayApart) {
    const TSpellings cases[] = {
        {"Louis", "Louise"}, // the s before a silent e is heard, as z
        {"Rose", "Rosse"},   // s between vowels, ss
        {"Yves", "Yvette"},  // one final letter goes, not two
        {"Paul", "Paula"},   // a final a is heard
        {"L\xE9"
         "a",
         "L\xE9o"},
        {"Marc", "Marco"},
        {"C\xE9"
         "cile",
         "C\xE9"
         "cilia"},
        {"Alain", "Aline"},
        {"Denis", "Denise"},
    };
    for (const TSpellings &c : cases)
        EXPECT_NE(SoundKey(c.a), SoundKey(c.b)) << c.a << " / " << c.b;
}

// A final E that makes another first name stays; on a last name it goes.
TEST(SoundKey, AFirstNameKeepsItsFinalE) {
    const TSpellings cases[] = {
        {"Michel", "Mich\xE8le"}, {"Jean", "Jeanne"}, {"Daniel", "Danielle"}, {"Christian", "Christiane"}};
    for (const TSpellings &c : cases) {
        EXPECT_NE(SoundKey(c.a, true), SoundKey(c.b, true)) << c.a << " / " << c.b;
        EXPECT_EQ(SoundKey(c.a), SoundKey(c.b)) << c.a << " / " << c.b;
    }
    EXPECT_EQ(SoundKey("Enio", true), SoundKey("Eniau", true));
    EXPECT_EQ(SoundKey("Armand", true), SoundKey("Arman", true));
}

TEST(SoundKey, Keys) {
    const TSpellings cases[] = {
        {"Enio", "ENIO"},           {"Eniau", "ENIO"},           {"Lucie", "LUSI"}, {"Louise", "LOUIZ"},
        {"Fran\xE7ois", "FRANSOI"}, {"Jean-Pierre", "JEANPIER"}, {"Ed", "ED"},      {"", ""},
    };
    for (const TSpellings &c : cases)
        EXPECT_EQ(SoundKey(c.a), c.b) << c.a;
}
