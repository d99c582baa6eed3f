// The sort order on arbitrary texts: CollateTexts is a consistent order
// (antisymmetric, transitive on three texts), and SortKeyPart agrees with it
// wherever two keys differ, gives the same bytes for any part and for any
// cutting of the text into pieces, and says rightly where the key ends.
#include "fuzz_check.h"
#include "sort/collation.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace vimorel;

namespace {

using fuzz::Check;

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// The whole key of a text cut into pieces, with its length (keys hold no 0 byte).
struct TKey {
    std::vector<std::uint8_t> bytes;
    std::size_t length = 0;
};

TKey WholeKey(std::span<const std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view p : pieces)
        size += p.size();
    TKey key;
    key.bytes.resize(4 * size + 8); // at most four ranks per byte, then 0 bytes
    Check(SortKeyPart(pieces, 0, key.bytes), "a buffer of four bytes per character holds the key");
    key.length =
        static_cast<std::size_t>(std::find(key.bytes.begin(), key.bytes.end(), 0) - key.bytes.begin());
    Check(std::all_of(key.bytes.begin() + static_cast<std::ptrdiff_t>(key.length), key.bytes.end(),
                      [](std::uint8_t b) { return b == 0; }),
          "0 bytes only past the key's end");
    return key;
}

TKey WholeKey(std::string_view text) {
    return WholeKey(std::span(&text, 1));
}

// The sign of the keys' first difference, or 0 when they are equal.
int KeyOrder(const TKey &a, const TKey &b) {
    const std::size_t n = std::max(a.length, b.length) + 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t x = i < a.bytes.size() ? a.bytes[i] : 0, y = i < b.bytes.size() ? b.bytes[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void CheckKeyAgrees(const TKey &ka, const TKey &kb, int order) {
    const int keys = KeyOrder(ka, kb);
    Check(keys == 0 || keys == order, "where two keys differ they order their texts as CollateTexts does");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string a = input.ConsumeRandomLengthString(200);
    const std::string b = input.ConsumeRandomLengthString(200);
    const std::size_t cut1 = input.ConsumeIntegralInRange<std::size_t>(0, a.size());
    const std::size_t cut2 = input.ConsumeIntegralInRange<std::size_t>(cut1, a.size());
    const std::size_t offset = input.ConsumeIntegralInRange<std::size_t>(0, 4 * a.size() + 8);
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(1, 48);
    const std::string c = input.ConsumeRemainingBytesAsString();

    const int ab = Sign(CollateTexts(a, b)), bc = Sign(CollateTexts(b, c)), ac = Sign(CollateTexts(a, c));
    Check(CollateTexts(a, a) == 0, "a text collates with itself");
    Check(Sign(CollateTexts(b, a)) == -ab, "CollateTexts is antisymmetric");
    if (ab == bc && ab != 0)
        Check(ac == ab, "CollateTexts is transitive");
    if (ab == 0)
        Check(ac == Sign(CollateTexts(b, c)), "texts that collate equal compare alike with a third");

    const TKey ka = WholeKey(a), kb = WholeKey(b), kc = WholeKey(c);
    CheckKeyAgrees(ka, kb, ab);
    CheckKeyAgrees(kb, kc, bc);
    CheckKeyAgrees(ka, kc, ac);

    // Any cutting into pieces, empty ones included, gives the same key.
    const std::string_view whole(a);
    const std::string_view pieces[] = {whole.substr(0, cut1), "", whole.substr(cut1, cut2 - cut1),
                                       whole.substr(cut2)};
    const TKey cut = WholeKey(pieces);
    Check(cut.length == ka.length && cut.bytes == ka.bytes, "the key does not depend on the cutting");

    // Any part is those bytes of the whole key, and says whether it reaches past its end.
    std::vector<std::uint8_t> part(length);
    const bool ended = SortKeyPart(pieces, offset, part);
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t at = offset + i;
        Check(part[i] == (at < ka.bytes.size() ? ka.bytes[at] : 0), "a part is the whole key's bytes");
    }
    Check(ended == (offset + length > ka.length), "a part ends past the key exactly when its last byte does");
    return 0;
}
