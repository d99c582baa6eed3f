#include "search/pairs/pair_search.h"

#include "export_layout.h"
#include "search/pairs/name_folding.h"
#include "search/report/name_normalization.h"
#include "support/parallel_for.h"
#include "support/prefetch.h"
#include "table/table_memory.h"

#include <algorithm>
#include <atomic>
#include <functional> // std::hash of the keys
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace vimorel {

namespace {

// ---- Keys of each row -------------------------------------------------------------
// A key is kept as a 32-bit hash of its text (0 for the empty text): the
// blockings group equal hashes, and every pair they join is checked on the
// texts again before it is listed, so that two texts of one hash join nothing.
using TKey = std::uint32_t;

TKey KeyHash(std::string_view text) {
    if (text.empty())
        return 0;
    const std::uint64_t h = std::hash<std::string_view>{}(text);
    const auto folded = static_cast<TKey>(h ^ (h >> 32));
    return folded == 0 ? 1 : folded;
}

// Other bits of the same text's hash, for where two texts of one KeyHash must not merge.
TKey SecondHash(std::string_view text) {
    return static_cast<TKey>(std::hash<std::string_view>{}(text) >> 32);
}

constexpr TKey kEmptyKey = 0;

TKey Mix(TKey a, TKey b) {
    return static_cast<TKey>(((std::uint64_t{a} << 32 | b) * 0x9E3779B97F4A7C15u) >> 32);
}

struct TRowKeys {
    TKey pl, pf; // the coarse keys of the last and first names
    TKey wl, wf; // the folded keys (kFoldAll)
    TKey cl, cf; // folded keys that still cut at hyphens and spaces
    TKey ql;     // the folded key of the last name without its particles
    TKey fl, ff; // the whole folded names, for one edit
    TKey fl2, ff2; // more of the same names' hashes: a name is told apart by both
};

constexpr unsigned kCutFold = kFoldAll & ~(kFoldHyphens | kFoldSpaces);

// The blockings of names that agree: pairs of (last-name key, first-name key).
struct TCombo {
    TKey TRowKeys::*last;
    TKey TRowKeys::*first;
};
constexpr TCombo kCombos[] = {
    {&TRowKeys::pl, &TRowKeys::pf}, {&TRowKeys::wl, &TRowKeys::wf}, {&TRowKeys::cl, &TRowKeys::cf},
    {&TRowKeys::wl, &TRowKeys::cf}, {&TRowKeys::cl, &TRowKeys::wf}, {&TRowKeys::ql, &TRowKeys::wf},
    {&TRowKeys::ql, &TRowKeys::cf},
};
constexpr std::size_t kComboCount = std::size(kCombos);

bool AgreeIn(const TCombo &c, const TRowKeys &a, const TRowKeys &b) {
    return a.*c.last == b.*c.last && a.*c.first == b.*c.first;
}

// The texts of one row's keys, as the blockings hash them.
struct TKeyTexts {
    std::string pl, pf, wl, wf, cl, cf, ql, fl, ff;
};

// The texts of the last name's keys, then of the first name's: each comes
// from its own name alone.
void LastKeyTextsInto(std::string_view last, TKeyTexts &t, std::string &scratch) {
    NormalizeNameInto(last, t.pl);
    FoldNameInto(last, kFoldAll, t.fl);
    NormalizeNameInto(t.fl, t.wl);
    FoldedKeyInto(last, kCutFold, scratch, t.cl);
    if (const std::size_t particle = LeadingParticleLength(last); particle == 0)
        t.ql = t.wl;
    else
        FoldedKeyInto(last.substr(particle), kFoldAll, scratch, t.ql);
}

void FirstKeyTextsInto(std::string_view first, TKeyTexts &t, std::string &scratch) {
    NormalizeNameInto(first, t.pf);
    FoldNameInto(first, kFoldAll, t.ff);
    NormalizeNameInto(t.ff, t.wf);
    FoldedKeyInto(first, kCutFold, scratch, t.cf);
}

void KeyTextsInto(std::string_view last, std::string_view first, TKeyTexts &t, std::string &scratch) {
    LastKeyTextsInto(last, t, scratch);
    FirstKeyTextsInto(first, t, scratch);
}

// The keys of one last name and of one first name; a row holds one of each.
struct TLastKeys {
    TKey pl, wl, cl, ql, fl, fl2;
    int initial; // the first byte of pl, 256 when it is empty
};
struct TFirstKeys {
    TKey pf, wf, cf, ff, ff2;
};

TLastKeys LastKeysOf(const TKeyTexts &t) {
    return {KeyHash(t.pl), KeyHash(t.wl), KeyHash(t.cl), KeyHash(t.ql), KeyHash(t.fl), SecondHash(t.fl),
            t.pl.empty() ? 256 : static_cast<unsigned char>(t.pl.front())};
}
TFirstKeys FirstKeysOf(const TKeyTexts &t) {
    return {KeyHash(t.pf), KeyHash(t.wf), KeyHash(t.cf), KeyHash(t.ff), SecondHash(t.ff)};
}

// Names met in one part of the table, each with its keys made once: most
// names come back many times (a family, a common first name), so a row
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
    std::string_view Text(std::uint32_t number) const { return texts_[number]; }

private:
    static constexpr std::size_t kSlots = std::size_t{1} << 14;
    std::vector<std::string_view> texts_;
    std::vector<TNameKeys> keys_;
    std::vector<std::uint32_t> slots_;
};

std::string_view TextOf(const TKeyTexts &t, TKey TRowKeys::*key) {
    constexpr std::pair<TKey TRowKeys::*, std::string TKeyTexts::*> kTexts[] = {
        {&TRowKeys::pl, &TKeyTexts::pl}, {&TRowKeys::pf, &TKeyTexts::pf}, {&TRowKeys::wl, &TKeyTexts::wl},
        {&TRowKeys::wf, &TKeyTexts::wf}, {&TRowKeys::cl, &TKeyTexts::cl}, {&TRowKeys::cf, &TKeyTexts::cf},
        {&TRowKeys::ql, &TKeyTexts::ql}, {&TRowKeys::fl, &TKeyTexts::fl}, {&TRowKeys::ff, &TKeyTexts::ff},
    };
    for (const auto &[k, text] : kTexts)
        if (k == key)
            return t.*text;
    return {};
}

// ---- Work on several threads ---------------------------------------------------------
// From this many items on, a step runs on several threads (parallel_for.h).
constexpr std::size_t kThreadedFrom = 1 << 16;

// How many parts a step over `items` items is cut into, one per thread.
unsigned PartsFor(std::size_t items) {
    return items >= kThreadedFrom ? static_cast<unsigned>(std::max(1, ThreadCount())) : 1;
}

// Runs task(0) .. task(count - 1), side by side when `threaded` (task 0 on
// this thread); the first error any of them threw is thrown here once all have ended.
template <typename TTask> void RunTasks(unsigned count, bool threaded, TTask task) {
    if (!threaded) {
        for (unsigned t = 0; t < count; ++t)
            task(t);
        return;
    }
    RunSlices(count, count, [&](const TSlice &slice) { task(static_cast<unsigned>(slice.index)); });
}

// Cuts [0, n) into `parts` ranges in order and runs task(part, begin, end)
// on each, side by side when there are several.
template <typename TTask> void ForParts(std::size_t n, unsigned parts, TTask task) {
    RunSlices(n, parts, [&](const TSlice &slice) {
        task(static_cast<unsigned>(slice.index), slice.begin, slice.end);
    });
}

// Fills `items` from [0, n) cut into parts: fill(part, begin, end, out)
// writes at most end - begin items from `out` on and returns how many; the
// parts' items are then closed up, in order. On one thread the items are
// made a block at a time, so that the room taken is what they need.
template <typename T, typename TFill> void FillInParts(std::vector<T> &items, std::size_t n, unsigned parts, TFill fill) {
    items.clear();
    if (parts == 1) {
        items.reserve(n); // pages are taken only as the items come
        constexpr std::size_t kBlock = 4096;
        std::vector<T> block(std::min(n, kBlock));
        for (std::size_t begin = 0; begin < n; begin += kBlock) {
            const std::size_t made = fill(0u, begin, std::min(n, begin + kBlock), block.data());
            items.insert(items.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(made));
        }
        return;
    }
    items.resize(n);
    std::vector<std::pair<std::size_t, std::size_t>> made(parts); // (begin, count)
    ForParts(n, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
        made[p] = {begin, begin == end ? 0 : fill(p, begin, end, items.data() + begin)};
    });
    std::size_t filled = 0;
    for (const auto &[begin, count] : made) {
        if (begin != filled)
            std::move(items.begin() + static_cast<std::ptrdiff_t>(begin),
                      items.begin() + static_cast<std::ptrdiff_t>(begin + count),
                      items.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += count;
    }
    items.resize(filled);
}

// Each part's items appended to `out`, in order.
template <typename T> void AppendParts(std::vector<std::vector<T>> &parts, std::vector<T> &out) {
    for (std::vector<T> &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
        part.clear();
    }
}

// ---- Sorting by a 32-bit key ---------------------------------------------------------
struct TEntry {
    TKey key;
    int row; // or another number the caller chose
};

// Orders the items by a 32-bit key, equal keys in their order (least
// significant digit first, 11 bits at a time), with `spare` (as long) to move them through.
template <typename T, typename TKeyOf> void SortSpan(std::span<T> items, std::span<T> spare, TKeyOf keyOf) {
    constexpr int kDigitBits = 11;
    constexpr int kDigits = (32 + kDigitBits - 1) / kDigitBits;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    if (items.size() < 256) {
        std::stable_sort(items.begin(), items.end(), [&](const T &x, const T &y) { return keyOf(x) < keyOf(y); });
        return;
    }
    std::array<std::array<std::uint32_t, kBuckets>, kDigits> counts{};
    for (const T &item : items)
        for (int d = 0; d < kDigits; ++d)
            ++counts[static_cast<std::size_t>(d)][(keyOf(item) >> (d * kDigitBits)) & (kBuckets - 1)];
    std::span<T> from = items, to = spare;
    for (int d = 0; d < kDigits; ++d) {
        auto &c = counts[static_cast<std::size_t>(d)];
        const int shift = d * kDigitBits;
        if (c[(keyOf(from.front()) >> shift) & (kBuckets - 1)] == from.size())
            continue; // one digit for all: nothing to move
        std::uint32_t at = 0;
        for (std::uint32_t &n : c)
            at += std::exchange(n, at);
        for (const T &item : from)
            to[c[(keyOf(item) >> shift) & (kBuckets - 1)]++] = item;
        std::swap(from, to);
    }
    if (from.data() != items.data())
        std::copy(from.begin(), from.end(), items.begin());
}

// The same for a vector; a large one is first cut by the key's top byte on
// several threads (each part's items kept in their order), then each top
// byte's items are sorted on their own.
template <typename T, typename TKeyOf>
void SortBy(std::vector<T> &items, std::vector<T> &spare, TKeyOf keyOf, bool threaded = true) {
    const std::size_t n = items.size();
    spare.resize(n);
    const unsigned parts = threaded ? PartsFor(n) : 1;
    if (parts == 1) {
        SortSpan(std::span<T>(items), std::span<T>(spare), keyOf);
        return;
    }
    constexpr std::size_t kTops = 256;
    std::vector<std::array<std::size_t, kTops>> counts(parts);
    ForParts(n, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
        counts[p].fill(0);
        for (std::size_t i = begin; i < end; ++i)
            ++counts[p][keyOf(items[i]) >> 24];
    });
    std::array<std::size_t, kTops + 1> tops{};
    std::size_t at = 0;
    for (std::size_t t = 0; t < kTops; ++t) {
        tops[t] = at;
        for (auto &c : counts)
            at += std::exchange(c[t], at);
    }
    tops[kTops] = n;
    ForParts(n, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
        auto &c = counts[p];
        for (std::size_t i = begin; i < end; ++i)
            spare[c[keyOf(items[i]) >> 24]++] = items[i];
    });
    ForParts(kTops, parts, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t)
            SortSpan(std::span<T>(spare).subspan(tops[t], tops[t + 1] - tops[t]),
                     std::span<T>(items).subspan(tops[t], tops[t + 1] - tops[t]), keyOf);
    });
    items.swap(spare);
}

void SortByKey(std::vector<TEntry> &entries, std::vector<TEntry> &spare, bool threaded = true) {
    SortBy(entries, spare, [](const TEntry &e) { return e.key; }, threaded);
}

// Calls each(begin, end) for every run of two entries or more with one key in [from, to).
template <typename TEach> void ForEachGroupIn(const std::vector<TEntry> &entries, std::size_t from, std::size_t to,
                                              TEach each) {
    for (std::size_t i = from; i < to;) {
        std::size_t j = i + 1;
        while (j < to && entries[j].key == entries[i].key)
            ++j;
        if (j - i > 1)
            each(i, j);
        i = j;
    }
}

template <typename TEach> void ForEachGroup(const std::vector<TEntry> &entries, TEach each) {
    ForEachGroupIn(entries, 0, entries.size(), each);
}

// The items [0, n) cut into `parts` ranges in order, no cut between two
// items i - 1 and i for which together(i) holds: cuts[p] .. cuts[p + 1].
template <typename TTogether> std::vector<std::size_t> CutsBetween(std::size_t n, unsigned parts, TTogether together) {
    std::vector<std::size_t> cuts(parts + 1, n);
    cuts[0] = 0;
    for (unsigned p = 1; p < parts; ++p) {
        std::size_t cut = std::max(cuts[p - 1], n / parts * p);
        while (cut > 0 && cut < n && together(cut))
            ++cut;
        cuts[p] = cut;
    }
    return cuts;
}

// ForEachGroup on several threads: each(part, begin, end), no group cut.
template <typename TEach> void ForEachGroupInParts(const std::vector<TEntry> &entries, unsigned parts, TEach each) {
    const std::vector<std::size_t> cuts =
        CutsBetween(entries.size(), parts, [&](std::size_t i) { return entries[i].key == entries[i - 1].key; });
    RunTasks(parts, parts > 1, [&](unsigned p) {
        ForEachGroupIn(entries, cuts[p], cuts[p + 1], [&](std::size_t begin, std::size_t end) { each(p, begin, end); });
    });
}

// The evidence columns, in the order of their bits.
constexpr int kEvidenceColumns[kPairEvidenceCount] = {column::kEmail, column::kTelephone,
                                                      column::kPupilIdentifier, column::kAddress,
                                                      column::kActivationCode};

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view CellOf(const TCellTable &table, int column, int row) {
    return column < table.ColCount() ? table.Cells(column, row) : std::string_view{};
}

// The value under which a field is compared; empty when it says nothing.
void AppendFoldedWords(std::string_view text, std::string &out, std::string &scratch) {
    FoldNameInto(text, kFoldAll, scratch);
    for (const char c : scratch)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80)
            out.push_back(c);
}

void EvidenceValue(const TCellTable &table, int row, int kind, std::string &out, std::string &scratch) {
    out.clear();
    const std::string_view cell = Trimmed(CellOf(table, kEvidenceColumns[kind], row));
    switch (1u << kind) {
    case kEvidenceEmail:
        for (const char c : cell)
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        break;
    case kEvidenceTelephone: {
        for (const char c : cell)
            if (c >= '0' && c <= '9')
                out.push_back(c);
        // +33 6 ..., 0033 6 ... and +33 (0)6 ... are 06 ...
        const bool international = cell.starts_with('+') || cell.starts_with("00");
        const std::size_t prefix = cell.starts_with('+') ? 2 : 4;
        if (international && out.size() > prefix && out.compare(0, prefix, prefix == 2 ? "33" : "0033") == 0) {
            out.erase(0, prefix);
            if (!out.starts_with('0'))
                out.insert(0, 1, '0');
        }
        break;
    }
    case kEvidenceAddress: {
        const std::string_view town = Trimmed(CellOf(table, column::kTown, row));
        AppendFoldedWords(cell, out, scratch);
        if (out.empty())
            break;
        const std::size_t addressSize = out.size();
        out.push_back('\x1F');
        AppendFoldedWords(town, out, scratch);
        if (out.size() == addressSize + 1)
            out.clear(); // an address without its town says nothing
        break;
    }
    default:
        out.assign(cell);
    }
}

// ---- Which classes two spellings differ by ---------------------------------------------
constexpr std::pair<unsigned, unsigned> kClassReasons[] = {
    {kFoldCase, kReasonCase},           {kFoldAccents, kReasonAccents}, {kFoldLigatures, kReasonLigature},
    {kFoldApostrophes, kReasonApostrophe}, {kFoldHyphens, kReasonHyphen}, {kFoldSpaces, kReasonSpaces},
};

class TReasonFinder {
public:
    // The classes to fold for the two names' keys to agree, as reasons: from
    // a fold under which they agree, each class is given back while they
    // still do, so that only the needed ones stay. Returns false when no fold
    // makes them agree.
    bool FoldReasons(std::string_view x, std::string_view y, unsigned &reasons) {
        constexpr unsigned kStarts[] = {kFoldAll, kCutFold, kFoldAll & ~kFoldHyphens, kFoldAll & ~kFoldSpaces};
        for (const unsigned start : kStarts) {
            if (!Agree(x, y, start))
                continue;
            unsigned classes = start;
            for (const auto &[c, reason] : kClassReasons)
                if ((classes & c) && Agree(x, y, classes & ~c))
                    classes &= ~c;
            reasons = 0;
            for (const auto &[c, reason] : kClassReasons)
                if (classes & c)
                    reasons |= reason;
            return true;
        }
        return false;
    }

    // The reasons of one name (last or first) of two rows; kReasonSameKeys
    // when their coarse keys are equal.
    unsigned NameReasons(std::string_view x, std::string_view y, bool sameCoarseKey, bool lastName) {
        if (sameCoarseKey)
            return kReasonSameKeys;
        unsigned reasons = 0;
        if (FoldReasons(x, y, reasons))
            return reasons;
        if (lastName) {
            const std::size_t px = LeadingParticleLength(x), py = LeadingParticleLength(y);
            if (px + py > 0) {
                reasons = 0;
                FoldReasons(x.substr(px), y.substr(py), reasons);
                return kReasonParticle | (reasons & ~kReasonSameKeys);
            }
        }
        return 0;
    }

private:
    bool Agree(std::string_view x, std::string_view y, unsigned classes) {
        FoldedKeyInto(x, classes, scratch_, keyX_);
        FoldedKeyInto(y, classes, scratch_, keyY_);
        return keyX_ == keyY_;
    }
    std::string scratch_, keyX_, keyY_;
};

// Whether two different texts are one letter apart: replaced, dropped,
// added, or two neighbours swapped.
bool OneEditApart(std::string_view a, std::string_view b) {
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1 || a == b)
        return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    if (a.size() < b.size())
        return a.substr(i) == b.substr(i + 1);
    if (a.substr(i + 1) == b.substr(i + 1))
        return true;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
}

// Names shorter than this are too short for one letter to mean a typo.
constexpr std::size_t kEditMinLength = 4;
// Longer names are not indexed for edits: their neighbourhood costs their length.
constexpr std::size_t kEditMaxLength = 40;
// A variant that more distinct names share than this joins nothing: such a
// group comes only from very short or made-up names.
constexpr std::size_t kMostNamesPerVariant = 256;

enum class TJoin : std::uint8_t { Agree, EditLast, EditFirst, Swap };

struct TCandidate {
    int a, b;          // a < b
    TJoin join;
    std::uint8_t combo; // for TJoin::Agree, the blocking that joined them
};

// A spelling held by at most this many rows may be a typo of another.
constexpr std::size_t kRareSpellingRows = 3;
// The cells a row's keys and evidence are read from.
constexpr int kReadColumns[] = {column::kLastName,  column::kFirstName,       column::kEmail,
                                column::kTelephone, column::kPupilIdentifier, column::kAddress,
                                column::kTown,      column::kActivationCode};

// What one finder works with: its buffers and the pairs it found.
struct TWork {
    std::vector<TEntry> entries, spare, values;
    std::vector<std::pair<int, int>> found;
    std::vector<TCandidate> candidates;
};

class TPairSearch {
public:
    explicit TPairSearch(const TCellTable &table) : table_(table), rows_(table.RowCount()) {}

    std::vector<TPair> Run() {
        ComputeKeys();
        // The finders one after another, each on several threads for a large table.
        TWork work;
        FindAgreeingNamesAndSwaps(work);
        // The last names have many more spellings than the first names: on
        // a large table these take one thread beside the others (the last
        // names on this one, whose heap holds the memory the load gave back).
        const unsigned parts = Parts();
        const auto lastNames = [&](TWork &into) {
            FindEdits(&TRowKeys::fl, &TRowKeys::fl2, &TRowKeys::wf, column::kLastName, TJoin::EditLast, parts, into);
        };
        const auto firstNames = [&](TWork &into) {
            FindEdits(&TRowKeys::ff, &TRowKeys::ff2, &TRowKeys::wl, column::kFirstName, TJoin::EditFirst, parts, into);
        };
        // One after the other, each on every thread: a loop started inside
        // another runs on its caller alone.
        TWork firstWork;
        lastNames(work);
        firstNames(firstWork);
        std::vector<TCandidate> candidates = std::move(work.candidates);
        candidates.insert(candidates.end(), firstWork.candidates.begin(), firstWork.candidates.end());
        work = {};
        auto r = Judge(candidates);
        return r;
    }

private:
    std::string_view Last(int r) const { return table_.Cells(column::kLastName, r); }
    std::string_view First(int r) const { return table_.Cells(column::kFirstName, r); }
    TRowKeys Keys(int r) const {
        const TLastKeys &l = lastKeys_[lastOf_[static_cast<std::size_t>(r)]];
        const TFirstKeys &f = firstKeys_[firstOf_[static_cast<std::size_t>(r)]];
        return {l.pl, f.pf, l.wl, f.wf, l.cl, f.cf, l.ql, l.fl, f.ff, l.fl2, f.ff2};
    }
    // The window's runs of one initial, numbered from 1 down the table.
    std::size_t RunOf(int r) const {
        return static_cast<std::size_t>(std::upper_bound(runStarts_.begin(), runStarts_.end(), r) - runStarts_.begin());
    }
    TKey Evidence(int kind, int r) const {
        return evidence_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(r)];
    }

    // One pass over the rows: their keys, the first byte of the coarse last
    // name key, and their evidence. The sorted rows lie all over memory, so
    // each row's cells and texts are fetched some rows ahead; a large table is
    // cut into parts, each done on a thread of its own.
    unsigned Parts() const { return PartsFor(static_cast<std::size_t>(rows_)); }

    void ComputeKeys() {
        const auto rows = static_cast<std::size_t>(rows_);
        lastOf_.assign(rows, 0);
        firstOf_.assign(rows, 0);
        for (auto &hashes : evidence_)
            hashes.assign(rows, 0);
        const unsigned parts = Parts();
        const int step = (rows_ - 1 + static_cast<int>(parts) - 1) / static_cast<int>(parts);
        const auto partOf = [&](unsigned p) {
            const int begin = std::min(rows_, 1 + static_cast<int>(p) * step);
            return std::pair(begin, std::min(rows_, begin + step));
        };
        // Each part numbers its own names; their tables are taken here, not on the threads.
        std::vector<TNameNumbers<TLastKeys>> lasts;
        std::vector<TNameNumbers<TFirstKeys>> firsts;
        for (unsigned p = 0; p < parts; ++p) {
            const auto [begin, end] = partOf(p);
            lasts.emplace_back(static_cast<std::size_t>(end - begin), p == 0);
            firsts.emplace_back(static_cast<std::size_t>(end - begin) / 4, p == 0);
        }
        std::vector<TPartRuns> runs(parts);
        RunTasks(parts, parts > 1, [&](unsigned p) {
            const auto [begin, end] = partOf(p);
            ComputeKeysOf(begin, end, lasts[p], firsts[p], runs[p]);
        });
        // One table of each, number 0 the header row's; each part's
        // numbers move past the parts before it.
        lastKeys_ = std::move(lasts[0].Keys());
        firstKeys_ = std::move(firsts[0].Keys());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> shifts(parts);
        for (unsigned p = 1; p < parts; ++p) {
            shifts[p] = {static_cast<std::uint32_t>(lastKeys_.size()), static_cast<std::uint32_t>(firstKeys_.size())};
            lastKeys_.insert(lastKeys_.end(), lasts[p].Keys().begin(), lasts[p].Keys().end());
            firstKeys_.insert(firstKeys_.end(), firsts[p].Keys().begin(), firsts[p].Keys().end());
        }
        lasts.clear();
        firsts.clear();
        RunTasks(parts, parts > 1, [&](unsigned p) {
            const auto [begin, end] = partOf(p);
            for (auto r = static_cast<std::size_t>(begin); r < static_cast<std::size_t>(end); ++r) {
                lastOf_[r] += shifts[p].first;
                firstOf_[r] += shifts[p].second;
            }
        });
        // The window compares rows within runs of one initial of the coarse
        // last-name key; an empty key makes a run of its own. A part's first
        // run goes on from the part before when their initials agree.
        runStarts_.clear();
        int initial = -1;
        for (const TPartRuns &part : runs) {
            if (part.starts.empty())
                continue;
            runStarts_.insert(runStarts_.end(), part.starts.begin() + (part.firstInitial == initial ? 1 : 0),
                              part.starts.end());
            initial = part.lastInitial;
        }
    }

    // The runs of one initial within a part of the rows.
    struct TPartRuns {
        std::vector<int> starts;
        int firstInitial = -1, lastInitial = -1;
    };

    void ComputeKeysOf(int begin, int end, TNameNumbers<TLastKeys> &lasts, TNameNumbers<TFirstKeys> &firsts,
                       TPartRuns &runs) {
        constexpr int kRowsAhead = 16, kTextsAhead = 8;
        TKeyTexts texts;
        std::string value, scratch;
        const auto lastKeys = [&](std::string_view last) {
            LastKeyTextsInto(last, texts, scratch);
            return LastKeysOf(texts);
        };
        const auto firstKeys = [&](std::string_view first) {
            FirstKeyTextsInto(first, texts, scratch);
            return FirstKeysOf(texts);
        };
        // The table is sorted on the last name: a row mostly has the one of the row before.
        std::string_view previousLast;
        std::uint32_t previousNumber = 0;
        for (int r = begin; r < end; ++r) {
            if (r + kRowsAhead < end)
                TTableMemory::PrefetchRow(table_, r + kRowsAhead);
            if (r + kTextsAhead < end)
                for (const int c : kReadColumns)
                    if (c < table_.ColCount())
                        Prefetch(table_.Text(table_.CellRef(c, r + kTextsAhead)).data());
            const std::string_view last = Last(r);
            if (r == begin || last != previousLast) {
                previousNumber = lasts.Number(last, lastKeys);
                previousLast = last;
                if (const int initial = lasts.Keys()[previousNumber].initial; initial != runs.lastInitial) {
                    if (runs.starts.empty())
                        runs.firstInitial = initial;
                    runs.starts.push_back(r);
                    runs.lastInitial = initial;
                }
            }
            lastOf_[static_cast<std::size_t>(r)] = previousNumber;
            firstOf_[static_cast<std::size_t>(r)] = firsts.Number(First(r), firstKeys);
            for (int kind = 0; kind < kPairEvidenceCount; ++kind) {
                EvidenceValue(table_, r, kind, value, scratch);
                evidence_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(r)] = KeyHash(value);
            }
        }
    }

    // A value held by more than kCommonValueRows rows is a placeholder, not evidence.
    // The values held by more than kCommonValueRows rows are found among
    // their hashes in order, then taken from the rows.
    void DropCommonValues(int kind, unsigned parts, std::vector<TKey> &values, std::vector<TKey> &spare) {
        std::vector<TKey> &hashes = evidence_[static_cast<std::size_t>(kind)];
        FillInParts(values, RowsAfterHeader(), parts, [&](unsigned, std::size_t begin, std::size_t end, TKey *out) {
            TKey *const start = out;
            for (std::size_t r = begin + 1; r < end + 1; ++r)
                if (hashes[r] != 0)
                    *out++ = hashes[r];
            return static_cast<std::size_t>(out - start);
        });
        SortBy(values, spare, [](TKey h) { return h; }, parts > 1);
        std::vector<TKey> common;
        for (std::size_t i = 0; i < values.size();) {
            std::size_t j = i + 1;
            while (j < values.size() && values[j] == values[i])
                ++j;
            if (j - i > kCommonValueRows)
                common.push_back(values[i]);
            i = j;
        }
        if (common.empty())
            return;
        ForParts(RowsAfterHeader(), parts, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t r = begin + 1; r < end + 1; ++r)
                if (hashes[r] != 0 && std::binary_search(common.begin(), common.end(), hashes[r]))
                    hashes[r] = 0;
        });
    }

    bool AgreeBefore(std::size_t combo, const TRowKeys &a, const TRowKeys &b) const {
        for (std::size_t c = 0; c < combo; ++c)
            if (AgreeIn(kCombos[c], a, b))
                return true;
        return false;
    }

    // Each blocking in turn; a pair that an earlier one joined is left to it.
    // From the blocking after kBaseCombo on, a row whose keys there are its
    // keys of kBaseCombo is "plain": two plain rows that agree there agree in
    // kBaseCombo too, and that pair is left to it. So such a blocking takes
    // only the groups that hold a row that is not plain: the rows that are
    // not, and the plain ones whose key one of those has (through a bit
    // table of the keys; a key that only shares its bit costs a row, no pair).
    static constexpr std::size_t kBaseCombo = 1;

    class TKeyBits {
    public:
        explicit TKeyBits(std::size_t rows) {
            while (shift_ > 8 && (std::size_t{1} << (32 - shift_)) < 8 * rows)
                --shift_;
            words_ = std::make_unique<std::atomic<std::uint64_t>[]>((std::size_t{1} << (32 - shift_)) / 64 + 1);
        }
        void Set(TKey key) {
            const TKey bit = key >> shift_;
            words_[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
        }
        bool Has(TKey key) const {
            const TKey bit = key >> shift_;
            return (words_[bit / 64].load(std::memory_order_relaxed) >> (bit % 64) & 1) != 0;
        }

    private:
        int shift_ = 32;
        std::unique_ptr<std::atomic<std::uint64_t>[]> words_;
    };

    static TKey ComboKey(const TCombo &combo, const TRowKeys &k) { return Mix(k.*combo.last, k.*combo.first); }
    static bool Plain(const TCombo &combo, const TRowKeys &k) {
        const TCombo &base = kCombos[kBaseCombo];
        return k.*combo.last == k.*base.last && k.*combo.first == k.*base.first;
    }
    // The coarse keys pair empty names as the window does; the folded ones
    // leave a name that folds to nothing alone.
    static bool Taken(std::size_t c, const TRowKeys &k) {
        return c == 0 || (k.*kCombos[c].last != kEmptyKey && k.*kCombos[c].first != kEmptyKey);
    }

    // The bits of the keys of the rows that are not plain in each blocking in `combos`.
    void MarkKeys(std::span<const std::size_t> combos, std::span<TKeyBits *const> bits, unsigned parts) const {
        ForParts(RowsAfterHeader(), parts, [&](unsigned, std::size_t begin, std::size_t end) {
            for (int r = 1 + static_cast<int>(begin); r < 1 + static_cast<int>(end); ++r) {
                const TRowKeys k = Keys(r);
                for (std::size_t i = 0; i < combos.size(); ++i)
                    if (const TCombo &combo = kCombos[combos[i]]; Taken(combos[i], k) && !Plain(combo, k))
                        bits[i]->Set(ComboKey(combo, k));
            }
        });
    }

    // The pairs of blocking c; `bits` for one after kBaseCombo.
    void FindInCombo(std::size_t c, const TKeyBits *bits, unsigned parts, std::vector<TEntry> &entries,
                 std::vector<TEntry> &spare, std::vector<std::vector<TCandidate>> &found) const {
        const TCombo &combo = kCombos[c];
        FillInParts(entries, RowsAfterHeader(), parts, [&](unsigned, std::size_t begin, std::size_t end, TEntry *out) {
            TEntry *const start = out;
            for (int r = 1 + static_cast<int>(begin); r < 1 + static_cast<int>(end); ++r)
                if (const TRowKeys k = Keys(r); Taken(c, k) && (!bits || !Plain(combo, k) || bits->Has(ComboKey(combo, k))))
                    *out++ = {ComboKey(combo, k), r};
            return static_cast<std::size_t>(out - start);
        });
        SortByKey(entries, spare, parts > 1);
        ForEachGroupInParts(entries, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                for (std::size_t j = i + 1; j < end; ++j) {
                    const int a = entries[i].row, b = entries[j].row; // a < b: the sort keeps row order
                    if (AgreeIn(combo, Keys(a), Keys(b)) && !AgreeBefore(c, Keys(a), Keys(b)))
                        found[p].push_back({a, b, TJoin::Agree, static_cast<std::uint8_t>(c)});
                }
        });
    }

    // The blockings, then the swapped names. A large table has every
    // blocking and the swaps done side by side, each on one thread; a small
    // one has them one after another, in the same buffers.
    // The common evidence values are dropped first, or alongside the
    // blockings, which do not read them.
    void FindAgreeingNamesAndSwaps(TWork &w) {
        const unsigned parts = Parts();
        if (parts == 1) {
            std::vector<TKey> values, spare;
            for (int kind = 0; kind < kPairEvidenceCount; ++kind)
                DropCommonValues(kind, 1, values, spare);
            std::vector<std::vector<TCandidate>> found(1);
            for (std::size_t c = 0; c < kComboCount; ++c) {
                std::optional<TKeyBits> bits;
                if (c > kBaseCombo) {
                    bits.emplace(static_cast<std::size_t>(rows_));
                    TKeyBits *const marked[] = {&*bits};
                    MarkKeys(std::span<const std::size_t>(&c, 1), marked, 1);
                }
                FindInCombo(c, bits ? &*bits : nullptr, 1, w.entries, w.spare, found);
                AppendParts(found, w.candidates);
            }
            FindSwaps(w, 1);
            return;
        }
        constexpr std::size_t kMarked = kComboCount - kBaseCombo - 1;
        std::array<std::size_t, kMarked> marked{};
        std::vector<TKeyBits> bits;
        std::array<TKeyBits *, kMarked> bitsOf{};
        for (std::size_t i = 0; i < kMarked; ++i) {
            marked[i] = kBaseCombo + 1 + i;
            bits.emplace_back(static_cast<std::size_t>(rows_));
        }
        for (std::size_t i = 0; i < kMarked; ++i)
            bitsOf[i] = &bits[i];
        MarkKeys(marked, bitsOf, parts);
        std::vector<std::vector<std::vector<TCandidate>>> found(kComboCount, std::vector<std::vector<TCandidate>>(1));
        // The tasks' buffers are taken here, from the memory the load gave back.
        std::array<std::pair<std::vector<TEntry>, std::vector<TEntry>>, kComboCount> entries;
        std::array<std::pair<std::vector<TKey>, std::vector<TKey>>, kPairEvidenceCount> values;
        for (auto &[one, other] : entries) {
            one.reserve(RowsAfterHeader());
            other.reserve(RowsAfterHeader());
        }
        for (auto &[one, other] : values) {
            one.reserve(RowsAfterHeader());
            other.reserve(RowsAfterHeader());
        }
        RunTasks(kComboCount + kPairEvidenceCount, true, [&](unsigned t) {
            if (t < kComboCount) {
                auto &[one, other] = entries[t];
                FindInCombo(t, t > kBaseCombo ? bitsOf[t - kBaseCombo - 1] : nullptr, 1, one, other, found[t]);
            } else {
                auto &[one, other] = values[t - kComboCount];
                DropCommonValues(static_cast<int>(t - kComboCount), 1, one, other);
            }
        });
        for (auto &combo : found)
            AppendParts(combo, w.candidates);
        FindSwaps(w, parts);
    }

    std::size_t RowsAfterHeader() const { return rows_ > 1 ? static_cast<std::size_t>(rows_ - 1) : 0; }

    // Pairs between two groups of rows joined by an edit or a swap: all of
    // them when one side is a rare spelling and the groups are small, else
    // only those that share evidence.
    template <typename TItem>
    void JoinGroups(std::span<const TItem> one, std::span<const TItem> other, bool rare, TJoin join,
                    TWork &w) const {
        const auto add = [&](int x, int y) {
            const int a = std::min(x, y), b = std::max(x, y);
            if (!AgreeBefore(kComboCount, Keys(a), Keys(b)))
                w.candidates.push_back({a, b, join, 0});
        };
        if (rare && one.size() * other.size() <= kFullCrossPairs) {
            for (const TItem &x : one)
                for (const TItem &y : other)
                    add(x.row, y.row);
            return;
        }
        std::vector<TEntry> &values = w.values; // (evidence hash, row), the side in the row's sign
        values.clear();
        for (int kind = 0; kind < kPairEvidenceCount; ++kind) {
            if (((1u << kind) & kStrongEvidence) == 0)
                continue;
            for (const TItem &x : one)
                if (const TKey h = Evidence(kind, x.row); h != 0)
                    values.push_back({Mix(h, static_cast<TKey>(kind)), x.row});
            for (const TItem &y : other)
                if (const TKey h = Evidence(kind, y.row); h != 0)
                    values.push_back({Mix(h, static_cast<TKey>(kind)), -y.row});
        }
        std::sort(values.begin(), values.end(),
                  [](const TEntry &x, const TEntry &y) { return x.key < y.key; });
        std::vector<std::pair<int, int>> &found = w.found;
        found.clear();
        ForEachGroup(values, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                for (std::size_t j = begin; j < end; ++j)
                    if (values[i].row > 0 && values[j].row < 0)
                        found.emplace_back(values[i].row, -values[j].row);
        });
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        for (const auto &[x, y] : found)
            add(x, y);
    }

    // Rows whose folded last name is another's folded first name and the
    // other way round.
    void FindSwaps(TWork &w, unsigned parts) const {
        FillInParts(w.entries, RowsAfterHeader(), parts, [&](unsigned, std::size_t begin, std::size_t end, TEntry *out) {
            TEntry *const start = out;
            for (int r = 1 + static_cast<int>(begin); r < 1 + static_cast<int>(end); ++r) {
                const TRowKeys k = Keys(r);
                if (k.wl == k.wf || k.wl == kEmptyKey || k.wf == kEmptyKey)
                    continue;
                // One key for both ways of writing the two names, then the way in its lowest bit.
                const TKey both = Mix(std::min(k.wl, k.wf), std::max(k.wl, k.wf));
                *out++ = {(both & ~TKey{1}) | (k.wl > k.wf ? 1 : 0), r};
            }
            return static_cast<std::size_t>(out - start);
        });
        SortByKey(w.entries, w.spare, parts > 1);
        // Cut between keys that are not the two ways of one pair of names.
        const std::span<const TEntry> all(w.entries);
        const std::vector<std::size_t> cuts =
            CutsBetween(all.size(), parts, [&](std::size_t i) { return (all[i].key | 1) == (all[i - 1].key | 1); });
        std::vector<TWork> joined(parts);
        RunTasks(parts, parts > 1, [&](unsigned p) {
            for (std::size_t i = cuts[p]; i < cuts[p + 1];) {
                std::size_t split = i + 1;
                while (split < cuts[p + 1] && all[split].key == all[i].key)
                    ++split;
                std::size_t end = split;
                if ((all[i].key & 1) == 0)
                    while (end < cuts[p + 1] && all[end].key == (all[i].key | 1))
                        ++end;
                if (end > split) {
                    const std::span<const TEntry> one = all.subspan(i, split - i),
                                                  other = all.subspan(split, end - split);
                    JoinGroups(one, other, std::min(one.size(), other.size()) <= kRareSpellingRows, TJoin::Swap,
                               joined[p]);
                }
                i = end;
            }
        });
        for (TWork &part : joined)
            w.candidates.insert(w.candidates.end(), part.candidates.begin(), part.candidates.end());
    }

    // Rows whose whole folded `edited` names are one letter apart and whose
    // `same` keys are equal. The distinct names are indexed by their
    // deletion neighbourhood (each name and the names one deletion away from
    // it): two names one edit apart share one of these. Their rows are then
    // joined through the rows ordered by (name, other key).
    void FindEdits(TKey TRowKeys::*edited, TKey TRowKeys::*edited2, TKey TRowKeys::*same, int column,
                   TJoin join, unsigned parts, TWork &w) const {
        // The rows ordered by name (both its hashes), then by the other key.
        std::vector<TEntry>().swap(w.entries); // room for the rows
        std::vector<TEntry>().swap(w.spare);
        struct TEditRow {
            TKey name, name2, same;
            int row;
        };
        struct TBySame {
            bool operator()(const TEditRow &e, TKey key) const { return e.same < key; }
            bool operator()(TKey key, const TEditRow &e) const { return key < e.same; }
        };
        std::vector<TEditRow> rows, spare;
        FillInParts(rows, RowsAfterHeader(), parts, [&](unsigned, std::size_t begin, std::size_t end, TEditRow *out) {
            TEditRow *const start = out;
            for (int r = 1 + static_cast<int>(begin); r < 1 + static_cast<int>(end); ++r)
                if (const TRowKeys k = Keys(r); k.*same != kEmptyKey && k.*edited != kEmptyKey)
                    *out++ = {k.*edited, k.*edited2, k.*same, r};
            return static_cast<std::size_t>(out - start);
        });
        SortBy(rows, spare, [](const TEditRow &e) { return e.same; }, parts > 1);
        SortBy(rows, spare, [](const TEditRow &e) { return e.name2; }, parts > 1);
        SortBy(rows, spare, [](const TEditRow &e) { return e.name; }, parts > 1);
        std::vector<TEditRow>().swap(spare);

        // The distinct names: their rows, their texts one after another, and
        // 64 bits of their other keys, so that two names that share none are
        // passed over without a look at their rows. Made in parts of the
        // rows cut between names, then put end to end.
        struct TName {
            std::size_t begin, end; // in rows
            std::size_t textEnd;    // in texts
        };
        struct TNames {
            std::vector<TName> names;
            std::vector<std::uint64_t> others;
            std::string texts;
        };
        const auto sameName = [&](std::size_t i) {
            return rows[i].name == rows[i - 1].name && rows[i].name2 == rows[i - 1].name2;
        };
        const std::vector<std::size_t> cuts = CutsBetween(rows.size(), parts, sameName);
        std::vector<TNames> partNames(parts);
        RunTasks(parts, parts > 1, [&](unsigned p) {
            TNames &made = partNames[p];
            // Room for the most names the part can hold, so that none is moved.
            made.names.reserve(cuts[p + 1] - cuts[p]);
            made.others.reserve(cuts[p + 1] - cuts[p]);
            std::string scratch;
            for (std::size_t i = cuts[p]; i < cuts[p + 1];) {
                std::size_t j = i + 1;
                std::uint64_t mask = std::uint64_t{1} << (rows[i].same & 63);
                for (; j < cuts[p + 1] && sameName(j); ++j)
                    mask |= std::uint64_t{1} << (rows[j].same & 63);
                FoldNameInto(table_.Cells(column, rows[i].row), kFoldAll, scratch);
                if (scratch.size() + 1 >= kEditMinLength && scratch.size() <= kEditMaxLength) {
                    made.texts += scratch;
                    made.names.push_back({i, j, made.texts.size()});
                    made.others.push_back(mask);
                }
                i = j;
            }
        });
        TNames joinedNames = std::move(partNames[0]);
        std::vector<TName> &names = joinedNames.names;
        std::vector<std::uint64_t> &others = joinedNames.others;
        std::string &texts = joinedNames.texts;
        for (std::size_t p = 1; p < parts; ++p) {
            TNames &made = partNames[p];
            for (TName name : made.names) {
                name.textEnd += texts.size();
                names.push_back(name);
            }
            others.insert(others.end(), made.others.begin(), made.others.end());
            texts += made.texts;
            made = {};
        }
        const auto textBegin = [&](std::size_t n) { return n == 0 ? 0 : names[n - 1].textEnd; };
        const auto textOf = [&](std::size_t n) {
            return std::string_view(texts).substr(textBegin(n), names[n].textEnd - textBegin(n));
        };

        // (hash of a variant, name): each name and the names one deletion
        // away, at most its length and one of them. Names of the same
        // variant meet in the groups of its hash; so that these entries take
        // little room, they are made in rounds, each for
        // the variants of some lengths and end letters (the same variant,
        // the same round), counted first then hashed.
        const auto eachVariant = [&](std::size_t n, auto take) {
            const std::string_view text = textOf(n);
            take(text, text.size());
            for (std::size_t d = 0; d < text.size(); ++d)
                if (d == 0 || text[d] != text[d - 1]) // else the same variant as the deletion before
                    take(text, d);
        };
        std::vector<TEntry> &variants = w.entries;
        // On one thread a round costs only a pass over the names, so the
        // rounds are smaller there; on several, each pays for its threads.
        const std::size_t roundEntries = parts > 1 ? RowsAfterHeader() + 1 : RowsAfterHeader() / 2 + 1;
        const std::size_t rounds = 1 + (texts.size() + names.size()) / roundEntries;
        const auto roundOf = [rounds](std::string_view text, std::size_t deleted) {
            const std::size_t size = text.size() - (deleted < text.size());
            const auto front = static_cast<unsigned char>(text[deleted == 0 ? 1 : 0]);
            const auto back = static_cast<unsigned char>(text[deleted + 1 == text.size() ? text.size() - 2 : text.size() - 1]);
            return (size + 31 * front + 7 * back) % rounds;
        };
        const bool firstName = join == TJoin::EditFirst;
        std::vector<std::vector<std::pair<int, int>>> near(parts);
        for (std::size_t round = 0; round < rounds; ++round) {
            std::vector<std::size_t> counts(parts);
            ForParts(names.size(), parts, [&](unsigned p, std::size_t begin, std::size_t end) {
                std::size_t count = 0;
                for (std::size_t n = begin; n < end; ++n)
                    eachVariant(n, [&](std::string_view text, std::size_t deleted) {
                        count += roundOf(text, deleted) == round;
                    });
                counts[p] = count;
            });
            std::size_t size = 0;
            for (std::size_t &count : counts)
                size += std::exchange(count, size);
            variants.resize(size);
            ForParts(names.size(), parts, [&](unsigned p, std::size_t begin, std::size_t end) {
                std::string variant;
                std::size_t at = counts[p];
                for (std::size_t n = begin; n < end; ++n)
                    eachVariant(n, [&](std::string_view text, std::size_t deleted) {
                        if (roundOf(text, deleted) != round)
                            return;
                        if (deleted == text.size()) {
                            variants[at++] = {KeyHash(text), static_cast<int>(n)};
                            return;
                        }
                        variant.assign(text.substr(0, deleted));
                        variant += text.substr(deleted + 1);
                        variants[at++] = {KeyHash(variant), static_cast<int>(n)};
                    });
            });
            SortByKey(variants, w.spare, parts > 1);
            ForEachGroupInParts(variants, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
                if (end - begin > kMostNamesPerVariant)
                    return;
                for (std::size_t i = begin; i < end; ++i)
                    for (std::size_t j = i + 1; j < end; ++j) {
                        const int x = variants[i].row, y = variants[j].row;
                        if (x != y && (others[static_cast<std::size_t>(x)] & others[static_cast<std::size_t>(y)]) &&
                            IsEditPair(textOf(static_cast<std::size_t>(x)), textOf(static_cast<std::size_t>(y)),
                                       firstName))
                            near[p].emplace_back(std::min(x, y), std::max(x, y));
                    }
            });
        }
        std::vector<std::pair<int, int>> neighbours;
        AppendParts(near, neighbours);
        std::sort(neighbours.begin(), neighbours.end());
        neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());

        const std::span<const TEditRow> all(rows);
        std::vector<TWork> joined(parts);
        ForParts(neighbours.size(), parts, [&](unsigned p, std::size_t begin, std::size_t end) {
            for (std::size_t n = begin; n < end; ++n) {
                const auto [x, y] = neighbours[n];
                const TName *small = &names[static_cast<std::size_t>(x)], *large = &names[static_cast<std::size_t>(y)];
                if (small->end - small->begin > large->end - large->begin)
                    std::swap(small, large);
                const bool rare = small->end - small->begin <= kRareSpellingRows;
                // Each group of the smaller name's rows with one other key, found
                // among the larger name's rows (ordered by that key) by bisection.
                const std::span<const TEditRow> largeRows = all.subspan(large->begin, large->end - large->begin);
                for (std::size_t i = small->begin; i < small->end;) {
                    std::size_t j = i + 1;
                    while (j < small->end && rows[j].same == rows[i].same)
                        ++j;
                    const auto [from, to] = std::equal_range(largeRows.begin(), largeRows.end(), rows[i].same, TBySame{});
                    if (from != to)
                        JoinGroups(all.subspan(i, j - i), std::span<const TEditRow>(from, to), rare, join, joined[p]);
                    i = j;
                }
            }
        });
        for (TWork &part : joined)
            w.candidates.insert(w.candidates.end(), part.candidates.begin(), part.candidates.end());
    }

    // One edit apart and long enough; for first names, not a name and the
    // same with a final E (Louis and Louise, Michel and Michele are two people).
    static bool IsEditPair(std::string_view x, std::string_view y, bool firstName) {
        if (std::min(x.size(), y.size()) + 1 < kEditMinLength || std::max(x.size(), y.size()) < kEditMinLength)
            return false;
        if (!OneEditApart(x, y))
            return false;
        if (firstName) {
            const std::string_view shorter = x.size() < y.size() ? x : y, longer = x.size() < y.size() ? y : x;
            if (longer.size() == shorter.size() + 1 && longer.back() == 'E' && longer.starts_with(shorter))
                return false;
        }
        return true;
    }

    // The scratch of one judging thread.
    struct TJudging {
        TReasonFinder reasons;
        TKeyTexts a, b;
        std::string valueA, valueB, scratch, keyA, keyB;
    };

    unsigned EvidenceOf(int a, int b, TJudging &j) const {
        unsigned evidence = 0;
        for (int kind = 0; kind < kPairEvidenceCount; ++kind) {
            const TKey h = Evidence(kind, a);
            if (h == 0 || h != Evidence(kind, b))
                continue;
            EvidenceValue(table_, a, kind, j.valueA, j.scratch);
            EvidenceValue(table_, b, kind, j.valueB, j.scratch);
            if (j.valueA == j.valueB)
                evidence |= 1u << kind;
        }
        return evidence;
    }

    // Whether what joined the two rows holds on their texts, not only on their hashes.
    bool Confirmed(const TCandidate &c, TJudging &j) const {
        KeyTextsInto(Last(c.a), First(c.a), j.a, j.scratch);
        KeyTextsInto(Last(c.b), First(c.b), j.b, j.scratch);
        const TKeyTexts &a = j.a, &b = j.b;
        switch (c.join) {
        case TJoin::Agree: {
            const TCombo &combo = kCombos[c.combo];
            return TextOf(a, combo.last) == TextOf(b, combo.last) && TextOf(a, combo.first) == TextOf(b, combo.first);
        }
        case TJoin::EditLast:
            return a.wf == b.wf && IsEditPair(a.fl, b.fl, false);
        case TJoin::EditFirst:
            return a.wl == b.wl && IsEditPair(a.ff, b.ff, true);
        case TJoin::Swap:
            break;
        }
        return a.wl == b.wf && a.wf == b.wl;
    }

    // The pair of a candidate, or false when its join does not hold on the texts.
    bool JudgeOne(const TCandidate &c, TJudging &j, TPair &p) const {
        if (!Confirmed(c, j))
            return false;
        p.first = c.a;
        p.second = c.b;
        p.evidence = EvidenceOf(c.a, c.b, j);
        // The coarse keys are those Confirmed has just made.
        const bool lastSame = j.a.pl == j.b.pl, firstSame = j.a.pf == j.b.pf;
        const auto same = [&j](std::string_view x, std::string_view y) {
            NormalizeNameInto(x, j.keyA);
            NormalizeNameInto(y, j.keyB);
            return j.keyA == j.keyB;
        };
        unsigned last = 0, first = 0, extra = 0;
        switch (c.join) {
        case TJoin::Agree:
            last = j.reasons.NameReasons(Last(c.a), Last(c.b), lastSame, true);
            first = j.reasons.NameReasons(First(c.a), First(c.b), firstSame, false);
            break;
        case TJoin::EditLast:
            first = j.reasons.NameReasons(First(c.a), First(c.b), firstSame, false);
            extra = kReasonOneLetter;
            break;
        case TJoin::EditFirst:
            last = j.reasons.NameReasons(Last(c.a), Last(c.b), lastSame, true);
            extra = kReasonOneLetter;
            break;
        case TJoin::Swap:
            last = j.reasons.NameReasons(Last(c.a), First(c.b), same(Last(c.a), First(c.b)), false);
            first = j.reasons.NameReasons(First(c.a), Last(c.b), same(First(c.a), Last(c.b)), false);
            extra = kReasonSwap;
            break;
        }
        const bool bothSame = c.join == TJoin::Agree && last == kReasonSameKeys && first == kReasonSameKeys;
        p.reasons = bothSame ? kReasonSameKeys : ((last | first) & ~kReasonSameKeys) | extra;
        if (p.evidence & kStrongEvidence)
            p.strength = TPairStrength::Strong;
        else
            p.strength = c.join == TJoin::Agree ? TPairStrength::Medium : TPairStrength::Weak;
        p.inReport = bothSame && RunOf(c.a) == RunOf(c.b);
        return true;
    }

    std::vector<TPair> Judge(const std::vector<TCandidate> &candidates) const {
        std::vector<TPair> pairs, spare;
        FillInParts(pairs, candidates.size(), PartsFor(candidates.size()),
                    [&](unsigned, std::size_t begin, std::size_t end, TPair *out) {
                        TPair *const start = out;
                        TJudging judging;
                        for (std::size_t i = begin; i < end; ++i)
                            if (JudgeOne(candidates[i], judging, *out))
                                ++out;
                        return static_cast<std::size_t>(out - start);
                    });
        // By strength, then first row, then second row (no two pairs have both rows alike).
        SortBy(pairs, spare, [](const TPair &p) { return static_cast<TKey>(p.second); });
        SortBy(pairs, spare, [](const TPair &p) { return static_cast<TKey>(p.first); });
        SortBy(pairs, spare, [](const TPair &p) { return static_cast<TKey>(p.strength); });
        return pairs;
    }

    const TCellTable &table_;
    const int rows_;
    // Each row's last and first names by number, and the keys of each number.
    std::vector<std::uint32_t> lastOf_, firstOf_;
    std::vector<TLastKeys> lastKeys_;
    std::vector<TFirstKeys> firstKeys_;
    std::vector<int> runStarts_; // the rows where a run begins
    std::array<std::vector<TKey>, kPairEvidenceCount> evidence_;
};

constexpr std::string_view kReasonWords[kPairReasonCount] = {
    "m\xEAmes cl\xE9s", "casse",     "accents", "\x8C/OE", "apostrophe", "trait d'union",
    "espaces",          "particule", "inversion nom/pr\xE9nom", "une lettre",
};
constexpr std::string_view kEvidenceWords[kPairEvidenceCount] = {
    "courriel", "t\xE9l\xE9phone", "\xE9l\xE8ve", "adresse", "code d'activation",
};

template <std::size_t N> void JoinWordsInto(unsigned bits, const std::string_view (&words)[N], std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < N; ++i) {
        if ((bits & (1u << i)) == 0)
            continue;
        if (!out.empty())
            out += ", ";
        out += words[i];
    }
}

// The row's cells in a pair's line, after its number.
constexpr int kRowColumns[kPairRowColumnCount - 1] = {
    column::kIdentifier, column::kLastName,  column::kFirstName, column::kProfile,
    column::kPupilLastName, column::kPupilFirstName, column::kPupilIdentifier, column::kEmail,
    column::kTelephone, column::kAddress, column::kTown,
};

} // namespace

std::vector<TPair> FindLikelyDuplicates(const TCellTable &table) {
    return TPairSearch(table).Run();
}

std::string_view StrengthText(TPairStrength strength) {
    switch (strength) {
    case TPairStrength::Strong:
        return "fort";
    case TPairStrength::Medium:
        return "moyen";
    case TPairStrength::Weak:
        break;
    }
    return "faible";
}

std::string ReasonsText(unsigned reasons) {
    std::string text;
    JoinWordsInto(reasons, kReasonWords, text);
    return text;
}

std::string EvidenceText(unsigned evidence) {
    std::string text;
    JoinWordsInto(evidence, kEvidenceWords, text);
    return text;
}

const std::array<std::string, kPairColumnCount> &PairColumnHeaders() {
    static const std::array<std::string, kPairColumnCount> headers = [] {
        std::array<std::string, kPairColumnCount> h;
        h[0] = "force";
        h[1] = "raisons";
        h[2] = "preuves";
        h[3] = "rapport";
        constexpr const char *kRowHeaders[kPairRowColumnCount] = {
            "ligne",         "identifiant",   "nom",           "pr\xE9nom",
            "profil",        "nom \xE9l\xE8ve", "pr\xE9nom \xE9l\xE8ve", "identifiant \xE9l\xE8ve",
            "courriel",      "t\xE9l\xE9phone", "adresse",       "commune",
        };
        for (std::size_t side = 0; side < 2; ++side)
            for (std::size_t i = 0; i < kPairRowColumnCount; ++i)
                h[4 + side * kPairRowColumnCount + i] = std::string(kRowHeaders[i]) + (side == 0 ? " 1" : " 2");
        h[kPairDecisionColumn] = "d\xE9" "cision";
        return h;
    }();
    return headers;
}

std::string_view ShownCell(const TCellTable &table, int column, int row) {
    const std::string_view cell = CellOf(table, column, row);
    return cell == " " ? std::string_view{} : cell;
}

std::array<std::string_view, kPairColumnCount> PairLineCells(const TCellTable &table, const TPair &pair,
                                                             std::string_view decision, TPairLineScratch &scratch) {
    std::array<std::string_view, kPairColumnCount> cells;
    JoinWordsInto(pair.reasons, kReasonWords, scratch.reasons);
    JoinWordsInto(pair.evidence, kEvidenceWords, scratch.evidence);
    cells[0] = StrengthText(pair.strength);
    cells[1] = scratch.reasons;
    cells[2] = scratch.evidence;
    cells[3] = pair.inReport ? "oui" : "non";
    for (std::size_t side = 0; side < 2; ++side) {
        const int row = side == 0 ? pair.first : pair.second;
        const std::size_t at = 4 + side * kPairRowColumnCount;
        cells[at] = table.Cells(0, row);
        for (std::size_t i = 0; i + 1 < kPairRowColumnCount; ++i)
            cells[at + 1 + i] = ShownCell(table, kRowColumns[i], row);
    }
    cells[kPairDecisionColumn] = decision;
    return cells;
}

} // namespace vimorel
