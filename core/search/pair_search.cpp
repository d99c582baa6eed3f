#include "search/pair_search.h"

#include "export_layout.h"
#include "search/name_folding.h"
#include "search/name_normalization.h"

#include <algorithm>
#include <bit> // hash table size
#include <functional> // std::hash of the keys
#include <span>
#include <tuple>
#include <utility>

namespace vimorel {

namespace {

// ---- Interned keys --------------------------------------------------------------------
// Every key text once, numbered from 0 (the empty text); rows keep numbers,
// so that keys compare and group as integers.
class TInterner {
public:
    TInterner() { Intern({}); }

    std::uint32_t Intern(std::string_view text) {
        if (4 * (count_ + 1) > 3 * slots_.size())
            Grow();
        const std::uint64_t h = hash_(text);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
            const std::uint32_t id = slots_[s];
            if (id == kFree) {
                slots_[s] = Add(text, h);
                return slots_[s];
            }
            if (hashes_[id] == h && Text(id) == text)
                return id;
        }
    }
    std::string_view Text(std::uint32_t id) const {
        return std::string_view(bytes_).substr(ends_[id], ends_[id + 1] - ends_[id]);
    }

private:
    static constexpr std::uint32_t kFree = UINT32_MAX;

    std::uint32_t Add(std::string_view text, std::uint64_t h) {
        bytes_ += text;
        ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        hashes_.push_back(h);
        return count_++;
    }
    void Grow() {
        std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, 2 * slots_.size()), kFree);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t id = 0; id < count_; ++id) {
            std::size_t s = hashes_[id] & mask;
            while (slots[s] != kFree)
                s = (s + 1) & mask;
            slots[s] = id;
        }
        slots_ = std::move(slots);
    }

    std::hash<std::string_view> hash_;
    std::vector<std::uint32_t> slots_;
    std::string bytes_;
    std::vector<std::uint32_t> ends_{0};
    std::vector<std::uint64_t> hashes_;
    std::uint32_t count_ = 0;
};

constexpr std::uint32_t kEmptyKey = 0;

// ---- Keys and evidence of each row ----------------------------------------------------
struct TRowKeys {
    std::uint32_t pl, pf; // the coarse keys of the last and first names
    std::uint32_t wl, wf; // the folded keys (kFoldAll)
    std::uint32_t cl, cf; // folded keys that still cut at hyphens and spaces
    std::uint32_t ql;     // the folded key of the last name without its particles
    std::uint32_t fl, ff; // the whole folded names, for one edit
};

constexpr unsigned kCutFold = kFoldAll & ~(kFoldHyphens | kFoldSpaces);

// The blockings of names that agree: pairs of (last-name key, first-name key).
struct TCombo {
    std::uint32_t TRowKeys::*last;
    std::uint32_t TRowKeys::*first;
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

// The evidence columns, in the order of their bits.
constexpr int kEvidenceColumns[kPairEvidenceCount] = {column::kEmail, column::kTelephone,
                                                      column::kPupilIdentifier, column::kAddress,
                                                      column::kActivationCode};

std::string_view Trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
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
    int a, b; // a < b
    TJoin join;
};

class TPairSearch {
public:
    explicit TPairSearch(const TCellTable &table) : table_(table), rows_(table.RowCount()) {}

    std::vector<TPair> Run() {
        ComputeKeys();
        ComputeEvidence();
        FindAgreeingNames();
        FindSwaps();
        FindEdits(&TRowKeys::fl, &TRowKeys::wf, TJoin::EditLast, false);
        FindEdits(&TRowKeys::ff, &TRowKeys::wl, TJoin::EditFirst, true);
        return Judge();
    }

private:
    std::string_view Last(int r) const { return table_.Cells(column::kLastName, r); }
    std::string_view First(int r) const { return table_.Cells(column::kFirstName, r); }
    const TRowKeys &Keys(int r) const { return keys_[static_cast<std::size_t>(r)]; }

    void ComputeKeys() {
        keys_.resize(static_cast<std::size_t>(rows_));
        run_.assign(static_cast<std::size_t>(rows_), 0);
        std::string key, folded, scratch;
        const auto intern = [this](const std::string &text) { return interner_.Intern(text); };
        int run = 0, previousInitial = -1;
        for (int r = 1; r < rows_; ++r) {
            TRowKeys &k = keys_[static_cast<std::size_t>(r)];
            const std::string_view last = Last(r), first = First(r);
            NormalizeNameInto(last, key);
            k.pl = intern(key);
            // The window compares rows within runs of one initial of the
            // coarse last-name key; an empty key makes a run of its own.
            const int initial = key.empty() ? 256 : static_cast<unsigned char>(key.front());
            if (initial != previousInitial)
                ++run;
            previousInitial = initial;
            run_[static_cast<std::size_t>(r)] = run;
            NormalizeNameInto(first, key);
            k.pf = intern(key);

            FoldNameInto(last, kFoldAll, folded);
            k.fl = intern(folded);
            NormalizeNameInto(folded, key);
            k.wl = intern(key);
            FoldedKeyInto(last, kCutFold, scratch, key);
            k.cl = intern(key);
            const std::size_t particle = LeadingParticleLength(last);
            if (particle == 0) {
                k.ql = k.wl;
            } else {
                FoldedKeyInto(last.substr(particle), kFoldAll, scratch, key);
                k.ql = intern(key);
            }

            FoldNameInto(first, kFoldAll, folded);
            k.ff = intern(folded);
            NormalizeNameInto(folded, key);
            k.wf = intern(key);
            FoldedKeyInto(first, kCutFold, scratch, key);
            k.cf = intern(key);
        }
    }

    // A hash of each row's evidence values (0: none); a value held by more
    // than kCommonValueRows rows is dropped as a placeholder.
    void ComputeEvidence() {
        const std::hash<std::string_view> hash;
        std::string value, scratch;
        for (int kind = 0; kind < kPairEvidenceCount; ++kind) {
            auto &hashes = evidence_[static_cast<std::size_t>(kind)];
            hashes.assign(static_cast<std::size_t>(rows_), 0);
            for (int r = 1; r < rows_; ++r) {
                EvidenceValue(table_, r, kind, value, scratch);
                if (!value.empty())
                    hashes[static_cast<std::size_t>(r)] = std::max<std::uint64_t>(hash(value), 1);
            }
            std::vector<std::uint64_t> sorted;
            for (const std::uint64_t h : hashes)
                if (h != 0)
                    sorted.push_back(h);
            std::sort(sorted.begin(), sorted.end());
            std::vector<std::uint64_t> common;
            for (std::size_t i = 0; i < sorted.size();) {
                std::size_t j = i;
                while (j < sorted.size() && sorted[j] == sorted[i])
                    ++j;
                if (j - i > kCommonValueRows)
                    common.push_back(sorted[i]);
                i = j;
            }
            if (common.empty())
                continue;
            for (std::uint64_t &h : hashes)
                if (std::binary_search(common.begin(), common.end(), h))
                    h = 0;
        }
    }

    bool AgreeBefore(std::size_t combo, const TRowKeys &a, const TRowKeys &b) const {
        for (std::size_t c = 0; c < combo; ++c)
            if (AgreeIn(kCombos[c], a, b))
                return true;
        return false;
    }

    struct TEntry {
        std::uint64_t key;
        int row;
        bool operator<(const TEntry &o) const { return key < o.key || (key == o.key && row < o.row); }
    };

    // Each blocking in turn; a pair that an earlier one joined is left to it.
    void FindAgreeingNames() {
        std::vector<TEntry> entries;
        for (std::size_t c = 0; c < kComboCount; ++c) {
            const TCombo &combo = kCombos[c];
            entries.clear();
            for (int r = 1; r < rows_; ++r) {
                const TRowKeys &k = Keys(r);
                // The coarse keys pair empty names as the window does; the
                // folded ones leave a name that folds to nothing alone.
                if (c > 0 && (k.*combo.last == kEmptyKey || k.*combo.first == kEmptyKey))
                    continue;
                entries.push_back({std::uint64_t{k.*combo.last} << 32 | k.*combo.first, r});
            }
            std::sort(entries.begin(), entries.end());
            ForEachGroup(entries, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    for (std::size_t j = i + 1; j < end; ++j) {
                        const int a = entries[i].row, b = entries[j].row;
                        if (!AgreeBefore(c, Keys(a), Keys(b)))
                            candidates_.push_back({a, b, TJoin::Agree});
                    }
            });
        }
    }

    template <typename TEach> static void ForEachGroup(const std::vector<TEntry> &entries, TEach each) {
        for (std::size_t i = 0; i < entries.size();) {
            std::size_t j = i + 1;
            while (j < entries.size() && entries[j].key == entries[i].key)
                ++j;
            if (j - i > 1)
                each(i, j);
            i = j;
        }
    }

    // Pairs between two groups of rows joined by an edit or a swap: all of
    // them for small groups, only those that share evidence between two large ones.
    void JoinGroups(std::span<const TEntry> one, std::span<const TEntry> other, TJoin join) {
        const auto add = [&](int x, int y) {
            const int a = std::min(x, y), b = std::max(x, y);
            if (!AgreeBefore(kComboCount, Keys(a), Keys(b)))
                candidates_.push_back({a, b, join});
        };
        if (one.size() * other.size() <= kFullCrossPairs) {
            for (const TEntry &x : one)
                for (const TEntry &y : other)
                    add(x.row, y.row);
            return;
        }
        std::vector<TEntry> values; // (evidence hash, row), the side in the row's sign
        for (int kind = 0; kind < kPairEvidenceCount; ++kind) {
            if (((1u << kind) & kStrongEvidence) == 0)
                continue;
            const auto &hashes = evidence_[static_cast<std::size_t>(kind)];
            for (const TEntry &x : one)
                if (const std::uint64_t h = hashes[static_cast<std::size_t>(x.row)]; h != 0)
                    values.push_back({h, x.row});
            for (const TEntry &y : other)
                if (const std::uint64_t h = hashes[static_cast<std::size_t>(y.row)]; h != 0)
                    values.push_back({h, -y.row});
        }
        std::sort(values.begin(), values.end());
        std::vector<std::pair<int, int>> found;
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
    void FindSwaps() {
        std::vector<TEntry> entries;
        for (int r = 1; r < rows_; ++r) {
            const TRowKeys &k = Keys(r);
            if (k.wl == k.wf || k.wl == kEmptyKey || k.wf == kEmptyKey)
                continue;
            entries.push_back({std::uint64_t{std::min(k.wl, k.wf)} << 32 | std::max(k.wl, k.wf), r});
        }
        // Within a group, the rows written one way come before those written the other.
        std::sort(entries.begin(), entries.end(), [this](const TEntry &x, const TEntry &y) {
            const bool xSwapped = Keys(x.row).wl > Keys(x.row).wf, ySwapped = Keys(y.row).wl > Keys(y.row).wf;
            return std::tie(x.key, xSwapped, x.row) < std::tie(y.key, ySwapped, y.row);
        });
        ForEachGroup(entries, [&](std::size_t begin, std::size_t end) {
            std::size_t split = begin;
            while (split < end && Keys(entries[split].row).wl < Keys(entries[split].row).wf)
                ++split;
            if (split == begin || split == end)
                return;
            const std::span<const TEntry> all(entries);
            JoinGroups(all.subspan(begin, split - begin), all.subspan(split, end - split), TJoin::Swap);
        });
    }

    // Rows whose whole folded `edited` names are one letter apart and whose
    // `same` keys are equal. The distinct names are indexed by their
    // deletion neighbourhood (each name and the names one deletion away from
    // it): two names one edit apart share one of these. Their rows are then
    // joined through an index of rows by (name, other key).
    void FindEdits(std::uint32_t TRowKeys::*edited, std::uint32_t TRowKeys::*same, TJoin join, bool firstName) {
        std::vector<TEntry> rows;
        for (int r = 1; r < rows_; ++r) {
            const TRowKeys &k = Keys(r);
            if (k.*same == kEmptyKey)
                continue;
            const std::size_t length = interner_.Text(k.*edited).size();
            if (length >= kEditMinLength - 1 && length <= kEditMaxLength)
                rows.push_back({std::uint64_t{k.*edited} << 32 | k.*same, r});
        }
        std::sort(rows.begin(), rows.end());

        // The variants of each distinct name: (hash of the variant, name).
        const std::hash<std::string_view> hash;
        std::vector<TEntry> variants;
        std::string variant;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto name = static_cast<std::uint32_t>(rows[i].key >> 32);
            if (i > 0 && static_cast<std::uint32_t>(rows[i - 1].key >> 32) == name)
                continue;
            const std::string_view text = interner_.Text(name);
            const auto id = static_cast<int>(name);
            variants.push_back({hash(text), id});
            for (std::size_t d = 0; d < text.size(); ++d) {
                if (d > 0 && text[d] == text[d - 1])
                    continue; // the same variant as the deletion before
                variant.assign(text.substr(0, d));
                variant += text.substr(d + 1);
                variants.push_back({hash(variant), id});
            }
        }
        std::sort(variants.begin(), variants.end());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> neighbours;
        ForEachGroup(variants, [&](std::size_t begin, std::size_t end) {
            if (end - begin > kMostNamesPerVariant)
                return;
            for (std::size_t i = begin; i < end; ++i)
                for (std::size_t j = i + 1; j < end; ++j) {
                    const auto x = static_cast<std::uint32_t>(variants[i].row);
                    const auto y = static_cast<std::uint32_t>(variants[j].row);
                    if (x != y && IsEditPair(interner_.Text(x), interner_.Text(y), firstName))
                        neighbours.emplace_back(std::min(x, y), std::max(x, y));
                }
        });
        std::sort(neighbours.begin(), neighbours.end());
        neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());

        const std::span<const TEntry> all(rows);
        const auto rangeOf = [&all](std::uint32_t name) {
            const auto begin = std::lower_bound(all.begin(), all.end(), TEntry{std::uint64_t{name} << 32, 0});
            const auto end = std::lower_bound(begin, all.end(), TEntry{std::uint64_t{name + 1} << 32, 0});
            return all.subspan(static_cast<std::size_t>(begin - all.begin()), static_cast<std::size_t>(end - begin));
        };
        for (const auto &[x, y] : neighbours) {
            std::span<const TEntry> one = rangeOf(x), other = rangeOf(y);
            // Both ranges are ordered by the other key: walk them side by side.
            while (!one.empty() && !other.empty()) {
                const auto keyOne = static_cast<std::uint32_t>(one.front().key);
                const auto keyOther = static_cast<std::uint32_t>(other.front().key);
                if (keyOne < keyOther) {
                    one = one.subspan(1);
                } else if (keyOther < keyOne) {
                    other = other.subspan(1);
                } else {
                    std::size_t n = 1, m = 1;
                    while (n < one.size() && static_cast<std::uint32_t>(one[n].key) == keyOne)
                        ++n;
                    while (m < other.size() && static_cast<std::uint32_t>(other[m].key) == keyOne)
                        ++m;
                    JoinGroups(one.first(n), other.first(m), join);
                    one = one.subspan(n);
                    other = other.subspan(m);
                }
            }
        }
    }

    // One edit apart and long enough; for first names, not a name and the
    // same with a final E (Louis and Louise, Michel and Michele are two people).
    static bool IsEditPair(std::string_view x, std::string_view y, bool firstName) {
        if (std::min(x.size(), y.size()) < kEditMinLength - 1 || std::max(x.size(), y.size()) < kEditMinLength)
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

    unsigned EvidenceOf(int a, int b) {
        unsigned evidence = 0;
        for (int kind = 0; kind < kPairEvidenceCount; ++kind) {
            const auto &hashes = evidence_[static_cast<std::size_t>(kind)];
            const std::uint64_t h = hashes[static_cast<std::size_t>(a)];
            if (h == 0 || h != hashes[static_cast<std::size_t>(b)])
                continue;
            EvidenceValue(table_, a, kind, valueA_, scratch_);
            EvidenceValue(table_, b, kind, valueB_, scratch_);
            if (valueA_ == valueB_)
                evidence |= 1u << kind;
        }
        return evidence;
    }

    std::vector<TPair> Judge() {
        std::vector<TPair> pairs;
        pairs.reserve(candidates_.size());
        for (const TCandidate &c : candidates_) {
            const TRowKeys &ka = Keys(c.a), &kb = Keys(c.b);
            TPair p;
            p.first = c.a;
            p.second = c.b;
            p.evidence = EvidenceOf(c.a, c.b);
            unsigned last = 0, first = 0, extra = 0;
            switch (c.join) {
            case TJoin::Agree:
                last = reasons_.NameReasons(Last(c.a), Last(c.b), ka.pl == kb.pl, true);
                first = reasons_.NameReasons(First(c.a), First(c.b), ka.pf == kb.pf, false);
                break;
            case TJoin::EditLast:
                first = reasons_.NameReasons(First(c.a), First(c.b), ka.pf == kb.pf, false);
                extra = kReasonOneLetter;
                break;
            case TJoin::EditFirst:
                last = reasons_.NameReasons(Last(c.a), Last(c.b), ka.pl == kb.pl, true);
                extra = kReasonOneLetter;
                break;
            case TJoin::Swap:
                last = reasons_.NameReasons(Last(c.a), First(c.b), ka.pl == kb.pf, false);
                first = reasons_.NameReasons(First(c.a), Last(c.b), ka.pf == kb.pl, false);
                extra = kReasonSwap;
                break;
            }
            const bool bothSame = c.join == TJoin::Agree && last == kReasonSameKeys && first == kReasonSameKeys;
            p.reasons = bothSame ? kReasonSameKeys : ((last | first) & ~kReasonSameKeys) | extra;
            if (p.evidence & kStrongEvidence)
                p.strength = TPairStrength::Strong;
            else
                p.strength = c.join == TJoin::Agree ? TPairStrength::Medium : TPairStrength::Weak;
            p.inReport = ka.pl == kb.pl && ka.pf == kb.pf &&
                         run_[static_cast<std::size_t>(c.a)] == run_[static_cast<std::size_t>(c.b)];
            pairs.push_back(p);
        }
        std::vector<TCandidate>().swap(candidates_);
        std::sort(pairs.begin(), pairs.end(), [](const TPair &x, const TPair &y) {
            return std::tie(x.strength, x.first, x.second) < std::tie(y.strength, y.first, y.second);
        });
        return pairs;
    }

    const TCellTable &table_;
    const int rows_;
    TInterner interner_;
    std::vector<TRowKeys> keys_;
    std::vector<int> run_;
    std::array<std::vector<std::uint64_t>, kPairEvidenceCount> evidence_;
    std::vector<TCandidate> candidates_;
    TReasonFinder reasons_;
    std::string valueA_, valueB_, scratch_;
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
