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

// The texts made for the name before are forgotten unless the one asked about is the same.
void TNameTexts::Refresh() {
    if (name_.data() != madeFor_.data() || name_.size() != madeFor_.size()) {
        if (name_ != madeFor_)
            made_ = 0;
        madeFor_ = name_;
    }
}

std::string_view TNameTexts::Text(TNameText text) {
    Refresh();
    const auto at = static_cast<std::size_t>(text);
    if ((made_ & 1u << at) == 0) {
        const TNameText origin = Made(text);
        origins_[at] = origin;
        texts_[at] = origin == text ? std::string_view(room_[at]) : texts_[static_cast<std::size_t>(origin)];
        made_ |= 1u << at;
    }
    return texts_[at];
}

std::size_t TNameTexts::ParticleLength() {
    Refresh();
    constexpr unsigned kParticle = 1u << kNameTextCount;
    if ((made_ & kParticle) == 0) {
        particle_ = LeadingParticleLength(name_);
        made_ |= kParticle;
    }
    return particle_;
}

// The text of `text` is that of another way: its origin.
TNameText TNameTexts::SameAs(TNameText text) {
    Text(text);
    return Origin(text);
}

// One case a way: the text written into its room, or the way whose text it
// is. The folds are shared where they must agree: a name that the whole fold
// leaves as it is (most last names, written in capitals) has the coarse key
// for its folded key; one without hyphens and spaces folds the same with or
// without them, so its cut key is its folded key; one without particle, or
// without Ä Ö Ü ß, has its folded key for those keys; and the sound key comes
// from the whole folded name where it serves.
TNameText TNameTexts::Made(TNameText text) {
    const std::string_view name = name_;
    std::string &out = room_[static_cast<std::size_t>(text)];
    switch (text) {
    case TNameText::Coarse:
        NormalizeNameInto(name, out);
        break;
    case TNameText::Whole:
        FoldNameInto(name, kFoldAll, out);
        break;
    case TNameText::Folded:
        if (Text(TNameText::Whole) == name)
            return SameAs(TNameText::Coarse);
        NormalizeNameInto(Text(TNameText::Whole), out);
        break;
    case TNameText::Cut:
        if (!HoldsSeparators(name, kFoldHyphens | kFoldSpaces))
            return SameAs(TNameText::Folded);
        FoldedKeyInto(name, kCutFold, scratch_, out);
        break;
    case TNameText::NoParticle:
        if (const std::size_t particle = ParticleLength(); particle == 0)
            return SameAs(TNameText::Folded);
        else
            FoldedKeyInto(name.substr(particle), kFoldAll, scratch_, out);
        break;
    case TNameText::Translit:
        if (!HoldsTransliterations(name))
            return SameAs(TNameText::Folded);
        FoldedKeyInto(name, kFoldAll | kFoldTransliterations, scratch_, out);
        break;
    case TNameText::Sound:
        if (HoldsCedilla(name))
            SoundKeyInto(name, firstName_, scratch_, out);
        else
            SoundKeyOfFoldedInto(Text(TNameText::Whole), firstName_, out);
        break;
    }
    return text;
}

namespace {

// One way's key of a name from its text: a text that is another's has that
// one's hash, and the whole name's two keys come from one hash.
template <TName Name, std::size_t At> void KeyInto(TNameTexts &texts, TNameKeys &keys) {
    constexpr auto text = static_cast<TNameText>(At);
    if constexpr (!IsNameKey({Name, text})) {
        keys.of[At] = kEmptyKey;
    } else if constexpr (text == TNameText::Whole) {
        const std::string_view whole = texts.Text(text);
        const std::uint64_t hash = TextHash(whole);
        keys.of[At] = whole.empty() ? kEmptyKey : KeyOfHash(hash);
        keys.whole2 = SecondOfHash(hash);
    } else {
        const std::string_view made = texts.Text(text);
        const TNameText origin = texts.Origin(text);
        keys.of[At] = origin != text && IsNameKey({Name, origin}) ? keys[origin] : KeyHash(made);
    }
}

// A name's keys, the ways in order (each way's origin comes before it).
template <TName Name, std::size_t... At>
TNameKeys KeysOf(std::string_view name, TNameTexts &texts, std::index_sequence<At...>) {
    TNameKeys keys{};
    texts.SetName(name);
    (KeyInto<Name, At>(texts, keys), ...);
    return keys;
}
template <TName Name> TNameKeys KeysOf(std::string_view name, TNameTexts &texts) {
    return KeysOf<Name>(name, texts, std::make_index_sequence<kNameTextCount>{});
}

// Names met in one part of the table, each with its keys made once: a row
// finds its name's number by the text, through a small table of its hashes.
template <typename TKeys> class TNameNumbers {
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
            keys_.push_back(TKeys{});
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
    std::vector<TKeys, TUnwrittenAllocator<TKeys>> &Keys() { return keys_; }

private:
    static constexpr std::size_t kSlots = std::size_t{1} << 14;
    std::vector<std::string_view> texts_;
    std::vector<TKeys, TUnwrittenAllocator<TKeys>> keys_;
    std::vector<std::uint32_t, TUnwrittenAllocator<std::uint32_t>> slots_;
};

// The runs of one initial within a part of the rows.
struct TPartRuns {
    std::vector<int> starts;
    int firstInitial = -1, lastInitial = -1;
};

// The first names' keys made by one part for the others: every part meets
// the common first names, the table being sorted on the last name.
using TSharedFirstNames = TSharedTextMap<TNameKeys>;

// What one part of the rows is read into: its names, with numbers of its
// own, and its runs; its rows' numbers and evidence go straight into `into`.
struct TPartNames {
    TPartNames(std::size_t rows, bool header) : lasts(rows, header), firsts(rows / 4, header) {}
    TNameNumbers<TLastNameKeys> lasts;
    TNameNumbers<TNameKeys> firsts;
    std::deque<TSharedFirstNames::TEntry> sharedFirsts; // the first names this part made for the others
    TPartRuns runs;
};
using TParts = std::vector<TPartNames>;

// Rows [begin, end). The sorted rows lie all over memory, so each row's
// cells and texts are fetched some rows ahead.
void ReadPart(const TCellTable &table, int begin, int end, TPartNames &part, TSharedFirstNames &shared,
              TReadRows &into) {
    constexpr int kRowsAhead = 16, kTextsAhead = 8;
    TNameTexts lastTexts(TName::Last), firstTexts(TName::First);
    std::string value;
    const auto lastKeys = [&](std::string_view last, std::size_t) {
        TLastNameKeys keys{KeysOf<TName::Last>(last, lastTexts), 256};
        if (const std::string_view coarse = lastTexts.Text(TNameText::Coarse); !coarse.empty())
            keys.initial = static_cast<unsigned char>(coarse.front());
        return keys;
    };
    const auto firstKeys = [&](std::string_view first, std::size_t hash) {
        if (const TNameKeys *known = shared.Find(first, hash))
            return *known;
        const TNameKeys keys = KeysOf<TName::First>(first, firstTexts);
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
