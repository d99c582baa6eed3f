// The wider search's name keys: each way's text, and the keys ReadRows
// keeps, the hashes of the texts that the judging compares (the folds they
// are made of: test_name_folding.cpp). Texts are Windows-1252: \xC4 is Ä, \x8C Œ,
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
