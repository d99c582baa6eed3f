// The evidence of the wider search, at its own interface: which cells give
// one value and which say nothing, for each kind; the values that too many
// rows hold dropped; the kinds two rows share. Texts are Windows-1252.
#include "search/pairs/pair_evidence.h"

#include "search/pairs/pair_search.h" // kCommonValueRows

#include "pair_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vimorel;
using namespace vimorel::pairs;

namespace {

int KindOf(unsigned bit) {
    for (int kind = 0; kind < kPairEvidenceCount; ++kind)
        if (kEvidenceKinds[kind].bit == bit)
            return kind;
    return -1;
}

} // namespace

TEST(PairEvidence, CellsThatGiveOneValueAndCellsThatSayNothing) {
    struct TCase {
        const char *name;
        unsigned kind;
        test::TPairRow a, b;
        bool same;  // the two rows' values are equal and not empty
        bool empty; // the first row's value is empty
    };
    const auto town = [](const char *address, const char *place) {
        test::TPairRow row{"A", "B"};
        row.address = address;
        row.town = place;
        return row;
    };
    const TCase cases[] = {
        {"e-mail, case and blanks aside",
         kEvidenceEmail,
         {"A", "B", " Jean.Martin@Example.org\t"},
         {"A", "B", "jean.martin@example.org"},
         true,
         false},
        {"e-mail, accents count",
         kEvidenceEmail,
         {"A", "B", "l\xE9o@x.org"},
         {"A", "B", "leo@x.org"},
         false,
         false},
        {"telephone, +33 read as 0",
         kEvidenceTelephone,
         {"A", "B", "", "+33 6 12 34 56 78"},
         {"A", "B", "", "06.12.34.56.78"},
         true,
         false},
        {"telephone, 0033 read as 0",
         kEvidenceTelephone,
         {"A", "B", "", "0033 6 12 34 56 78"},
         {"A", "B", "", "06 12 34 56 78"},
         true,
         false},
        {"telephone, +33 (0)",
         kEvidenceTelephone,
         {"A", "B", "", "+33 (0)6 12 34 56 78"},
         {"A", "B", "", "0612345678"},
         true,
         false},
        {"telephone without digits",
         kEvidenceTelephone,
         {"A", "B", "", "n/a"},
         {"A", "B", "", "-"},
         false,
         true},
        {"pupil as written",
         kEvidencePupil,
         {"A", "B", "", "", "", "", " lea.martin "},
         {"A", "B", "", "", "", "", "lea.martin"},
         true,
         false},
        {"pupil, case counts",
         kEvidencePupil,
         {"A", "B", "", "", "", "", "Lea.Martin"},
         {"A", "B", "", "", "", "", "lea.martin"},
         false,
         false},
        {"address and town folded", kEvidenceAddress, town("12, Rue de la Gare", "Rennes"),
         town("12 rue de la gare", "RENNES"), true, false},
        {"the same address in another town", kEvidenceAddress, town("12 rue de la Gare", "Rennes"),
         town("12 rue de la Gare", "Brest"), false, false},
        {"an address without its town", kEvidenceAddress, town("12 rue de la Gare", " "),
         town("12 rue de la Gare", ""), false, true},
        {"activation code as written",
         kEvidenceActivationCode,
         {"A", "B", "", "", "", "", "", " AB12"},
         {"A", "B", "", "", "", "", "", "AB12"},
         true,
         false},
        {"blank cells", kEvidenceEmail, {"A", "B", " \t "}, {"A", "B", ""}, false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TCellTable table = test::PairTableOf({c.a, c.b});
        std::string roomA, roomB;
        const std::string a(EvidenceValueOf(table, 1, KindOf(c.kind), roomA));
        const std::string b(EvidenceValueOf(table, 2, KindOf(c.kind), roomB));
        EXPECT_EQ(a.empty(), c.empty) << a;
        EXPECT_EQ(!a.empty() && a == b, c.same) << a << " / " << b;
        // The rows share that kind, and it alone, exactly when their values agree.
        const TReadRows read = ReadRows(table);
        TSharedEvidence shared;
        EXPECT_EQ(shared.Of(table, read.evidence, 1, 2), c.same ? c.kind : 0u);
    }
}

// Values that more than kCommonValueRows rows hold become 0, whatever their
// place; exactly that many rows, or none, keep theirs.
TEST(PairEvidence, ValuesOfTooManyRowsDropped) {
    constexpr TKey kPlaceholder = 7, kKept = 8, kAlone = 9;
    std::vector<TKey> hashes(1, 0); // the header row's
    for (std::size_t i = 0; i <= kCommonValueRows; ++i)
        hashes.insert(hashes.end(), {kPlaceholder, kKept, 0});
    hashes.pop_back();
    hashes.back() = kAlone; // one kKept fewer: exactly kCommonValueRows of them
    std::vector<TKey> expected = hashes;
    std::replace(expected.begin(), expected.end(), kPlaceholder, TKey{0});
    std::vector<TKey> values, spare;
    DropCommonValues(hashes, hashes.size() - 1, 1, values, spare);
    EXPECT_EQ(hashes, expected);
}
