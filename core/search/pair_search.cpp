#include "search/pair_search.h"

#include "export_layout.h"
#include "search/name_folding.h"
#include "search/name_normalization.h"
#include "support/prefetch.h"
#include "table/table_memory.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <functional> // std::hash of the keys
#include <span>
#include <tuple>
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

void KeyTextsInto(std::string_view last, std::string_view first, TKeyTexts &t, std::string &scratch) {
    NormalizeNameInto(last, t.pl);
    NormalizeNameInto(first, t.pf);
    FoldNameInto(last, kFoldAll, t.fl);
    NormalizeNameInto(t.fl, t.wl);
    FoldedKeyInto(last, kCutFold, scratch, t.cl);
    if (const std::size_t particle = LeadingParticleLength(last); particle == 0)
        t.ql = t.wl;
    else
        FoldedKeyInto(last.substr(particle), kFoldAll, scratch, t.ql);
    FoldNameInto(first, kFoldAll, t.ff);
    NormalizeNameInto(t.ff, t.wf);
    FoldedKeyInto(first, kCutFold, scratch, t.cf);
}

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

// ---- Sorting by a 64-bit key ---------------------------------------------------------
struct TEntry {
    TKey key;
    int row; // or another number the caller chose
};

// Orders the items by a 32-bit key, equal keys in their order (least
// significant digit first, 11 bits at a time): the blockings sort a few
// million entries.
template <typename T, typename TKeyOf> void SortBy(std::vector<T> &items, std::vector<T> &spare, TKeyOf keyOf) {
    constexpr int kDigitBits = 11;
    constexpr int kDigits = (32 + kDigitBits - 1) / kDigitBits;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    if (items.size() < 256) {
        std::stable_sort(items.begin(), items.end(), [&](const T &x, const T &y) { return keyOf(x) < keyOf(y); });
        return;
    }
    spare.resize(items.size());
    std::vector<std::array<std::size_t, kBuckets>> counts(kDigits);
    for (auto &c : counts)
        c.fill(0);
    for (const T &item : items)
        for (int d = 0; d < kDigits; ++d)
            ++counts[static_cast<std::size_t>(d)][(keyOf(item) >> (d * kDigitBits)) & (kBuckets - 1)];
    for (int d = 0; d < kDigits; ++d) {
        auto &c = counts[static_cast<std::size_t>(d)];
        const int shift = d * kDigitBits;
        if (c[(keyOf(items.front()) >> shift) & (kBuckets - 1)] == items.size())
            continue; // one digit for all: nothing to move
        std::size_t at = 0;
        for (std::size_t &n : c)
            at += std::exchange(n, at);
        for (const T &item : items)
            spare[c[(keyOf(item) >> shift) & (kBuckets - 1)]++] = item;
        items.swap(spare);
    }
}

void SortByKey(std::vector<TEntry> &entries, std::vector<TEntry> &spare) {
    SortBy(entries, spare, [](const TEntry &e) { return e.key; });
}

// Calls each(begin, end) for every run of two entries or more with one key.
template <typename TEach> void ForEachGroup(const std::vector<TEntry> &entries, TEach each) {
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t j = i + 1;
        while (j < entries.size() && entries[j].key == entries[i].key)
            ++j;
        if (j - i > 1)
            each(i, j);
        i = j;
    }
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
// From this many rows on, the keys are computed on several threads.
constexpr int kThreadedFrom = 1 << 16;
constexpr unsigned kMostThreads = 4;

// The cells a row's keys and evidence are read from.
constexpr int kReadColumns[] = {column::kLastName,  column::kFirstName,       column::kEmail,
                                column::kTelephone, column::kPupilIdentifier, column::kAddress,
                                column::kTown,      column::kActivationCode};

// Runs task(0) .. task(count - 1), on threads of their own when `threaded`
// (the last one here); the first error any of them threw is thrown here once all have ended.
template <typename TTask> void RunTasks(unsigned count, bool threaded, TTask task) {
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> errors(count);
    for (unsigned t = 0; t < count; ++t) {
        const auto work = [&task, t, &error = errors[t]] {
            try {
                task(t);
            } catch (...) {
                error = std::current_exception();
            }
        };
        if (!threaded || t + 1 == count) {
            work();
            continue;
        }
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            work(); // no thread to be had: this one here and now
        }
    }
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
}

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
        DropCommonValues();
        // The finders only read the keys: for a large table they run side by side.
        std::array<TWork, 3> work;
        RunTasks(3, Threaded(), [&](unsigned t) {
            if (t == 0) {
                FindAgreeingNames(work[t]);
                FindSwaps(work[t]);
            } else if (t == 1) {
                FindEdits(&TRowKeys::fl, &TRowKeys::fl2, &TRowKeys::wf, column::kLastName, TJoin::EditLast, work[t]);
            } else {
                FindEdits(&TRowKeys::ff, &TRowKeys::ff2, &TRowKeys::wl, column::kFirstName, TJoin::EditFirst,
                          work[t]);
            }
            std::vector<TEntry>().swap(work[t].entries);
            std::vector<TEntry>().swap(work[t].spare);
        });
        std::vector<TCandidate> candidates;
        for (TWork &w : work)
            candidates.insert(candidates.end(), w.candidates.begin(), w.candidates.end());
        work = {};
        return Judge(candidates);
    }

private:
    std::string_view Last(int r) const { return table_.Cells(column::kLastName, r); }
    std::string_view First(int r) const { return table_.Cells(column::kFirstName, r); }
    const TRowKeys &Keys(int r) const { return keys_[static_cast<std::size_t>(r)]; }
    TKey Evidence(int kind, int r) const {
        return evidence_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(r)];
    }

    // One pass over the rows: their keys, the first byte of the coarse last
    // name key, and their evidence. The sorted rows lie all over memory, so
    // each row's cells and texts are fetched some rows ahead; a large table is
    // cut into parts, each done on a thread of its own.
    bool Threaded() const { return rows_ >= kThreadedFrom && std::thread::hardware_concurrency() > 1; }
    unsigned Parts() const { return Threaded() ? std::min(std::thread::hardware_concurrency(), kMostThreads) : 1; }

    void ComputeKeys() {
        const auto rows = static_cast<std::size_t>(rows_);
        keys_.assign(rows, TRowKeys{});
        initials_.assign(rows, 0);
        for (auto &hashes : evidence_)
            hashes.assign(rows, 0);
        const unsigned parts = Parts();
        const int step = (rows_ - 1 + static_cast<int>(parts) - 1) / static_cast<int>(parts);
        RunTasks(parts, Threaded(), [&](unsigned p) {
            const int begin = 1 + static_cast<int>(p) * step;
            ComputeKeysOf(begin, std::min(rows_, begin + step));
        });
        // The window compares rows within runs of one initial of the coarse
        // last-name key; an empty key makes a run of its own.
        run_.assign(rows, 0);
        int run = 0;
        for (std::size_t r = 1; r < rows; ++r) {
            if (r == 1 || initials_[r] != initials_[r - 1])
                ++run;
            run_[r] = run;
        }
    }

    void ComputeKeysOf(int begin, int end) {
        constexpr int kRowsAhead = 16, kTextsAhead = 8;
        TKeyTexts texts;
        std::string value, scratch;
        for (int r = begin; r < end; ++r) {
            if (r + kRowsAhead < end)
                TTableMemory::PrefetchRow(table_, r + kRowsAhead);
            if (r + kTextsAhead < end)
                for (const int c : kReadColumns)
                    if (c < table_.ColCount())
                        Prefetch(table_.Text(table_.CellRef(c, r + kTextsAhead)).data());
            KeyTextsInto(Last(r), First(r), texts, scratch);
            TRowKeys &k = keys_[static_cast<std::size_t>(r)];
            k = {KeyHash(texts.pl), KeyHash(texts.pf), KeyHash(texts.wl), KeyHash(texts.wf), KeyHash(texts.cl),
                 KeyHash(texts.cf), KeyHash(texts.ql), KeyHash(texts.fl), KeyHash(texts.ff),
                 SecondHash(texts.fl), SecondHash(texts.ff)};
            initials_[static_cast<std::size_t>(r)] =
                texts.pl.empty() ? 256 : static_cast<unsigned char>(texts.pl.front());
            for (int kind = 0; kind < kPairEvidenceCount; ++kind) {
                EvidenceValue(table_, r, kind, value, scratch);
                evidence_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(r)] = KeyHash(value);
            }
        }
    }

    // A value held by more than kCommonValueRows rows is a placeholder, not evidence.
    void DropCommonValues() {
        std::vector<TEntry> entries, spare;
        for (auto &hashes : evidence_) {
            entries.clear();
            for (std::size_t r = 1; r < hashes.size(); ++r)
                if (hashes[r] != 0)
                    entries.push_back({hashes[r], static_cast<int>(r)});
            SortByKey(entries, spare);
            ForEachGroup(entries, [&](std::size_t begin, std::size_t end) {
                if (end - begin > kCommonValueRows)
                    for (std::size_t i = begin; i < end; ++i)
                        hashes[static_cast<std::size_t>(entries[i].row)] = 0;
            });
        }
    }

    bool AgreeBefore(std::size_t combo, const TRowKeys &a, const TRowKeys &b) const {
        for (std::size_t c = 0; c < combo; ++c)
            if (AgreeIn(kCombos[c], a, b))
                return true;
        return false;
    }

    // Each blocking in turn; a pair that an earlier one joined is left to it.
    void FindAgreeingNames(TWork &w) const {
        for (std::size_t c = 0; c < kComboCount; ++c) {
            const TCombo &combo = kCombos[c];
            w.entries.clear();
            for (int r = 1; r < rows_; ++r) {
                const TRowKeys &k = Keys(r);
                // The coarse keys pair empty names as the window does; the
                // folded ones leave a name that folds to nothing alone.
                if (c > 0 && (k.*combo.last == kEmptyKey || k.*combo.first == kEmptyKey))
                    continue;
                w.entries.push_back({Mix(k.*combo.last, k.*combo.first), r});
            }
            SortByKey(w.entries, w.spare);
            ForEachGroup(w.entries, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    for (std::size_t j = i + 1; j < end; ++j) {
                        const int a = w.entries[i].row, b = w.entries[j].row; // a < b: the sort keeps row order
                        if (AgreeIn(combo, Keys(a), Keys(b)) && !AgreeBefore(c, Keys(a), Keys(b)))
                            w.candidates.push_back({a, b, TJoin::Agree, static_cast<std::uint8_t>(c)});
                    }
            });
        }
    }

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
    void FindSwaps(TWork &w) const {
        w.entries.clear();
        for (int r = 1; r < rows_; ++r) {
            const TRowKeys &k = Keys(r);
            if (k.wl == k.wf || k.wl == kEmptyKey || k.wf == kEmptyKey)
                continue;
            // One key for both ways of writing the two names, then the way in its lowest bit.
            const TKey both = Mix(std::min(k.wl, k.wf), std::max(k.wl, k.wf));
            w.entries.push_back({(both & ~TKey{1}) | (k.wl > k.wf ? 1 : 0), r});
        }
        SortByKey(w.entries, w.spare);
        const std::span<const TEntry> all(w.entries);
        for (std::size_t i = 0; i < all.size();) {
            std::size_t split = i + 1;
            while (split < all.size() && all[split].key == all[i].key)
                ++split;
            std::size_t end = split;
            if ((all[i].key & 1) == 0)
                while (end < all.size() && all[end].key == (all[i].key | 1))
                    ++end;
            if (end > split) {
                const std::span<const TEntry> one = all.subspan(i, split - i), other = all.subspan(split, end - split);
                JoinGroups(one, other, std::min(one.size(), other.size()) <= kRareSpellingRows, TJoin::Swap, w);
            }
            i = end;
        }
    }

    // Rows whose whole folded `edited` names are one letter apart and whose
    // `same` keys are equal. The distinct names are indexed by their
    // deletion neighbourhood (each name and the names one deletion away from
    // it): two names one edit apart share one of these. Their rows are then
    // joined through the rows ordered by (name, other key).
    void FindEdits(TKey TRowKeys::*edited, TKey TRowKeys::*edited2, TKey TRowKeys::*same, int column,
                   TJoin join, TWork &w) const {
        // The rows ordered by name (both its hashes), then by the other key.
        struct TEditRow {
            TKey name, name2, same;
            int row;
        };
        std::vector<TEditRow> rows, spare;
        for (int r = 1; r < rows_; ++r)
            if (const TRowKeys &k = Keys(r); k.*same != kEmptyKey && k.*edited != kEmptyKey)
                rows.push_back({k.*edited, k.*edited2, k.*same, r});
        SortBy(rows, spare, [](const TEditRow &e) { return e.same; });
        SortBy(rows, spare, [](const TEditRow &e) { return e.name2; });
        SortBy(rows, spare, [](const TEditRow &e) { return e.name; });
        std::vector<TEditRow>().swap(spare);

        // The distinct names: their rows, their texts one after another, and
        // 64 bits of their other keys, so that two names that share none are
        // passed over without a look at their rows.
        struct TName {
            std::size_t begin, end; // in rows
            std::size_t textEnd;    // in texts
        };
        std::vector<TName> names;
        std::vector<std::uint64_t> others;
        std::string texts, scratch;
        for (std::size_t i = 0; i < rows.size();) {
            std::size_t j = i + 1;
            std::uint64_t mask = std::uint64_t{1} << (rows[i].same & 63);
            for (; j < rows.size() && rows[j].name == rows[i].name && rows[j].name2 == rows[i].name2; ++j)
                mask |= std::uint64_t{1} << (rows[j].same & 63);
            FoldNameInto(table_.Cells(column, rows[i].row), kFoldAll, scratch);
            if (scratch.size() + 1 >= kEditMinLength && scratch.size() <= kEditMaxLength) {
                texts += scratch;
                names.push_back({i, j, texts.size()});
                others.push_back(mask);
            }
            i = j;
        }
        const auto textOf = [&](std::size_t n) {
            const std::size_t begin = n == 0 ? 0 : names[n - 1].textEnd;
            return std::string_view(texts).substr(begin, names[n].textEnd - begin);
        };

        // (hash of a variant, name)
        std::vector<TEntry> &variants = w.entries;
        variants.clear();
        std::string variant;
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::string_view text = textOf(n);
            variants.push_back({KeyHash(text), static_cast<int>(n)});
            for (std::size_t d = 0; d < text.size(); ++d) {
                if (d > 0 && text[d] == text[d - 1])
                    continue; // the same variant as the deletion before
                variant.assign(text.substr(0, d));
                variant += text.substr(d + 1);
                variants.push_back({KeyHash(variant), static_cast<int>(n)});
            }
        }
        SortByKey(variants, w.spare);
        std::vector<std::pair<int, int>> neighbours;
        const bool firstName = join == TJoin::EditFirst;
        ForEachGroup(variants, [&](std::size_t begin, std::size_t end) {
            if (end - begin > kMostNamesPerVariant)
                return;
            for (std::size_t i = begin; i < end; ++i)
                for (std::size_t j = i + 1; j < end; ++j) {
                    const int x = variants[i].row, y = variants[j].row;
                    if (x != y && (others[static_cast<std::size_t>(x)] & others[static_cast<std::size_t>(y)]) &&
                        IsEditPair(textOf(static_cast<std::size_t>(x)), textOf(static_cast<std::size_t>(y)), firstName))
                        neighbours.emplace_back(std::min(x, y), std::max(x, y));
                }
        });
        std::sort(neighbours.begin(), neighbours.end());
        neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());

        // The other key of each row, beside it, for the searches below.
        std::vector<TKey> sameKeys(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            sameKeys[i] = rows[i].same;
        const std::span<const TEditRow> all(rows);
        for (const auto &[x, y] : neighbours) {
            const TName *small = &names[static_cast<std::size_t>(x)], *large = &names[static_cast<std::size_t>(y)];
            if (small->end - small->begin > large->end - large->begin)
                std::swap(small, large);
            const bool rare = small->end - small->begin <= kRareSpellingRows;
            // Each group of the smaller name's rows with one other key, found
            // among the larger name's rows (ordered by that key) by bisection.
            const auto largeBegin = sameKeys.begin() + static_cast<std::ptrdiff_t>(large->begin);
            const auto largeEnd = sameKeys.begin() + static_cast<std::ptrdiff_t>(large->end);
            for (std::size_t i = small->begin; i < small->end;) {
                std::size_t j = i + 1;
                while (j < small->end && sameKeys[j] == sameKeys[i])
                    ++j;
                const auto [from, to] = std::equal_range(largeBegin, largeEnd, sameKeys[i]);
                if (from != to)
                    JoinGroups(all.subspan(i, j - i),
                               all.subspan(static_cast<std::size_t>(from - sameKeys.begin()),
                                           static_cast<std::size_t>(to - from)),
                               rare, join, w);
                i = j;
            }
        }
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
        p.inReport = bothSame && run_[static_cast<std::size_t>(c.a)] == run_[static_cast<std::size_t>(c.b)];
        return true;
    }

    std::vector<TPair> Judge(const std::vector<TCandidate> &candidates) const {
        std::vector<TPair> pairs(candidates.size());
        std::vector<std::uint8_t> kept(candidates.size());
        const unsigned parts = Parts();
        const std::size_t step = (candidates.size() + parts - 1) / parts;
        RunTasks(parts, Threaded(), [&](unsigned p) {
            TJudging judging;
            for (std::size_t i = p * step; i < std::min(candidates.size(), (p + 1) * step); ++i)
                kept[i] = JudgeOne(candidates[i], judging, pairs[i]);
        });
        std::size_t n = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (kept[i])
                pairs[n++] = pairs[i];
        pairs.resize(n);
        std::sort(pairs.begin(), pairs.end(), [](const TPair &x, const TPair &y) {
            return std::tie(x.strength, x.first, x.second) < std::tie(y.strength, y.first, y.second);
        });
        return pairs;
    }

    const TCellTable &table_;
    const int rows_;
    std::vector<TRowKeys> keys_;
    std::vector<int> initials_, run_;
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
