// ICU backend of the collation: an ICU tailoring of the French Windows word
// sort, applied to the case-folded UTF-16 of the Windows-1252 text.
#include "collation.h"

#include "text_codec.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>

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

// A UCharIterator over the folded UTF-16 of a text given in pieces. It folds
// only as far as the collator reads, so a sort-key prefix costs what it needs.
class TFoldingIterator {
public:
    TFoldingIterator(TTextPieces &text, std::u16string &buffer) : text_(text), units_(buffer) {
        units_.clear();
        iter_.context = this;
        iter_.getIndex = GetIndex;
        iter_.move = Move;
        iter_.hasNext = HasNext;
        iter_.hasPrevious = HasPrevious;
        iter_.current = Current;
        iter_.next = Next;
        iter_.previous = Previous;
        iter_.getState = GetState;
        iter_.setState = SetState;
    }
    TFoldingIterator(const TFoldingIterator &) = delete;
    TFoldingIterator &operator=(const TFoldingIterator &) = delete;

    UCharIterator *Get() { return &iter_; }

private:
    static constexpr std::size_t kBatch = 32;

    static TFoldingIterator &Self(const UCharIterator *iter) {
        return *static_cast<TFoldingIterator *>(const_cast<void *>(iter->context));
    }

    // Folds on until `size` units are held or the text has ended.
    bool FillTo(std::size_t size) {
        while (units_.size() < size) {
            while (rest_.empty()) {
                if (ended_ || !text_.NextPiece(rest_)) {
                    ended_ = true;
                    return false;
                }
            }
            const std::size_t n = std::min(rest_.size(), std::max(kBatch, size - units_.size()));
            AppendFolded(rest_.substr(0, n), units_);
            rest_.remove_prefix(n);
        }
        return true;
    }
    int32_t Length() {
        FillTo(SIZE_MAX);
        return CheckedLength(units_.size());
    }
    bool HasUnit() { return pos_ < units_.size() || FillTo(pos_ + 1); }

    static int32_t GetIndex(UCharIterator *iter, UCharIteratorOrigin origin) {
        TFoldingIterator &self = Self(iter);
        switch (origin) {
        case UITER_ZERO:
        case UITER_START:
            return 0;
        case UITER_CURRENT:
            return static_cast<int32_t>(self.pos_);
        case UITER_LIMIT:
        case UITER_LENGTH:
            return self.Length();
        }
        return U_SENTINEL;
    }
    static int32_t Move(UCharIterator *iter, int32_t delta, UCharIteratorOrigin origin) {
        TFoldingIterator &self = Self(iter);
        std::int64_t base = 0;
        if (origin == UITER_CURRENT)
            base = static_cast<std::int64_t>(self.pos_);
        else if (origin == UITER_LIMIT || origin == UITER_LENGTH)
            base = self.Length();
        const std::int64_t target = std::max<std::int64_t>(0, base + delta);
        self.FillTo(static_cast<std::size_t>(target));
        self.pos_ = std::min(static_cast<std::size_t>(target), self.units_.size());
        return static_cast<int32_t>(self.pos_);
    }
    static UBool HasNext(UCharIterator *iter) { return Self(iter).HasUnit(); }
    static UBool HasPrevious(UCharIterator *iter) { return Self(iter).pos_ > 0; }
    static UChar32 Current(UCharIterator *iter) {
        TFoldingIterator &self = Self(iter);
        return self.HasUnit() ? self.units_[self.pos_] : U_SENTINEL;
    }
    static UChar32 Next(UCharIterator *iter) {
        TFoldingIterator &self = Self(iter);
        return self.HasUnit() ? self.units_[self.pos_++] : U_SENTINEL;
    }
    static UChar32 Previous(UCharIterator *iter) {
        TFoldingIterator &self = Self(iter);
        return self.pos_ > 0 ? self.units_[--self.pos_] : U_SENTINEL;
    }
    static uint32_t GetState(const UCharIterator *iter) { return static_cast<uint32_t>(Self(iter).pos_); }
    static void SetState(UCharIterator *iter, uint32_t state, UErrorCode *status) {
        if (status == nullptr || U_FAILURE(*status))
            return;
        Move(iter, static_cast<int32_t>(state), UITER_ZERO);
    }

    UCharIterator iter_{};
    TTextPieces &text_;
    std::u16string &units_; // the folded text read so far
    std::string_view rest_; // what the current piece has left to fold
    std::size_t pos_ = 0;
    bool ended_ = false;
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

bool SortKeyPrefix(TTextPieces &text, std::span<std::uint8_t> out) {
    thread_local std::u16string folded;
    TFoldingIterator iter(text, folded);
    uint32_t state[2] = {0, 0};
    UErrorCode status = U_ZERO_ERROR;
    ucol_nextSortKeyPart(Collator(), iter.Get(), state, out.data(), CheckedLength(out.size()), &status);
    if (U_FAILURE(status))
        throw std::bad_alloc(); // the only failure left with valid arguments
    // ICU pads a finished key with 0 bytes, and a key holds no 0 byte before its end.
    return out.back() == 0;
}

} // namespace vimorel
