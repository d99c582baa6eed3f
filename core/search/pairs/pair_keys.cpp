#include "search/pairs/pair_keys.h"

#include "search/pairs/pair_evidence.h"
#include "search/pairs/sound_key.h"
#include "search/report/name_normalization.h"
#include "support/large_memory.h"
#include "support/parallel_parts.h"
#include "support/prefetch.h"
#include "support/shared_text_map.h"
#include "table/table_memory.h"

#include <deque>
#include <memory>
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

// The key texts of one name, a last name's or a first name's.
struct TNameTexts {
    std::string &coarse, &folded, &cut, &whole, &translit, &sound;
};

// Which of a name's key texts are copies of its folded key, the same text,
// so that their hashes are its hash.
struct TCopies {
    bool coarse = false, cut = false, noParticle = false, translit = false;
};

// The keys that every name has. The folds are shared where they must agree:
// a name that the whole fold leaves as it is (most last names, written in
// capitals) has the coarse key for its folded key; one without hyphens and
// spaces folds the same with or without them, so its cut key is its folded
// key; one without Ä Ö Ü ß has its folded key for the transliterated key;
// and the sound key comes from the whole folded name where it serves.
TCopies NameTextsInto(std::string_view name, bool firstName, const TNameTexts &t, std::string &scratch,
                      bool spelt) {
    TCopies copies;
    NormalizeNameInto(name, t.coarse);
    FoldNameInto(name, kFoldAll, t.whole);
    copies.coarse = t.whole == name;
    if (copies.coarse)
        t.folded = t.coarse;
    else
        NormalizeNameInto(t.whole, t.folded);
    copies.cut = !HoldsSeparators(name, kFoldHyphens | kFoldSpaces);
    if (copies.cut)
        t.cut = t.folded;
    else
        FoldedKeyInto(name, kCutFold, scratch, t.cut);
    if (!spelt)
        return copies;
    copies.translit = !HoldsTransliterations(name);
    if (copies.translit)
        t.translit = t.folded;
    else
        FoldedKeyInto(name, kFoldAll | kFoldTransliterations, scratch, t.translit);
    if (HoldsCedilla(name))
        SoundKeyInto(name, firstName, scratch, t.sound);
    else
        SoundKeyOfFoldedInto(t.whole, firstName, t.sound);
    return copies;
}

TCopies LastTextsInto(std::string_view last, TPairKeyTexts &t, std::string &scratch, bool spelt) {
    TCopies copies = NameTextsInto(
        last, false, {t.coarseLast, t.foldedLast, t.cutLast, t.wholeLast, t.translitLast, t.soundLast},
        scratch, spelt);
    const std::size_t particle = LeadingParticleLength(last);
    copies.noParticle = particle == 0;
    if (copies.noParticle)
        t.lastNoParticle = t.foldedLast;
    else
        FoldedKeyInto(last.substr(particle), kFoldAll, scratch, t.lastNoParticle);
    return copies;
}

TCopies FirstTextsInto(std::string_view first, TPairKeyTexts &t, std::string &scratch, bool spelt) {
    return NameTextsInto(
        first, true, {t.coarseFirst, t.foldedFirst, t.cutFirst, t.wholeFirst, t.translitFirst, t.soundFirst},
        scratch, spelt);
}

} // namespace

void KeyTextsInto(std::string_view last, std::string_view first, TPairKeyTexts &t, std::string &scratch,
                  bool spelt) {
    LastTextsInto(last, t, scratch, spelt);
    FirstTextsInto(first, t, scratch, spelt);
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

// As KeyTextsInto makes them; a text that is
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

// The keys of the texts: a copy of the folded key has its hash, and the
// whole name's two keys come from one hash.
struct TKeysOfTexts {
    TKey folded;
    TKey Of(bool copy, std::string_view text) const { return copy ? folded : KeyHash(text); }
};

TLastNameKeys LastNameKeysOf(const TPairKeyTexts &t, const TCopies &copies) {
    const TKeysOfTexts keys{KeyHash(t.foldedLast)};
    const std::uint64_t whole = TextHash(t.wholeLast);
    return {keys.Of(copies.coarse, t.coarseLast),
            keys.folded,
            keys.Of(copies.cut, t.cutLast),
            keys.Of(copies.noParticle, t.lastNoParticle),
            t.wholeLast.empty() ? kEmptyKey : KeyOfHash(whole),
            SecondOfHash(whole),
            keys.Of(copies.translit, t.translitLast),
            KeyHash(t.soundLast),
            t.coarseLast.empty() ? 256 : static_cast<unsigned char>(t.coarseLast.front())};
}
TFirstNameKeys FirstNameKeysOf(const TPairKeyTexts &t, const TCopies &copies) {
    const TKeysOfTexts keys{KeyHash(t.foldedFirst)};
    const std::uint64_t whole = TextHash(t.wholeFirst);
    return {keys.Of(copies.coarse, t.coarseFirst),
            keys.folded,
            keys.Of(copies.cut, t.cutFirst),
            t.wholeFirst.empty() ? kEmptyKey : KeyOfHash(whole),
            SecondOfHash(whole),
            keys.Of(copies.translit, t.translitFirst),
            KeyHash(t.soundFirst)};
}

// Names met in one part of the table, each with its keys made once: a row
// finds its name's number by the text, through a small table of its hashes.
template <typename TNameKeys> class TNameNumbers {
public:
    // With `header`, number 0 is the header row's, keys all empty, found by
    // no text. The tables are taken by the caller's thread, and written first
    // by the part's (Open).
    TNameNumbers(std::size_t reserve, bool header) {
        texts_.reserve(reserve + 1);
        keys_.reserve(reserve + 1);
        slots_.resize(kSlots);
        if (header) {
            texts_.emplace_back();
            keys_.push_back(TNameKeys{});
        }
    }
    // Before the first Number, on the part's thread.
    void Open() { std::ranges::fill(slots_, 0); }
    // The name's number, the keys of a new one made by make(text, its TextHash).
    template <typename TMake> std::uint32_t Number(std::string_view text, TMake make) {
        const std::size_t hash = TextHash(text);
        std::uint32_t &slot = slots_[hash & (kSlots - 1)];
        if (slot != 0 && texts_[slot - 1] == text)
            return slot - 1;
        texts_.push_back(text);
        keys_.push_back(make(text, hash));
        slot = static_cast<std::uint32_t>(texts_.size());
        return slot - 1;
    }
    std::vector<TNameKeys, TUnwrittenAllocator<TNameKeys>> &Keys() { return keys_; }

private:
    static constexpr std::size_t kSlots = std::size_t{1} << 14;
    std::vector<std::string_view> texts_;
    std::vector<TNameKeys, TUnwrittenAllocator<TNameKeys>> keys_;
    std::vector<std::uint32_t, TUnwrittenAllocator<std::uint32_t>> slots_;
};

// The runs of one initial within a part of the rows.
struct TPartRuns {
    std::vector<int> starts;
    int firstInitial = -1, lastInitial = -1;
};

// The first names' keys made by one part for the others: every part meets
// the common first names, the table being sorted on the last name.
using TSharedFirstNames = TSharedTextMap<TFirstNameKeys>;

// What one part of the rows is read into: its names, with numbers of its
// own, and its runs; its rows' numbers and evidence go straight into `into`.
struct TPartNames {
    TPartNames(std::size_t rows, bool header) : lasts(rows, header), firsts(rows / 4, header) {}
    TNameNumbers<TLastNameKeys> lasts;
    TNameNumbers<TFirstNameKeys> firsts;
    std::deque<TSharedFirstNames::TEntry> sharedFirsts; // the first names this part made for the others
    TPartRuns runs;
};
using TParts = std::vector<TPartNames>;

// Rows [begin, end). The sorted rows lie all over memory, so each row's
// cells and texts are fetched some rows ahead.
void ReadPart(const TCellTable &table, int begin, int end, TPartNames &part, TSharedFirstNames &shared,
              TReadRows &into) {
    constexpr int kRowsAhead = 16, kTextsAhead = 8;
    TPairKeyTexts texts;
    std::string value, scratch;
    const auto lastKeys = [&](std::string_view last, std::size_t) {
        return LastNameKeysOf(texts, LastTextsInto(last, texts, scratch, true));
    };
    const auto firstKeys = [&](std::string_view first, std::size_t hash) {
        if (const TFirstNameKeys *known = shared.Find(first, hash))
            return *known;
        const TFirstNameKeys keys = FirstNameKeysOf(texts, FirstTextsInto(first, texts, scratch, true));
        shared.Put(part.sharedFirsts.emplace_back(TSharedFirstNames::TEntry{first, keys}), hash);
        return keys;
    };
    part.lasts.Open();
    part.firsts.Open();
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
        std::array<TKey, kPairEvidenceCount> evidence;
        EvidenceHashesOf(table, r, value, evidence);
        for (std::size_t kind = 0; kind < evidence.size(); ++kind)
            into.evidence.ofKind[kind][row] = evidence[kind];
    }
}

// Parts a thread: more cost a little more in names met by several parts.
constexpr unsigned kPartsPerThread = 4;
// Room for this many first names is shared between the parts.
constexpr std::size_t kSharedFirstNames = std::size_t{1} << 16;

// The parts' names in one table of each, number 0 the header row's: each
// part's numbers move past the parts before it. The names are copied and the
// rows renumbered on the parts' threads, into tables taken once.
void JoinPartNames(TParts &parts, std::span<const std::pair<int, int>> ranges, TRowKeys &keys) {
    if (parts.size() == 1) {
        keys.lastNames = std::move(parts[0].lasts.Keys());
        keys.firstNames = std::move(parts[0].firsts.Keys());
        parts.clear();
        return;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shifts(parts.size());
    std::size_t lasts = 0, firsts = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        shifts[p] = {static_cast<std::uint32_t>(lasts), static_cast<std::uint32_t>(firsts)};
        lasts += parts[p].lasts.Keys().size();
        firsts += parts[p].firsts.Keys().size();
    }
    ReserveLarge(keys.lastNames, lasts);
    ReserveLarge(keys.firstNames, firsts);
    keys.lastNames.resize(lasts);
    keys.firstNames.resize(firsts);
    const auto count = static_cast<unsigned>(ranges.size());
    RunTasks(count, true, [&](unsigned p) {
        const auto [lastShift, firstShift] = shifts[p];
        std::ranges::copy(parts[p].lasts.Keys(), keys.lastNames.begin() + lastShift);
        std::ranges::copy(parts[p].firsts.Keys(), keys.firstNames.begin() + firstShift);
        const auto [begin, end] = ranges[p];
        for (auto r = static_cast<std::size_t>(begin); r < static_cast<std::size_t>(end); ++r) {
            keys.lastOf[r] += lastShift;
            keys.firstOf[r] += firstShift;
        }
    });
    parts.clear();
}

// The window compares rows within runs of one initial of the coarse last-name
// key; an empty key makes a run of its own. A part's first run goes on from
// the part before when their initials agree.
std::vector<int> JoinPartRuns(const TParts &parts) {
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
    // A large table is cut into a few parts a thread, each thread taking the
    // next part left, so that a thread the system holds up holds the others up
    // for a short part only; each part numbers its own names, its tables taken
    // here, not on the threads (whose own heaps would keep them), and shares
    // the first names' keys it makes.
    const unsigned threads = PartsFor(rowCount);
    const unsigned parts = threads > 1 ? threads * kPartsPerThread : 1;
    const int step = (rows - 1 + static_cast<int>(parts) - 1) / static_cast<int>(parts);
    std::vector<std::pair<int, int>> ranges;
    TParts names;
    names.reserve(parts);
    for (unsigned p = 0; p < parts; ++p) {
        const int begin = std::min(rows, 1 + static_cast<int>(p) * step);
        ranges.emplace_back(begin, std::min(rows, begin + step));
        names.emplace_back(static_cast<std::size_t>(ranges.back().second - begin), p == 0);
    }
    TSharedFirstNames shared(std::min(rowCount, kSharedFirstNames));
    RunTasks(parts, parts > 1,
             [&](unsigned p) { ReadPart(table, ranges[p].first, ranges[p].second, names[p], shared, read); });
    read.keys.runStarts = JoinPartRuns(names);
    JoinPartNames(names, ranges, read.keys);
    return read;
}

} // namespace vimorel::pairs
