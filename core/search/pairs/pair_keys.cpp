#include "search/pairs/pair_keys.h"

#include "search/pairs/pair_evidence.h"
#include "search/pairs/sound_key.h"
#include "search/report/name_normalization.h"
#include "support/parallel_parts.h"
#include "support/prefetch.h"
#include "table/table_memory.h"

#include <span>
#include <utility>

namespace vimorel::pairs {

std::string_view TextOf(const TPairKeyTexts &t, TKey TPairKeys::*key) {
    constexpr std::pair<TKey TPairKeys::*, std::string TPairKeyTexts::*> kTexts[] = {
        {&TPairKeys::coarseLast, &TPairKeyTexts::coarseLast},
        {&TPairKeys::coarseFirst, &TPairKeyTexts::coarseFirst},
        {&TPairKeys::foldedLast, &TPairKeyTexts::foldedLast},
        {&TPairKeys::foldedFirst, &TPairKeyTexts::foldedFirst},
        {&TPairKeys::cutLast, &TPairKeyTexts::cutLast},
        {&TPairKeys::cutFirst, &TPairKeyTexts::cutFirst},
        {&TPairKeys::lastNoParticle, &TPairKeyTexts::lastNoParticle},
        {&TPairKeys::wholeLast, &TPairKeyTexts::wholeLast},
        {&TPairKeys::wholeFirst, &TPairKeyTexts::wholeFirst},
        {&TPairKeys::translitLast, &TPairKeyTexts::translitLast},
        {&TPairKeys::translitFirst, &TPairKeyTexts::translitFirst},
        {&TPairKeys::soundLast, &TPairKeyTexts::soundLast},
        {&TPairKeys::soundFirst, &TPairKeyTexts::soundFirst},
    };
    for (const auto &[k, text] : kTexts)
        if (k == key)
            return t.*text;
    return {};
}

namespace {

// The folded key with the transliterations: the folded key itself for a
// name without Ä Ö Ü ß, most names.
void TranslitKeyInto(std::string_view name, const std::string &folded, std::string &scratch,
                     std::string &out) {
    if (HoldsTransliterations(name))
        FoldedKeyInto(name, kFoldAll | kFoldTransliterations, scratch, out);
    else
        out = folded;
}

// The sound key, from the whole folded name where it serves.
void SoundKeyOf(std::string_view name, const std::string &whole, bool firstName, std::string &scratch,
                std::string &out) {
    if (HoldsCedilla(name))
        SoundKeyInto(name, firstName, scratch, out);
    else
        SoundKeyOfFoldedInto(whole, firstName, out);
}

} // namespace

void LastKeyTextsInto(std::string_view last, TPairKeyTexts &t, std::string &scratch, bool spelt) {
    NormalizeNameInto(last, t.coarseLast);
    FoldNameInto(last, kFoldAll, t.wholeLast);
    NormalizeNameInto(t.wholeLast, t.foldedLast);
    FoldedKeyInto(last, kCutFold, scratch, t.cutLast);
    if (const std::size_t particle = LeadingParticleLength(last); particle == 0)
        t.lastNoParticle = t.foldedLast;
    else
        FoldedKeyInto(last.substr(particle), kFoldAll, scratch, t.lastNoParticle);
    if (!spelt)
        return;
    TranslitKeyInto(last, t.foldedLast, scratch, t.translitLast);
    SoundKeyOf(last, t.wholeLast, false, scratch, t.soundLast);
}

void FirstKeyTextsInto(std::string_view first, TPairKeyTexts &t, std::string &scratch, bool spelt) {
    NormalizeNameInto(first, t.coarseFirst);
    FoldNameInto(first, kFoldAll, t.wholeFirst);
    NormalizeNameInto(t.wholeFirst, t.foldedFirst);
    FoldedKeyInto(first, kCutFold, scratch, t.cutFirst);
    if (!spelt)
        return;
    TranslitKeyInto(first, t.foldedFirst, scratch, t.translitFirst);
    SoundKeyOf(first, t.wholeFirst, true, scratch, t.soundFirst);
}

void KeyTextsInto(std::string_view last, std::string_view first, TPairKeyTexts &t, std::string &scratch,
                  bool spelt) {
    LastKeyTextsInto(last, t, scratch, spelt);
    FirstKeyTextsInto(first, t, scratch, spelt);
}

// The texts made for the name before are forgotten unless the row's is the same.
void TLazyKeyTexts::Refresh(TName &n) {
    if (n.name.data() != n.madeFor.data() || n.name.size() != n.madeFor.size()) {
        if (n.name != n.madeFor)
            n.made = 0;
        n.madeFor = n.name;
    }
}

std::string_view TLazyKeyTexts::Text(TKeyText key) {
    TName &n = key.firstName ? first_ : last_;
    Refresh(n);
    const auto at = static_cast<std::size_t>(key.text);
    if ((n.made & 1u << at) == 0) {
        n.texts[at] = Made(n, key.firstName, key.text);
        n.made |= 1u << at;
    }
    return n.texts[at];
}

std::size_t TLazyKeyTexts::LastParticleLength() {
    TName &n = last_;
    Refresh(n);
    constexpr unsigned kParticle = 1u << kNameTextCount;
    if ((n.made & kParticle) == 0) {
        n.particle = LeadingParticleLength(n.name);
        n.made |= kParticle;
    }
    return n.particle;
}

// As LastKeyTextsInto and FirstKeyTextsInto make them; a text that is
// another's (the folded key for a name without particle or Ä Ö Ü ß) is that one.
std::string_view TLazyKeyTexts::Made(TName &n, bool firstName, TNameText text) {
    const std::string_view name = n.name;
    std::string &out = n.room[static_cast<std::size_t>(text)];
    switch (text) {
    case TNameText::Coarse:
        NormalizeNameInto(name, out);
        break;
    case TNameText::Whole:
        FoldNameInto(name, kFoldAll, out);
        break;
    case TNameText::Folded:
        NormalizeNameInto(Text({firstName, TNameText::Whole}), out);
        break;
    case TNameText::Cut:
        FoldedKeyInto(name, kCutFold, scratch_, out);
        break;
    case TNameText::NoParticle:
        if (const std::size_t particle = LastParticleLength(); particle == 0)
            return Text({firstName, TNameText::Folded});
        else
            FoldedKeyInto(name.substr(particle), kFoldAll, scratch_, out);
        break;
    case TNameText::Translit:
        if (!HoldsTransliterations(name))
            return Text({firstName, TNameText::Folded});
        FoldedKeyInto(name, kFoldAll | kFoldTransliterations, scratch_, out);
        break;
    case TNameText::Sound:
        if (HoldsCedilla(name))
            SoundKeyInto(name, firstName, scratch_, out);
        else
            SoundKeyOfFoldedInto(Text({firstName, TNameText::Whole}), firstName, out);
        break;
    }
    return out;
}

namespace {

TLastNameKeys LastNameKeysOf(const TPairKeyTexts &t) {
    return {KeyHash(t.coarseLast),
            KeyHash(t.foldedLast),
            KeyHash(t.cutLast),
            KeyHash(t.lastNoParticle),
            KeyHash(t.wholeLast),
            SecondHash(t.wholeLast),
            KeyHash(t.translitLast),
            KeyHash(t.soundLast),
            t.coarseLast.empty() ? 256 : static_cast<unsigned char>(t.coarseLast.front())};
}
TFirstNameKeys FirstNameKeysOf(const TPairKeyTexts &t) {
    return {KeyHash(t.coarseFirst),   KeyHash(t.foldedFirst),   KeyHash(t.cutFirst),  KeyHash(t.wholeFirst),
            SecondHash(t.wholeFirst), KeyHash(t.translitFirst), KeyHash(t.soundFirst)};
}

// Names met in one part of the table, each with its keys made once: a row
// finds its name's number by the text, through a small table of its hashes.
template <typename TNameKeys> class TNameNumbers {
public:
    // With `header`, number 0 is the header row's, keys all empty, found by no text.
    TNameNumbers(std::size_t reserve, bool header) {
        texts_.reserve(reserve + 1);
        keys_.reserve(reserve + 1);
        slots_.assign(kSlots, 0);
        if (header) {
            texts_.emplace_back();
            keys_.emplace_back();
        }
    }
    // The name's number, the keys of a new one made by make(text).
    template <typename TMake> std::uint32_t Number(std::string_view text, TMake make) {
        std::uint32_t &slot = slots_[std::hash<std::string_view>{}(text) & (kSlots - 1)];
        if (slot != 0 && texts_[slot - 1] == text)
            return slot - 1;
        texts_.push_back(text);
        keys_.push_back(make(text));
        slot = static_cast<std::uint32_t>(texts_.size());
        return slot - 1;
    }
    std::vector<TNameKeys> &Keys() { return keys_; }

private:
    static constexpr std::size_t kSlots = std::size_t{1} << 14;
    std::vector<std::string_view> texts_;
    std::vector<TNameKeys> keys_;
    std::vector<std::uint32_t> slots_;
};

// The runs of one initial within a part of the rows.
struct TPartRuns {
    std::vector<int> starts;
    int firstInitial = -1, lastInitial = -1;
};

// What one part of the rows is read into: its names, with numbers of its
// own, and its runs; its rows' numbers and evidence go straight into `into`.
struct TPartNames {
    TPartNames(std::size_t rows, bool header) : lasts(rows, header), firsts(rows / 4, header) {}
    TNameNumbers<TLastNameKeys> lasts;
    TNameNumbers<TFirstNameKeys> firsts;
    TPartRuns runs;
};

// Rows [begin, end). The sorted rows lie all over memory, so each row's
// cells and texts are fetched some rows ahead.
void ReadPart(const TCellTable &table, int begin, int end, TPartNames &part, TReadRows &into) {
    constexpr int kRowsAhead = 16, kTextsAhead = 8;
    TPairKeyTexts texts;
    std::string value, scratch;
    const auto lastKeys = [&](std::string_view last) {
        LastKeyTextsInto(last, texts, scratch);
        return LastNameKeysOf(texts);
    };
    const auto firstKeys = [&](std::string_view first) {
        FirstKeyTextsInto(first, texts, scratch);
        return FirstNameKeysOf(texts);
    };
    TPartRuns &runs = part.runs;
    // The table is sorted on the last name: a row mostly has the one of the row before.
    std::string_view previousLast;
    std::uint32_t previousNumber = 0;
    for (int r = begin; r < end; ++r) {
        if (r + kRowsAhead < end)
            TTableMemory::PrefetchRow(table, r + kRowsAhead);
        if (r + kTextsAhead < end)
            for (const int c : kReadColumns)
                if (c < table.ColCount())
                    Prefetch(table.Text(table.CellRef(c, r + kTextsAhead)).data());
        const std::string_view last = table.Cells(column::kLastName, r);
        if (r == begin || last != previousLast) {
            previousNumber = part.lasts.Number(last, lastKeys);
            previousLast = last;
            if (const int initial = part.lasts.Keys()[previousNumber].initial; initial != runs.lastInitial) {
                if (runs.starts.empty())
                    runs.firstInitial = initial;
                runs.starts.push_back(r);
                runs.lastInitial = initial;
            }
        }
        const auto row = static_cast<std::size_t>(r);
        into.keys.lastOf[row] = previousNumber;
        into.keys.firstOf[row] = part.firsts.Number(table.Cells(column::kFirstName, r), firstKeys);
        for (int kind = 0; kind < kPairEvidenceCount; ++kind) {
            EvidenceValueInto(table, r, kind, value, scratch);
            into.evidence.ofKind[static_cast<std::size_t>(kind)][row] = KeyHash(value);
        }
    }
}

// The parts' names in one table of each, number 0 the header row's: each
// part's numbers move past the parts before it.
void JoinPartNames(std::vector<TPartNames> &parts, std::span<const std::pair<int, int>> ranges,
                   TRowKeys &keys) {
    keys.lastNames = std::move(parts[0].lasts.Keys());
    keys.firstNames = std::move(parts[0].firsts.Keys());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shifts(ranges.size());
    for (std::size_t p = 1; p < parts.size(); ++p) {
        shifts[p] = {static_cast<std::uint32_t>(keys.lastNames.size()),
                     static_cast<std::uint32_t>(keys.firstNames.size())};
        const auto &lasts = parts[p].lasts.Keys();
        const auto &firsts = parts[p].firsts.Keys();
        keys.lastNames.insert(keys.lastNames.end(), lasts.begin(), lasts.end());
        keys.firstNames.insert(keys.firstNames.end(), firsts.begin(), firsts.end());
    }
    parts.clear();
    const auto count = static_cast<unsigned>(ranges.size());
    RunTasks(count, count > 1, [&](unsigned p) {
        const auto [begin, end] = ranges[p];
        for (auto r = static_cast<std::size_t>(begin); r < static_cast<std::size_t>(end); ++r) {
            keys.lastOf[r] += shifts[p].first;
            keys.firstOf[r] += shifts[p].second;
        }
    });
}

// The window compares rows within runs of one initial of the coarse last-name
// key; an empty key makes a run of its own. A part's first run goes on from
// the part before when their initials agree.
std::vector<int> JoinPartRuns(const std::vector<TPartNames> &parts) {
    std::vector<int> starts;
    int initial = -1;
    for (const TPartNames &part : parts) {
        const TPartRuns &runs = part.runs;
        if (runs.starts.empty())
            continue;
        starts.insert(starts.end(), runs.starts.begin() + (runs.firstInitial == initial ? 1 : 0),
                      runs.starts.end());
        initial = runs.lastInitial;
    }
    return starts;
}

} // namespace

TReadRows ReadRows(const TCellTable &table) {
    TReadRows read;
    const int rows = table.RowCount();
    read.keys.rows = rows;
    const auto rowCount = static_cast<std::size_t>(rows);
    read.keys.lastOf.assign(rowCount, 0);
    read.keys.firstOf.assign(rowCount, 0);
    for (auto &hashes : read.evidence.ofKind)
        hashes.assign(rowCount, 0);
    // A large table is cut into parts, each read on a thread of its own;
    // each part numbers its own names, its tables taken here, not on the threads.
    const unsigned parts = PartsFor(rowCount);
    const int step = (rows - 1 + static_cast<int>(parts) - 1) / static_cast<int>(parts);
    std::vector<std::pair<int, int>> ranges;
    std::vector<TPartNames> names;
    names.reserve(parts);
    for (unsigned p = 0; p < parts; ++p) {
        const int begin = std::min(rows, 1 + static_cast<int>(p) * step);
        ranges.emplace_back(begin, std::min(rows, begin + step));
        names.emplace_back(static_cast<std::size_t>(ranges.back().second - begin), p == 0);
    }
    RunTasks(parts, parts > 1,
             [&](unsigned p) { ReadPart(table, ranges[p].first, ranges[p].second, names[p], read); });
    read.keys.runStarts = JoinPartRuns(names);
    JoinPartNames(names, ranges, read.keys);
    return read;
}

} // namespace vimorel::pairs
