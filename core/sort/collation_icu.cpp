// ICU backend of the collation: an ICU tailoring of the French Windows word
// sort, applied to the case-folded UTF-16 of the Windows-1252 text. Sort keys
// come from the rank table compiled in; the collator itself is opened only
// when whole texts are compared.
#include "sort/collation.h"

#include "sort/collation_ranks.h"
#include "sort/collation_tailoring_icu.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vimorel {

namespace {

// Opened on the first comparison of whole texts, which a sort makes only for
// rows whose keys tie, and kept for the process. The image written when the
// program was built opens in a fraction of a millisecond; an ICU of another
// version refuses it, and the collator is built from the rules then (some
// milliseconds).
const UCollator *Collator() {
    struct TOwner {
        UCollator *root = nullptr; // the image's base, open as long as the collator
        UCollator *collator = nullptr;
        TOwner() {
            UErrorCode status = U_ZERO_ERROR;
            root = ucol_open("", &status);
            collator =
                ucol_openBinary(kTailoringImage, static_cast<int32_t>(kTailoringImageSize), root, &status);
            if (U_FAILURE(status)) {
                ucol_close(collator);
                collator = OpenTailoredCollator();
            }
        }
        ~TOwner() {
            ucol_close(collator);
            ucol_close(root);
        }
    };
    static const TOwner owner;
    return owner.collator;
}

int32_t CheckedLength(std::size_t size) {
    if (size > INT32_MAX)
        throw std::length_error("CollateTexts: text too long");
    return static_cast<int32_t>(size);
}

// Writes rank bytes into a buffer until it is full. A byte that may combine
// with the next one waits at the end of a piece for the next piece.
class TRankWriter {
public:
    explicit TRankWriter(std::span<std::uint8_t> out) : table_(kRankTable), out_(out) {}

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
        for (std::size_t i = 0; i < table_.pairCount; ++i) {
            const TPairRanks &pair = table_.pairs[i];
            if (pair.first == first && pair.second == second) {
                Write(pair);
                return true;
            }
        }
        Write(table_.bytes[first]);
        return false;
    }

    const TRankTable &table_;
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
