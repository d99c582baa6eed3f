// The tailoring as ICU builds it from its rules, and the rank table worked out
// from it (see collation_ranks.h).
#include "sort/collation_tailoring_icu.h"

#include "sort/collation_ranks.h"
#include "support/text_codec.h"

#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <map>
#include <memory> // the collator's owner
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vimorel {

// The tailoring's rule text, NUL-terminated, with its \uXXXX escapes as written
// (generated at build time from collation/windows-french-word-sort.rules).
extern const char kCollationRules[];

namespace {

// Full case folding maps each character on its own, so the folded text of a
// Windows-1252 text is the concatenation of the folded forms of its bytes
// (ß gives "ss", the one byte that folds to more than one unit).
struct TFoldedByte {
    std::array<char16_t, 3> units{};
    std::uint8_t size = 0;
};
using TFoldTable = std::array<TFoldedByte, 256>;

const TFoldTable &FoldTable() {
    static const TFoldTable table = [] {
        TFoldTable t;
        const auto &unicode = Cp1252ToUnicodeTable();
        for (std::size_t b = 0; b < t.size(); ++b) {
            UErrorCode status = U_ZERO_ERROR;
            const int32_t n = u_strFoldCase(t[b].units.data(), static_cast<int32_t>(t[b].units.size()),
                                            &unicode[b], 1, U_FOLD_CASE_DEFAULT, &status);
            if (U_FAILURE(status))
                throw std::runtime_error(std::string("ICU case folding failed: ") + u_errorName(status));
            t[b].size = static_cast<std::uint8_t>(n);
        }
        return t;
    }();
    return table;
}

[[noreturn]] void FailSetUp(const char *what, UErrorCode status) {
    throw std::runtime_error(std::string("ICU collation set-up failed: ") + what + ": " +
                             u_errorName(status));
}

struct TCloseCollator {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};
using TCollatorPtr = std::unique_ptr<UCollator, TCloseCollator>;

// The primary weights that the collator gives a text, in order, leaving out
// the ignorable ones. Old-style collation elements carry a 32-bit primary in
// two halves.
std::vector<uint32_t> Primaries(const UCollator *collator, std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements *elements =
        ucol_openElements(collator, text.data(), static_cast<int32_t>(text.size()), &status);
    std::vector<uint32_t> primaries;
    for (int32_t e; U_SUCCESS(status) && (e = ucol_next(elements, &status)) != UCOL_NULLORDER;) {
        const auto element = static_cast<uint32_t>(e);
        if ((element & 0xC0) == 0xC0) { // continuation: the low half of the last primary
            if (!primaries.empty())
                primaries.back() |= element >> 16;
        } else {
            primaries.push_back(element & 0xFFFF0000); // 0 for an element without primary
        }
    }
    ucol_closeElements(elements);
    if (U_FAILURE(status))
        FailSetUp("collation elements", status);
    std::erase(primaries, 0u);
    return primaries;
}

// The contractions (and contextual mappings) of the collator that consist of
// folded Windows-1252 characters only, as pairs of bytes.
std::vector<std::pair<std::uint8_t, std::uint8_t>> BytePairsThatContract(const UCollator *collator) {
    const TFoldTable &fold = FoldTable();
    std::map<UChar, std::vector<std::uint8_t>> bytesOfUnit; // bytes whose folded form is that one unit
    std::vector<bool> inRepertoire(0x10000);
    for (std::size_t b = 0; b < fold.size(); ++b) {
        for (std::size_t i = 0; i < fold[b].size; ++i)
            inRepertoire[fold[b].units[i]] = true;
        if (fold[b].size == 1)
            bytesOfUnit[fold[b].units[0]].push_back(static_cast<std::uint8_t>(b));
    }
    UErrorCode status = U_ZERO_ERROR;
    USet *contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
    bool supported = U_SUCCESS(status);
    for (int32_t i = 0; supported && i < uset_getItemCount(contractions); ++i) {
        UChar32 from = 0, to = 0;
        std::array<UChar, 16> text{};
        const int32_t size = uset_getItem(contractions, i, &from, &to, text.data(),
                                          static_cast<int32_t>(text.size()), &status);
        if (size == 0) // a range of single characters: nothing to combine
            continue;
        if (U_FAILURE(status) || size > static_cast<int32_t>(text.size())) {
            supported = false;
            break;
        }
        const auto units = std::span(text).first(static_cast<std::size_t>(size));
        if (!std::all_of(units.begin(), units.end(), [&](UChar u) { return inRepertoire[u]; }))
            continue;
        // Only pairs of single-unit characters are handled, which is all the
        // tailoring has; anything else must not pass unnoticed.
        if (size != 2 || !bytesOfUnit.contains(units[0]) || !bytesOfUnit.contains(units[1])) {
            supported = false;
            break;
        }
        for (std::uint8_t first : bytesOfUnit[units[0]])
            for (std::uint8_t second : bytesOfUnit[units[1]])
                pairs.emplace_back(first, second);
    }
    uset_close(contractions);
    if (!supported)
        FailSetUp("contractions the sort key cannot represent", U_UNSUPPORTED_ERROR);
    for (const auto &[first, second] : pairs)
        for (const auto &other : pairs)
            if (other.first == second) // a chain of pairs would need more than one byte of look-ahead
                FailSetUp("chained contractions", U_UNSUPPORTED_ERROR);
    return pairs;
}

} // namespace

void AppendFolded(std::string_view text, std::u16string &out) {
    const TFoldTable &fold = FoldTable();
    std::size_t n = out.size();
    out.resize(n + 3 * text.size());
    for (const char ch : text) {
        const TFoldedByte &f = fold[static_cast<unsigned char>(ch)];
        out[n] = f.units[0];
        if (f.size > 1) {
            out[n + 1] = f.units[1];
            out[n + 2] = f.units[2];
        }
        n += f.size;
    }
    out.resize(n);
}

UCollator *OpenTailoredCollator() {
    // ICU's rule parser does not decode \uXXXX itself.
    const int32_t size = u_unescape(kCollationRules, nullptr, 0);
    std::u16string rules(static_cast<std::size_t>(size) + 1, u'\0');
    u_unescape(kCollationRules, rules.data(), size + 1);
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_openRules(rules.data(), size, UCOL_DEFAULT, UCOL_TERTIARY, &where, &status);
    // Accents are compared from the end of the text.
    ucol_setAttribute(collator, UCOL_FRENCH_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        throw std::runtime_error(std::string("ICU collation rules refused: ") + u_errorName(status) +
                                 " at rule offset " + std::to_string(where.offset));
    }
    return collator;
}

std::vector<std::uint8_t> TailoringImageFromRules() {
    const TCollatorPtr owner(OpenTailoredCollator());
    const UCollator *collator = owner.get();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t size = ucol_cloneBinary(collator, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        FailSetUp("collator image", status);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
    status = U_ZERO_ERROR;
    ucol_cloneBinary(collator, image.data(), size, &status);
    if (U_FAILURE(status))
        FailSetUp("collator image", status);
    return image;
}

TRankTable RankTableFromTailoring() {
    const TCollatorPtr collator(OpenTailoredCollator());
    const TFoldTable &fold = FoldTable();
    const auto foldedOf = [&](std::uint8_t b) { return std::u16string(fold[b].units.data(), fold[b].size); };
    std::array<std::vector<uint32_t>, 256> bytePrimaries;
    for (std::size_t b = 0; b < bytePrimaries.size(); ++b)
        bytePrimaries[b] = Primaries(collator.get(), foldedOf(static_cast<std::uint8_t>(b)));
    const auto pairs = BytePairsThatContract(collator.get());
    if (pairs.size() > TRankTable::kMaxPairs)
        FailSetUp("too many contractions", U_UNSUPPORTED_ERROR);
    std::vector<std::vector<uint32_t>> pairPrimaries;
    for (const auto &[first, second] : pairs)
        pairPrimaries.push_back(Primaries(collator.get(), foldedOf(first) + foldedOf(second)));

    std::vector<uint32_t> all;
    for (const auto &p : bytePrimaries)
        all.insert(all.end(), p.begin(), p.end());
    for (const auto &p : pairPrimaries)
        all.insert(all.end(), p.begin(), p.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    if (all.size() > 255)
        FailSetUp("too many primary weights", U_UNSUPPORTED_ERROR);
    const auto ranks = [&](const std::vector<uint32_t> &primaries) {
        TRanks r;
        if (primaries.size() > r.rank.size())
            FailSetUp("expansion too long", U_UNSUPPORTED_ERROR);
        for (uint32_t p : primaries)
            r.rank[r.size++] =
                static_cast<std::uint8_t>(1 + (std::lower_bound(all.begin(), all.end(), p) - all.begin()));
        return r;
    };

    TRankTable t;
    for (std::size_t b = 0; b < t.bytes.size(); ++b)
        static_cast<TRanks &>(t.bytes[b]) = ranks(bytePrimaries[b]);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        TPairRanks &pair = t.pairs[t.pairCount++];
        static_cast<TRanks &>(pair) = ranks(pairPrimaries[i]);
        pair.first = pairs[i].first;
        pair.second = pairs[i].second;
        t.bytes[pair.first].startsPair = true;
    }
    for (std::size_t b = 0; b < t.bytes.size(); ++b)
        if (t.bytes[b].size == 1 && !t.bytes[b].startsPair)
            t.single[b] = t.bytes[b].rank[0];
    return t;
}

} // namespace vimorel
