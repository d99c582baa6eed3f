#include "search/pairs/pair_judging.h"

#include "export_layout.h"
#include "search/pairs/one_edit.h"
#include "search/pairs/pair_blockings.h"
#include "search/pairs/pair_evidence.h"
#include "search/report/name_normalization.h"
#include "support/parallel_parts.h"
#include "support/prefetch.h"
#include "support/radix_sort.h"
#include "table/table_memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace vimorel::pairs {

namespace {

// The fold classes (name_folding.h) that change a byte under some fold. A
// fold reads each byte alone, so that a name's folds under two sets of
// classes are the same when the sets differ only by classes that change
// none of its bytes. Each byte's are found once, when first asked for.
unsigned ChangingClasses(std::string_view name) {
    constexpr unsigned kClasses = kFoldAll | kFoldTransliterations;
    constexpr std::uint8_t kKnown = 0x80;
    static_assert((kClasses & kKnown) == 0);
    static std::array<std::atomic<std::uint8_t>, 256> ofByte{};
    unsigned classes = 0;
    for (const char c : name) {
        std::atomic<std::uint8_t> &of = ofByte[static_cast<unsigned char>(c)];
        std::uint8_t known = of.load(std::memory_order_relaxed);
        if (known == 0) {
            std::array<std::string, kClasses + 1> folds;
            for (unsigned fold = 0; fold <= kClasses; ++fold)
                FoldNameInto(std::string_view(&c, 1), fold, folds[fold]);
            known = kKnown;
            for (unsigned fold = 0; fold <= kClasses; ++fold)
                for (unsigned one = 1; one <= kClasses; one <<= 1)
                    if ((fold & one) == 0 && folds[fold] != folds[fold | one])
                        known |= static_cast<std::uint8_t>(one);
            of.store(known, std::memory_order_relaxed);
        }
        classes |= known & ~kKnown;
    }
    return classes;
}

class TReasonFinder {
public:
    // The classes to fold for the two names' keys to agree, as reasons: from
    // a fold under which they agree, each class is given back while they
    // still do, so that only the needed ones stay. Returns false when no fold
    // makes them agree. The transliterations spell Ä otherwise than the
    // accents do: with an Ä Ö Ü or ß, each fold is tried with them first.
    // Whether the keys agree is asked once for each set of the classes that
    // change the names (ChangingClasses), the only ones that can tell folds apart.
    bool FoldReasons(std::string_view x, std::string_view y, unsigned &reasons) {
        constexpr unsigned kStarts[] = {kFoldAll, kCutFold, kFoldAll & ~kFoldHyphens,
                                        kFoldAll & ~kFoldSpaces};
        const unsigned changing = ChangingClasses(x) | ChangingClasses(y);
        const bool spelt = (changing & kFoldTransliterations) != 0; // an Ä Ö Ü or ß
        agree_.fill(kUnasked);
        const auto agree = [&](unsigned classes) {
            std::uint8_t &answer = agree_[classes & changing];
            if (answer == kUnasked)
                answer = Agree(x, y, classes & changing) ? 1 : 0;
            return answer == 1;
        };
        for (std::size_t i = 0; i < 2 * std::size(kStarts); ++i) {
            const bool withTransliterations = i % 2 == 0;
            if (withTransliterations && !spelt)
                continue;
            const unsigned start = kStarts[i / 2] | (withTransliterations ? kFoldTransliterations : 0u);
            if (!agree(start))
                continue;
            unsigned classes = start;
            for (const TReasonKind &kind : kReasonKinds)
                if (kind.foldClass != 0 && (classes & kind.foldClass) && agree(classes & ~kind.foldClass))
                    classes &= ~kind.foldClass;
            reasons = 0;
            for (const TReasonKind &kind : kReasonKinds)
                if (classes & kind.foldClass)
                    reasons |= kind.bit;
            return true;
        }
        return false;
    }

    // The reasons of one name (last or first) of two rows; kReasonSameKeys
    // when their coarse keys are equal. For last names, particles() gives
    // their LeadingParticleLength.
    template <typename TParticles>
    unsigned NameReasons(std::string_view x, std::string_view y, bool sameCoarseKey, bool lastName,
                         TParticles particles) {
        if (sameCoarseKey)
            return kReasonSameKeys;
        unsigned reasons = 0;
        if (FoldReasons(x, y, reasons))
            return reasons;
        if (lastName) {
            const auto [px, py] = particles();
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
    static constexpr std::uint8_t kUnasked = 2;
    std::array<std::uint8_t, (kFoldAll | kFoldTransliterations) + 1> agree_;
    std::string scratch_, keyX_, keyY_;
};

// The keys the judging compares, on their hashes (TRowKeys) and texts (TLazyKeyTexts).
constexpr TNameKey kCoarseLast{TName::Last, TNameText::Coarse};
constexpr TNameKey kCoarseFirst{TName::First, TNameText::Coarse};
constexpr TNameKey kFoldedLast{TName::Last, TNameText::Folded};
constexpr TNameKey kFoldedFirst{TName::First, TNameText::Folded};
constexpr TNameKey kWholeLast{TName::Last, TNameText::Whole};
constexpr TNameKey kWholeFirst{TName::First, TNameText::Whole};

// The keys each blocking compares: its last name's, its first name's.
constexpr auto kBlockingKeys = [] {
    std::array<std::pair<TNameKey, TNameKey>, kBlockingCount> keys{};
    for (std::size_t c = 0; c < kBlockingCount; ++c)
        keys[c] = {{TName::Last, kBlockings[c].last}, {TName::First, kBlockings[c].first}};
    return keys;
}();

// The keys of a name that a blocking's own reason gives way to when one of
// them agrees: all those the name has but the whole name's and the sound key.
constexpr TNameText kOtherTexts[] = {TNameText::Coarse, TNameText::Folded, TNameText::Cut,
                                     TNameText::NoParticle, TNameText::Translit};

// The judging of candidates on one thread, with its scratch. Each row's key
// texts are made as the candidate's join asks for them (TLazyKeyTexts).
class TJudge {
public:
    TJudge(const TCellTable &table, const TRowKeys &keys, const TEvidenceHashes &evidence)
        : table_(table), keys_(keys), evidence_(evidence) {}

    // The pair of a candidate, or false when its join does not hold on the
    // texts, or when a row has no identifier (the pair is not listed, pair_search.cpp).
    bool Judge(const TCandidate &c, TPair &p) {
        a_.SetNames(Last(c.a), First(c.a));
        b_.SetNames(Last(c.b), First(c.b));
        if (!Confirmed(c) || !Identified(c))
            return false;
        p.first = c.a;
        p.second = c.b;
        p.evidence = shared_.Of(table_, evidence_, c.a, c.b);
        const bool bothSame = Reasons(c, p.reasons);
        p.strength = Strength(c, p.evidence);
        p.inReport = bothSame && OneRun(c);
        return true;
    }

private:
    std::string_view Last(int r) const { return table_.Cells(column::kLastName, r); }
    std::string_view First(int r) const { return table_.Cells(column::kFirstName, r); }

    // Whether the two rows' texts of one key are the same; without a look at
    // the texts when the rows have the same name (TRowKeys' numbers), or
    // when the key's hashes differ (`hashed`: not known to be equal).
    bool Same(const TCandidate &c, TNameKey key, bool hashed = true) {
        const std::vector<std::uint32_t> &numbers = key.name == TName::First ? keys_.firstOf : keys_.lastOf;
        if (numbers[static_cast<std::size_t>(c.a)] == numbers[static_cast<std::size_t>(c.b)])
            return true;
        return hashed ? SameAcross(c, key, key) : a_.Text(key) == b_.Text(key);
    }
    // Whether row a's text of one key is row b's of another.
    bool SameAcross(const TCandidate &c, TNameKey ofA, TNameKey ofB) {
        return keys_.Keys(c.a)[ofA] == keys_.Keys(c.b)[ofB] && a_.Text(ofA) == b_.Text(ofB);
    }

    // Whether a row has an identifier; the first row's is kept, as the candidates come by first row.
    bool Identified(int r) const { return HasIdentifier(ShownCell(table_, column::kIdentifier, r)); }
    bool Identified(const TCandidate &c) {
        if (c.a != identifiedRow_) {
            identifiedRow_ = c.a;
            identifiedA_ = Identified(c.a);
        }
        return identifiedA_ && Identified(c.b);
    }

    // Whether the two rows are in one run of the window's report: no run
    // begins after the first row, up to the second.
    bool OneRun(const TCandidate &c) {
        if (c.a != runRow_) {
            runRow_ = c.a;
            const auto next = std::upper_bound(keys_.runStarts.begin(), keys_.runStarts.end(), c.a);
            nextRun_ = next == keys_.runStarts.end() ? INT_MAX : *next;
        }
        return c.b < nextRun_;
    }

    // Strong evidence makes « fort »; but a pupil alone only when the folded
    // whole names agree: a pupil's two guardians share it by nature, and
    // those whose names only begin alike are most often its two parents.
    // The pupil alone makes the others « moyen ». Without strong evidence,
    // what the join makes of it.
    TPairStrength Strength(const TCandidate &c, unsigned evidence) {
        const unsigned strong = evidence & kStrongEvidence;
        if (strong == kEvidencePupil)
            return SameFoldedNames(c) ? TPairStrength::Strong : TPairStrength::Medium;
        if (strong != 0)
            return TPairStrength::Strong;
        return c.join == TJoin::Agree ? kBlockings[c.blocking].withoutEvidence : TPairStrength::Weak;
    }

    bool SameFoldedNames(const TCandidate &c) {
        if (Same(c, kWholeLast) && Same(c, kWholeFirst))
            return true;
        const auto spelt = [this](std::string_view x, std::string_view y) {
            FoldNameInto(x, kFoldAll | kFoldTransliterations, keyA_);
            FoldNameInto(y, kFoldAll | kFoldTransliterations, keyB_);
            return keyA_ == keyB_;
        };
        const std::string_view names[] = {Last(c.a), Last(c.b), First(c.a), First(c.b)};
        return std::any_of(std::begin(names), std::end(names),
                           [](std::string_view name) { return HoldsTransliterations(name); }) &&
               spelt(names[0], names[1]) && spelt(names[2], names[3]);
    }

    // The reason of one name of a pair that the blocking joined although no
    // other key of that name agrees: the blocking's own, or « une lettre »
    // when the names are one edit apart and the other name's folded keys
    // agree (the pair the edits would have joined, had the blocking not).
    unsigned OwnNameReason(const TCandidate &c, const TBlocking &blocking, bool lastName, unsigned reasons) {
        if (blocking.nameReason == 0)
            return reasons;
        const TName name = lastName ? TName::Last : TName::First;
        for (const TNameText text : kOtherTexts)
            if (IsNameKey({name, text}) && Same(c, {name, text}))
                return reasons;
        const bool otherFolded = Same(c, lastName ? kFoldedFirst : kFoldedLast);
        const TNameKey whole = lastName ? kWholeLast : kWholeFirst;
        return otherFolded && IsEditPair(a_.Text(whole), b_.Text(whole), !lastName) ? kReasonOneLetter
                                                                                    : blocking.nameReason;
    }

    // Whether what joined the two rows holds on their texts, not only on their hashes.
    bool Confirmed(const TCandidate &c) {
        switch (c.join) {
        case TJoin::Agree: {
            const auto &[last, first] = kBlockingKeys[c.blocking];
            // The blocking joined them on equal hashes of these keys.
            return Same(c, last, false) && Same(c, first, false);
        }
        case TJoin::EditLast:
            return Same(c, kFoldedFirst) && IsEditPair(a_.Text(kWholeLast), b_.Text(kWholeLast), false);
        case TJoin::EditFirst:
            return Same(c, kFoldedLast) && IsEditPair(a_.Text(kWholeFirst), b_.Text(kWholeFirst), true);
        case TJoin::Swap:
            break;
        }
        return SameAcross(c, kFoldedLast, kFoldedFirst) && SameAcross(c, kFoldedFirst, kFoldedLast);
    }

    // The reasons of a confirmed candidate, into `reasons`; whether both coarse keys are equal.
    bool Reasons(const TCandidate &c, unsigned &reasons) {
        const auto lastNames = [this, &c] {
            return reasons_.NameReasons(Last(c.a), Last(c.b), Same(c, kCoarseLast), true, [this] {
                return std::pair(a_.LastParticleLength(), b_.LastParticleLength());
            });
        };
        const auto noParticles = [] { return std::pair<std::size_t, std::size_t>(0, 0); };
        const auto firstNames = [&] {
            return reasons_.NameReasons(First(c.a), First(c.b), Same(c, kCoarseFirst), false, noParticles);
        };
        unsigned last = 0, first = 0, extra = 0;
        switch (c.join) {
        case TJoin::Agree: {
            const TBlocking &blocking = kBlockings[c.blocking];
            last = OwnNameReason(c, blocking, true, lastNames());
            first = OwnNameReason(c, blocking, false, firstNames());
            break;
        }
        case TJoin::EditLast:
            first = firstNames();
            extra = kReasonOneLetter;
            break;
        case TJoin::EditFirst:
            last = lastNames();
            extra = kReasonOneLetter;
            break;
        case TJoin::Swap:
            last = reasons_.NameReasons(Last(c.a), First(c.b), SameAcross(c, kCoarseLast, kCoarseFirst),
                                        false, noParticles);
            first = reasons_.NameReasons(First(c.a), Last(c.b), SameAcross(c, kCoarseFirst, kCoarseLast),
                                         false, noParticles);
            extra = kReasonSwap;
            break;
        }
        const bool bothSame = c.join == TJoin::Agree && last == kReasonSameKeys && first == kReasonSameKeys;
        reasons = bothSame ? kReasonSameKeys : ((last | first) & ~kReasonSameKeys) | extra;
        return bothSame;
    }

    const TCellTable &table_;
    const TRowKeys &keys_;
    const TEvidenceHashes &evidence_;
    TReasonFinder reasons_;
    TSharedEvidence shared_;
    TLazyKeyTexts a_, b_;
    std::string keyA_, keyB_;
    int identifiedRow_ = -1, runRow_ = -1; // the first row whose identifier and run were last asked for
    bool identifiedA_ = false;
    int nextRun_ = 0;
};

// How many candidates ahead the judging fetches a row's cells, then its names' texts.
constexpr std::size_t kFetchedAhead = 16, kTextsAhead = 8;

// The row's hash of every kind of evidence, fetched: one fetch a kind,
// unrolled at compile time.
template <std::size_t... Kind>
inline void PrefetchEvidence(const TEvidenceHashes &evidence, std::size_t row, std::index_sequence<Kind...>) {
    (Prefetch(&evidence.ofKind[Kind][row]), ...);
}

// The pairs of the candidates that hold and that keep(candidate, pair) keeps, in no order.
template <typename TKeep>
std::vector<TPair> Judged(const TCellTable &table, const TRowKeys &keys, const TEvidenceHashes &evidence,
                          const std::vector<TCandidate> &candidates, TKeep keep) {
    std::vector<TPair> pairs;
    TFirstFailure failure;
    // Candidates cost unequally (the blockings' first, the edits' after), so
    // the range is cut finer than one part a thread, each taken as a thread is free.
    const unsigned parts = PartsFor(candidates.size());
    FillInParts(pairs, candidates.size(), parts > 1 ? 4 * parts : 1,
                [&](unsigned, std::size_t begin, std::size_t end, TPair *out) {
                    TPair *const start = out;
                    failure.Watch([&] {
                        TJudge judge(table, keys, evidence);
                        for (std::size_t i = begin; i < end && ((i & 1023) != 0 || !failure.Failed()); ++i) {
                            // The second rows lie all over the table (a first row comes
                            // back candidate after candidate): their cells, name numbers
                            // and evidence are fetched some candidates ahead, then their
                            // names' texts.
                            if (i + kFetchedAhead < end) {
                                const auto b = static_cast<std::size_t>(candidates[i + kFetchedAhead].b);
                                TTableMemory::PrefetchRow(table, candidates[i + kFetchedAhead].b);
                                Prefetch(&keys.lastOf[b]);
                                Prefetch(&keys.firstOf[b]);
                                PrefetchEvidence(evidence, b, std::make_index_sequence<kPairEvidenceCount>{});
                            }
                            if (i + kTextsAhead < end) {
                                const int b = candidates[i + kTextsAhead].b;
                                Prefetch(table.Cells(column::kLastName, b).data());
                                Prefetch(table.Cells(column::kFirstName, b).data());
                            }
                            if (keep(candidates[i], nullptr) && judge.Judge(candidates[i], *out) &&
                                keep(candidates[i], out))
                                ++out;
                        }
                    });
                    return static_cast<std::size_t>(out - start);
                });
    return pairs;
}

// SortByRows, with `spare` to move the pairs through.
void SortByRows(std::vector<TPair> &pairs, std::vector<TPair> &spare) {
    // The rows shifted up to the top of the key, order kept: the threaded
    // sort cuts by the key's top byte, which rows below 2^24 all share.
    TKey most = 0;
    for (const TPair &p : pairs)
        most = std::max(most, static_cast<TKey>(p.second));
    const int shift = most == 0 ? 0 : std::countl_zero(most);
    SortBy(pairs, spare, [shift](const TPair &p) { return static_cast<TKey>(p.second) << shift; });
    SortBy(pairs, spare, [shift](const TPair &p) { return static_cast<TKey>(p.first) << shift; });
}

// Whether the two rows share a hash of a strong kind of evidence.
bool MayShareStrongEvidence(const TEvidenceHashes &evidence, int a, int b) {
    for (int kind = 0; kind < kPairEvidenceCount; ++kind)
        if (kEvidenceKinds[kind].strong)
            if (const TKey h = evidence.At(kind, a); h != 0 && h == evidence.At(kind, b))
                return true;
    return false;
}

} // namespace

void SortByRows(std::vector<TPair> &pairs) {
    std::vector<TPair> spare;
    SortByRows(pairs, spare);
}

std::vector<TPair> JudgeCandidates(const TCellTable &table, const TRowKeys &keys,
                                   const TEvidenceHashes &evidence,
                                   const std::vector<TCandidate> &candidates) {
    std::vector<TPair> pairs =
        Judged(table, keys, evidence, candidates, [](const TCandidate &, const TPair *) { return true; });
    // By strength, then first row, then second row (no two pairs have both rows alike).
    std::vector<TPair> spare;
    SortByRows(pairs, spare);
    SortBy(pairs, spare, [](const TPair &p) { return static_cast<TKey>(p.strength) << 24; });
    return pairs;
}

std::vector<TPair> JudgeOfStrength(const TCellTable &table, const TRowKeys &keys,
                                   const TEvidenceHashes &evidence, const std::vector<TCandidate> &candidates,
                                   TPairStrength strength) {
    std::vector<TPair> pairs =
        Judged(table, keys, evidence, candidates, [&](const TCandidate &c, const TPair *judged) {
            if (judged)
                return judged->strength == strength;
            return strength != TPairStrength::Strong || MayShareStrongEvidence(evidence, c.a, c.b);
        });
    SortByRows(pairs);
    return pairs;
}

} // namespace vimorel::pairs
