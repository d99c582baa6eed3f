#include "search/pairs/pair_judging.h"

#include "export_layout.h"
#include "search/pairs/one_edit.h"
#include "search/pairs/pair_blockings.h"
#include "search/pairs/pair_evidence.h"
#include "search/report/name_normalization.h"
#include "support/parallel_parts.h"
#include "support/radix_sort.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <string>
#include <string_view>

namespace vimorel::pairs {

namespace {

class TReasonFinder {
public:
    // The classes to fold for the two names' keys to agree, as reasons: from
    // a fold under which they agree, each class is given back while they
    // still do, so that only the needed ones stay. Returns false when no fold
    // makes them agree. The transliterations spell Ä otherwise than the
    // accents do: with an Ä Ö Ü or ß, each fold is tried with them first.
    bool FoldReasons(std::string_view x, std::string_view y, unsigned &reasons) {
        constexpr unsigned kStarts[] = {kFoldAll, kCutFold, kFoldAll & ~kFoldHyphens,
                                        kFoldAll & ~kFoldSpaces};
        const bool spelt = HoldsTransliterations(x) || HoldsTransliterations(y);
        for (std::size_t i = 0; i < 2 * std::size(kStarts); ++i) {
            const bool withTransliterations = i % 2 == 0;
            if (withTransliterations && !spelt)
                continue;
            const unsigned start = kStarts[i / 2] | (withTransliterations ? kFoldTransliterations : 0u);
            if (!Agree(x, y, start))
                continue;
            unsigned classes = start;
            for (const TReasonKind &kind : kReasonKinds)
                if (kind.foldClass != 0 && (classes & kind.foldClass) &&
                    Agree(x, y, classes & ~kind.foldClass))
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

// The judging of candidates on one thread, with its scratch.
class TJudge {
public:
    TJudge(const TCellTable &table, const TRowKeys &keys, const TEvidenceHashes &evidence)
        : table_(table), keys_(keys), evidence_(evidence) {}

    // The pair of a candidate, or false when its join does not hold on the texts.
    bool Judge(const TCandidate &c, TPair &p) {
        if (!Confirmed(c))
            return false;
        p.first = c.a;
        p.second = c.b;
        p.evidence = shared_.Of(table_, evidence_, c.a, c.b);
        const bool bothSame = Reasons(c, p.reasons);
        p.strength = Strength(c, p.evidence);
        p.inReport = bothSame && keys_.RunOf(c.a) == keys_.RunOf(c.b);
        return true;
    }

private:
    std::string_view Last(int r) const { return table_.Cells(column::kLastName, r); }
    std::string_view First(int r) const { return table_.Cells(column::kFirstName, r); }

    // Strong evidence makes « fort »; but a pupil alone only when the folded
    // whole names agree: a pupil's two guardians share it by nature, and
    // those whose names only begin alike are most often its two parents.
    // The pupil alone makes the others « moyen ». Without strong evidence,
    // what the join makes of it. After Confirmed, whose texts it reads.
    TPairStrength Strength(const TCandidate &c, unsigned evidence) {
        const unsigned strong = evidence & kStrongEvidence;
        if (strong == kEvidencePupil)
            return SameFoldedNames(c) ? TPairStrength::Strong : TPairStrength::Medium;
        if (strong != 0)
            return TPairStrength::Strong;
        return c.join == TJoin::Agree ? kBlockings[c.blocking].withoutEvidence : TPairStrength::Weak;
    }

    bool SameFoldedNames(const TCandidate &c) {
        if (a_.wholeLast == b_.wholeLast && a_.wholeFirst == b_.wholeFirst)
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
    unsigned OwnNameReason(const TBlocking &blocking, bool lastName, unsigned reasons) const {
        if (blocking.nameReason == 0)
            return reasons;
        const TPairKeyTexts &a = a_, &b = b_;
        const bool agrees = lastName ? a.coarseLast == b.coarseLast || a.foldedLast == b.foldedLast ||
                                           a.cutLast == b.cutLast || a.lastNoParticle == b.lastNoParticle ||
                                           a.translitLast == b.translitLast
                                     : a.coarseFirst == b.coarseFirst || a.foldedFirst == b.foldedFirst ||
                                           a.cutFirst == b.cutFirst || a.translitFirst == b.translitFirst;
        if (agrees)
            return reasons;
        const bool otherFolded = lastName ? a.foldedFirst == b.foldedFirst : a.foldedLast == b.foldedLast;
        const bool oneEdit = lastName ? IsEditPair(a.wholeLast, b.wholeLast, false)
                                      : IsEditPair(a.wholeFirst, b.wholeFirst, true);
        return otherFolded && oneEdit ? kReasonOneLetter : blocking.nameReason;
    }

    // Whether what joined the two rows holds on their texts, not only on their hashes.
    bool Confirmed(const TCandidate &c) {
        const bool spelt = c.join == TJoin::Agree && kBlockings[c.blocking].spelt;
        KeyTextsInto(Last(c.a), First(c.a), a_, scratch_, spelt);
        KeyTextsInto(Last(c.b), First(c.b), b_, scratch_, spelt);
        switch (c.join) {
        case TJoin::Agree: {
            const TBlocking &blocking = kBlockings[c.blocking];
            return TextOf(a_, blocking.last) == TextOf(b_, blocking.last) &&
                   TextOf(a_, blocking.first) == TextOf(b_, blocking.first);
        }
        case TJoin::EditLast:
            return a_.foldedFirst == b_.foldedFirst && IsEditPair(a_.wholeLast, b_.wholeLast, false);
        case TJoin::EditFirst:
            return a_.foldedLast == b_.foldedLast && IsEditPair(a_.wholeFirst, b_.wholeFirst, true);
        case TJoin::Swap:
            break;
        }
        return a_.foldedLast == b_.foldedFirst && a_.foldedFirst == b_.foldedLast;
    }

    // The reasons of a confirmed candidate, into `reasons`; whether both
    // coarse keys are equal. The coarse keys are those Confirmed has just made.
    bool Reasons(const TCandidate &c, unsigned &reasons) {
        const bool lastSame = a_.coarseLast == b_.coarseLast, firstSame = a_.coarseFirst == b_.coarseFirst;
        const auto same = [this](std::string_view x, std::string_view y) {
            NormalizeNameInto(x, keyA_);
            NormalizeNameInto(y, keyB_);
            return keyA_ == keyB_;
        };
        unsigned last = 0, first = 0, extra = 0;
        switch (c.join) {
        case TJoin::Agree: {
            const TBlocking &blocking = kBlockings[c.blocking];
            last = OwnNameReason(blocking, true, reasons_.NameReasons(Last(c.a), Last(c.b), lastSame, true));
            first = OwnNameReason(blocking, false,
                                  reasons_.NameReasons(First(c.a), First(c.b), firstSame, false));
            break;
        }
        case TJoin::EditLast:
            first = reasons_.NameReasons(First(c.a), First(c.b), firstSame, false);
            extra = kReasonOneLetter;
            break;
        case TJoin::EditFirst:
            last = reasons_.NameReasons(Last(c.a), Last(c.b), lastSame, true);
            extra = kReasonOneLetter;
            break;
        case TJoin::Swap:
            last = reasons_.NameReasons(Last(c.a), First(c.b), same(Last(c.a), First(c.b)), false);
            first = reasons_.NameReasons(First(c.a), Last(c.b), same(First(c.a), Last(c.b)), false);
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
    TPairKeyTexts a_, b_;
    std::string scratch_, keyA_, keyB_;
};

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
                        for (std::size_t i = begin; i < end && ((i & 1023) != 0 || !failure.Failed()); ++i)
                            if (keep(candidates[i], nullptr) && judge.Judge(candidates[i], *out) &&
                                keep(candidates[i], out))
                                ++out;
                    });
                    return static_cast<std::size_t>(out - start);
                });
    return pairs;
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
    // The rows shifted up to the top of the key, order kept: the threaded
    // sort cuts by the key's top byte, which rows below 2^24 all share.
    TKey most = 0;
    for (const TPair &p : pairs)
        most = std::max(most, static_cast<TKey>(p.second));
    const int shift = most == 0 ? 0 : std::countl_zero(most);
    std::vector<TPair> spare;
    SortBy(pairs, spare, [shift](const TPair &p) { return static_cast<TKey>(p.second) << shift; });
    SortBy(pairs, spare, [shift](const TPair &p) { return static_cast<TKey>(p.first) << shift; });
}

std::vector<TPair> JudgeCandidates(const TCellTable &table, const TRowKeys &keys,
                                   const TEvidenceHashes &evidence,
                                   const std::vector<TCandidate> &candidates) {
    std::vector<TPair> pairs =
        Judged(table, keys, evidence, candidates, [](const TCandidate &, const TPair *) { return true; });
    // By strength, then first row, then second row (no two pairs have both rows alike).
    std::vector<TPair> spare;
    SortByRows(pairs);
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
