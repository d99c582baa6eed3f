// ICU backend of the collation: an ICU tailoring of the French Windows word
// sort, applied to the case-folded UTF-16 of the Windows-1252 text.
#include "sort/collation.h"

#include "support/text_codec.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>
#include <map>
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

class TCollator {
public:
    TCollator() {
        // ICU's rule parser does not decode \uXXXX itself.
        const int32_t size = u_unescape(kCollationRules, nullptr, 0);
        std::u16string rules(static_cast<std::size_t>(size) + 1, u'\0');
        u_unescape(kCollationRules, rules.data(), size + 1);
        UParseError where{};
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_openRules(rules.data(), size, UCOL_DEFAULT, UCOL_TERTIARY, &where, &status);
        // Accents are compared from the end of the text.
        ucol_setAttribute(collator_, UCOL_FRENCH_COLLATION, UCOL_ON, &status);
        if (U_FAILURE(status)) {
            ucol_close(collator_);
            throw std::runtime_error(std::string("ICU collation rules refused: ") + u_errorName(status) +
                                     " at rule offset " + std::to_string(where.offset));
        }
    }
    ~TCollator() { ucol_close(collator_); }
    TCollator(const TCollator &) = delete;
    TCollator &operator=(const TCollator &) = delete;

    const UCollator *Get() const { return collator_; }

private:
    UCollator *collator_ = nullptr;
};

// Opened once per process: building the tailoring takes a few milliseconds.
const UCollator *Collator() {
    static const TCollator collator;
    return collator.Get();
}

int32_t CheckedLength(std::size_t size) {
    if (size > INT32_MAX)
        throw std::length_error("CollateTexts: text too long");
    return static_cast<int32_t>(size);
}

[[noreturn]] void FailSetUp(const char *what, UErrorCode status) {
    throw std::runtime_error(std::string("ICU collation set-up failed: ") + what + ": " +
                             u_errorName(status));
}

// The primary weights (the first level, which letters, digits and symbols
// decide) that the collator gives a text, in order, leaving out the ignorable
// ones. Old-style collation elements carry a 32-bit primary in two halves.
std::vector<uint32_t> Primaries(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements *elements =
        ucol_openElements(Collator(), text.data(), CheckedLength(text.size()), &status);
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

// What the sort key is made of: the primary weights of the text (the first
// level the collator compares), renumbered by rank (1, 2, ...) among the
// primaries that Windows-1252 text can produce, one byte each. Two texts whose
// rank sequences differ collate as those sequences do, a text whose sequence
// ends first collating first; texts with equal sequences differ, if at all,
// in accents, case or ignorable characters, which only the collator weighs.
//
// Each byte's folded form has its own primaries, except inside the collator's
// contractions: two characters that weigh together (a rule of "l·", here).
struct TRanks {
    std::array<std::uint8_t, 4> rank{};
    std::uint8_t size = 0;
};
struct TByteRanks : TRanks {
    bool startsPair = false; // may combine with the next byte
};
struct TPairRanks : TRanks {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};
struct TPrimaryTable {
    std::array<TByteRanks, 256> bytes;
    std::array<std::uint8_t, 256> single{}; // the one rank of a byte that has one and never combines, else 0
    std::vector<TPairRanks> pairs;
};

// The contractions (and contextual mappings) of the collator that consist of
// folded Windows-1252 characters only, as pairs of bytes.
std::vector<std::pair<std::uint8_t, std::uint8_t>> BytePairsThatContract() {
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
    ucol_getContractionsAndExpansions(Collator(), contractions, nullptr, true, &status);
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

const TPrimaryTable &PrimaryTable() {
    static const TPrimaryTable table = [] {
        const TFoldTable &fold = FoldTable();
        const auto foldedOf = [&](std::uint8_t b) {
            return std::u16string(fold[b].units.data(), fold[b].size);
        };
        std::array<std::vector<uint32_t>, 256> bytePrimaries;
        for (std::size_t b = 0; b < bytePrimaries.size(); ++b)
            bytePrimaries[b] = Primaries(foldedOf(static_cast<std::uint8_t>(b)));
        const auto pairs = BytePairsThatContract();
        std::vector<std::vector<uint32_t>> pairPrimaries;
        for (const auto &[first, second] : pairs)
            pairPrimaries.push_back(Primaries(foldedOf(first) + foldedOf(second)));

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
                r.rank[r.size++] = static_cast<std::uint8_t>(
                    1 + (std::lower_bound(all.begin(), all.end(), p) - all.begin()));
            return r;
        };

        TPrimaryTable t;
        for (std::size_t b = 0; b < t.bytes.size(); ++b)
            static_cast<TRanks &>(t.bytes[b]) = ranks(bytePrimaries[b]);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            TPairRanks pair;
            static_cast<TRanks &>(pair) = ranks(pairPrimaries[i]);
            pair.first = pairs[i].first;
            pair.second = pairs[i].second;
            t.pairs.push_back(pair);
            t.bytes[pair.first].startsPair = true;
        }
        for (std::size_t b = 0; b < t.bytes.size(); ++b)
            if (t.bytes[b].size == 1 && !t.bytes[b].startsPair)
                t.single[b] = t.bytes[b].rank[0];
        return t;
    }();
    return table;
}

// Writes rank bytes into a buffer until it is full. A byte that may combine
// with the next one waits at the end of a piece for the next piece.
class TRankWriter {
public:
    explicit TRankWriter(std::span<std::uint8_t> out) : table_(PrimaryTable()), out_(out) {}

    bool Full() const { return size_ >= out_.size(); }

    void Add(std::string_view piece) {
        const char *p = piece.data();
        const char *const end = p + piece.size();
        if (held_ >= 0 && p != end) {
            const auto first = static_cast<std::uint8_t>(std::exchange(held_, -1));
            p += WritePairOrByte(first, static_cast<std::uint8_t>(*p)) ? 1 : 0;
        }
        // The common case works on locals: a store through a byte pointer
        // could change any member, as far as the compiler knows.
        const std::uint8_t *const single = table_.single.data();
        std::uint8_t *const out = out_.data();
        const std::size_t limit = out_.size();
        std::size_t size = size_;
        while (p != end) {
            const auto b = static_cast<std::uint8_t>(*p);
            if (const std::uint8_t rank = single[b]; rank != 0 && size < limit) {
                out[size++] = rank;
                ++p;
                continue;
            }
            size_ = size;
            if (Full())
                return;
            const TByteRanks &ranks = table_.bytes[b];
            if (!ranks.startsPair) {
                Write(ranks);
                ++p;
            } else if (p + 1 == end) {
                held_ = b;
                return;
            } else {
                p += WritePairOrByte(b, static_cast<std::uint8_t>(p[1])) ? 2 : 1;
            }
            size = size_;
        }
        size_ = size;
    }

    // Writes what is held back, then 0 bytes, which rank below every primary;
    // returns whether the ranks ended before the last byte.
    bool Finish() {
        if (held_ >= 0)
            Write(table_.bytes[static_cast<std::size_t>(std::exchange(held_, -1))]);
        if (size_ >= out_.size())
            return false;
        std::fill(out_.begin() + static_cast<std::ptrdiff_t>(size_), out_.end(), std::uint8_t{0});
        return true;
    }

private:
    void Write(const TRanks &ranks) {
        for (std::size_t i = 0; i < ranks.size && size_ < out_.size(); ++i)
            out_[size_++] = ranks.rank[i];
    }

    // Returns true when the two bytes weigh together and have been written so.
    bool WritePairOrByte(std::uint8_t first, std::uint8_t second) {
        for (const TPairRanks &pair : table_.pairs) {
            if (pair.first == first && pair.second == second) {
                Write(pair);
                return true;
            }
        }
        Write(table_.bytes[first]);
        return false;
    }

    const TPrimaryTable &table_;
    std::span<std::uint8_t> out_;
    std::size_t size_ = 0;
    int held_ = -1;
};

} // namespace

int CollateTexts(std::string_view a, std::string_view b) {
    thread_local std::u16string foldedA, foldedB;
    foldedA.clear();
    foldedB.clear();
    AppendFolded(a, foldedA);
    AppendFolded(b, foldedB);
    return ucol_strcoll(Collator(), foldedA.data(), CheckedLength(foldedA.size()), foldedB.data(),
                        CheckedLength(foldedB.size()));
}

bool SortKeyPart(std::span<const std::string_view> pieces, std::size_t offset, std::span<std::uint8_t> out) {
    thread_local std::vector<std::uint8_t> whole;
    std::span<std::uint8_t> target = out;
    if (offset > 0) { // the ranks before the part are worked out, then dropped
        whole.resize(offset + out.size());
        target = whole;
    }
    TRankWriter writer(target);
    for (std::size_t i = 0; i < pieces.size() && !writer.Full(); ++i)
        writer.Add(pieces[i]);
    const bool ended = writer.Finish();
    if (offset > 0)
        std::copy(whole.begin() + static_cast<std::ptrdiff_t>(offset), whole.end(), out.begin());
    return ended;
}

} // namespace vimorel
