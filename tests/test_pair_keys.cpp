// The wider search's name keys: the folds they are made of, the leading
// particles, each way's text, and the keys ReadRows keeps, the hashes of the
// texts that the judging compares. Texts are Windows-1252: \xC4 is Ä, \x8C Œ,
// \x92 ’, \xA0 a no-break space, \xC7 Ç, \xDF ß.
#include "search/pairs/name_folding.h"
#include "search/pairs/pair_keys.h"
#include "search/pairs/sound_key.h"
#include "search/report/name_normalization.h"

#include "export_layout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace vimorel;
using namespace vimorel::pairs;

TEST(NameFolding, FoldsEachClassAlone) {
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
    EXPECT_EQ(FoldName("A B\xA0"
                       "C.D_E",
                       kFoldSpaces),
              "ABCDE");
    EXPECT_EQ(FoldedKey("Jean-Pierre"), FoldedKey("JEANPIERRE"));
    EXPECT_EQ(FoldedKey("Jean-Pierre", kFoldAll & ~(kFoldHyphens | kFoldSpaces)), "JEA");
}

// Ä Ö Ü are AE OE UE under the transliterations and A O U under the accents;
// ß is SS under either of its classes.
TEST(NameFolding, Transliterations) {
    EXPECT_EQ(FoldName("\xD6ZT\xDCRK H\xE4nni Stra\xDF"
                       "e",
                       kFoldTransliterations),
              "OEZTUERK Haenni Strasse");
    EXPECT_EQ(FoldName("\xD6ZT\xDCRK H\xE4nni", kFoldTransliterations | kFoldAccents | kFoldCase),
              "OEZTUERK HAENNI");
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
    const TCase cases[] = {
        {"DE LA TOUR", 6}, {"de la Tour", 6}, {"D'ARTAGNAN", 2}, {"LEGALL", 2}, {"DELATOUR", 4},
        {"VAN DAMME", 4},  {"DUBAC", 0},      {"DU", 0},         {"LEA", 0},    {"MARTIN", 0},
        {"DE", 0},         {"DELLA ROSA", 6}, {"LE-GOFF", 3},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(LeadingParticleLength(c.name), c.length) << c.name;
}

namespace {

// Names that take each way's shortcuts and each that does not: capitals
// that the whole fold leaves as they are, hyphens and spaces, particles,
// Ä Ö Ü ß, a cedilla, an empty name.
const std::pair<std::string_view, std::string_view> kNames[] = {
    {"DE LA TOUR", "Jean-Pierre"},
    {"de la Tour", "Jean Pierre"},
    {"H\xC4NNI", "J\xFCrgen"},
    {"LEGALL", "Fran\xE7ois"},
    {"", ""},
    {"GAR\xC7ON", "\xC9lo\xEFse"},
    {"STRA\xDF"
     "ER",
     "Ana"},
    {"L\x92HERMITE", "Jo_Ann"},
    {"MARTIN", "JEAN"},
    {"LEGALL", "Fran\xE7ois"},
};

// Every key that kNameTexts gives, in its order.
std::vector<TNameKey> AllKeys() {
    std::vector<TNameKey> keys;
    for (const TNameTextKind &kind : kNameTexts)
        for (const TName name : {TName::Last, TName::First})
            if (IsNameKey({name, kind.text}))
                keys.push_back({name, kind.text});
    return keys;
}

// The text of a way as the key's comment in kNameTexts says, through the
// folds alone: what each way's shortcut must give.
std::string FoldedText(std::string_view name, TNameKey key) {
    switch (key.text) {
    case TNameText::Coarse:
        return NormalizeName(name);
    case TNameText::Whole:
        return FoldName(name, kFoldAll);
    case TNameText::Folded:
        return FoldedKey(name, kFoldAll);
    case TNameText::Cut:
        return FoldedKey(name, kCutFold);
    case TNameText::NoParticle:
        return FoldedKey(name.substr(LeadingParticleLength(name)), kFoldAll);
    case TNameText::Translit:
        return FoldedKey(name, kFoldAll | kFoldTransliterations);
    case TNameText::Sound:
        return SoundKey(name, key.name == TName::First);
    }
    ADD_FAILURE() << "a way without its fold here";
    return {};
}

} // namespace

// The judging makes a row's key texts one at a time, as it asks for them,
// and keeps them for the next row of the same name: in any order, after any
// other name, each is its way's fold.
TEST(PairKeys, EachTextIsItsWaysFoldInAnyOrder) {
    const std::vector<TNameKey> keys = AllKeys();
    TLazyKeyTexts texts;
    for (const bool backwards : {false, true}) {
        for (const auto &[last, first] : kNames) {
            SCOPED_TRACE(std::string(last) + " " + std::string(first) + (backwards ? ", backwards" : ""));
            texts.SetNames(last, first);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const TNameKey key = keys[backwards ? keys.size() - 1 - i : i];
                EXPECT_EQ(texts.Text(key), FoldedText(key.name == TName::First ? first : last, key))
                    << static_cast<int>(key.name) << " " << static_cast<int>(key.text);
            }
            EXPECT_EQ(texts.LastParticleLength(), LeadingParticleLength(last));
        }
    }
}

// A key is kept as its text's hash, the text compared again when a pair is
// judged: the hashes ReadRows makes (a text that is another's taking that
// one's) must be those of the texts, or a pair they join is never confirmed.
TEST(PairKeys, ReadRowsKeepsTheHashesOfTheTexts) {
    TCellTable table;
    table.SetColCount(column::kLastName + 1);
    table.SetRowCount(static_cast<int>(std::size(kNames)) + 1);
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        table.SetCells(column::kLastName, static_cast<int>(i) + 1, kNames[i].first);
        table.SetCells(column::kFirstName, static_cast<int>(i) + 1, kNames[i].second);
    }
    const TRowKeys keys = ReadRows(table).keys;
    TLazyKeyTexts texts;
    for (int r = 1; r < table.RowCount(); ++r) {
        const auto &[last, first] = kNames[r - 1];
        SCOPED_TRACE(std::string(last) + " " + std::string(first));
        texts.SetNames(last, first);
        const TPairKeys k = keys.Keys(r);
        for (const TNameTextKind &kind : kNameTexts)
            for (const TName name : {TName::Last, TName::First}) {
                const TNameKey key{name, kind.text};
                EXPECT_EQ(k[key], IsNameKey(key) ? KeyHash(texts.Text(key)) : kEmptyKey)
                    << static_cast<int>(key.name) << " " << static_cast<int>(key.text);
            }
        for (const TName name : {TName::Last, TName::First})
            EXPECT_EQ(k.Of(name).whole2, SecondOfHash(TextHash(texts.Text({name, TNameText::Whole}))));
    }
}
