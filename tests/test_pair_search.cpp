// The wider pair search on small tables: each reason, each kind of evidence,
// the strengths, the order, what the window's report lists. Texts are
// Windows-1252: \xC4 is Ä, \x8C Œ, \x92 ’, \xA0 a no-break space, \xC9 É.
#include "search/pairs/pair_search.h"
#include "search/report/duplicate_search.h"

#include "export_layout.h"
#include "pair_tables.h"
#include "support/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

using namespace vimorel;

namespace {

using TRow = test::TPairRow;

// Rows 1.. in the given order (the search takes the order as the load left it).
TCellTable TableOf(const std::vector<TRow> &rows) {
    return test::PairTableOf(rows);
}

// Puts every field the tests check into one line of text, such as "1-2 moyen [casse] [] non": the
// two rows, the strength, the reasons, the evidence, and whether the window's report has the pair
// too. One comparison of strings thus fails on a missing reason as well as on an extra one. The
// texts are Windows-1252, so the expected strings spell their accents as \x escapes.
std::string Describe(const TPair &p) {
    return std::to_string(p.first) + "-" + std::to_string(p.second) + " " +
           std::string(StrengthText(p.strength)) + " [" + ReasonsText(p.reasons) + "] [" +
           EvidenceText(p.evidence) + "] " + (p.inReport ? "oui" : "non");
}

// Keeps the pairs in the order the search gives them, without sorting, so a test that expects
// several lines checks their order as well, and any pair beyond the expected ones makes the
// comparison fail.
std::vector<std::string> Found(const std::vector<TRow> &rows) {
    std::vector<std::string> found;
    // The table is a temporary of the range expression and, before C++23, is gone once the loop
    // starts. The body must therefore read nothing but the pair itself, as Describe does.
    for (const TPair &p : FindLikelyDuplicates(TableOf(rows)))
        found.push_back(Describe(p));
    return found;
}

} // namespace

// None of these rows has evidence, so the expected strength comes from the reasons alone: a swap,
// one letter or the same sound gives « faible », also when case or a hyphen differs too; the other
// reasons give « moyen ».
TEST(PairSearch, EachReasonJoinsTwoRows) {
    struct TCase {
        const char *name;
        TRow a, b;
        const char *expected; // the one pair of rows 1 and 2
    };
    // Some names are split into two literals because a \x escape takes in every hexadecimal digit
    // that follows it: "\x92" and "DIAYE" written as one would read the D as part of the escape,
    // and "\xDF" before "ER" would lose its E the same way. "K\xC4LIN" needs no split, L being no
    // hexadecimal digit.
    const TCase cases[] = {
        {"same keys, side by side",
         {"DUPONT", "Jean"},
         {"DUPOND", "Jean"},
         "1-2 moyen [m\xEAmes cl\xE9s] [] oui"},
        {"keys that differ only by case", {"DUPONT", "Jean"}, {"Dupont", "Jean"}, "1-2 moyen [casse] [] non"},
        {"lower-case particles",
         {"DE LA TOUR", "Bernard"},
         {"de la Tour", "Bernard"},
         "1-2 moyen [casse] [] non"},
        {"capital accent", {"K\xC4LIN", "Marc"}, {"KALIN", "Marc"}, "1-2 moyen [accents] [] non"},
        {"case and accent", {"GILLI\xC9RON", "Anne"}, {"Gilli\xE9ron", "Anne"}, "1-2 moyen [casse] [] non"},
        {"ligature", {"C\x8CUR", "Anne"}, {"COEUR", "Anne"}, "1-2 moyen [\x8C/OE] [] non"},
        {"apostrophes",
         {"N'DIAYE", "Awa"},
         {"N\x92"
          "DIAYE",
          "Awa"},
         "1-2 moyen [apostrophe] [] non"},
        {"hyphen dropped",
         {"MARTIN", "Jean-Pierre"},
         {"MARTIN", "JeanPierre"},
         "1-2 moyen [trait d'union] [] non"},
        {"hyphen and case",
         {"MARTIN", "Jean-Pierre"},
         {"MARTIN", "Jeanpierre"},
         "1-2 moyen [casse, trait d'union] [] non"},
        {"no-break space",
         {"MARTIN", "Anne Marie"},
         {"MARTIN", "Anne\xA0Marie"},
         "1-2 moyen [espaces] [] non"},
        {"particle as a word", {"DU BAC", "Paul"}, {"BAC", "Paul"}, "1-2 moyen [particule] [] non"},
        {"particle joined", {"LEGALL", "Yann"}, {"GALL", "Yann"}, "1-2 moyen [particule] [] non"},
        {"particle and case",
         {"de la Tour", "Yann"},
         {"TOUR", "Yann"},
         "1-2 moyen [casse, particule] [] non"},
        {"swapped names",
         {"ROBERT", "St\xE9phane"},
         {"ST\xC9PHANE", "Robert"},
         "1-2 faible [casse, inversion nom/pr\xE9nom] [] non"},
        {"a letter dropped", {"BERNARD", "Aminata"}, {"BERNARD", "Aminta"}, "1-2 faible [une lettre] [] non"},
        {"a letter replaced", {"MARTIN", "Paul"}, {"MARTON", "Paul"}, "1-2 faible [une lettre] [] non"},
        {"two letters swapped", {"GIRAUD", "Paul"}, {"GIRUAD", "Paul"}, "1-2 faible [une lettre] [] non"},
        {"a letter added", {"ROUX", "Paul"}, {"ROUXE", "Paul"}, "1-2 faible [une lettre] [] non"},
        {"a letter and case",
         {"GIRAUD", "Paul"},
         {"Giruad", "paul"},
         "1-2 faible [casse, une lettre] [] non"},
        {"transliteration", {"H\xC4NNI", "Jean"}, {"HAENNI", "Jean"}, "1-2 moyen [\xC4/AE] [] non"},
        {"transliterations and case",
         {"\xD6ZT\xDCRK", "J\xFCrgen"},
         {"Oeztuerk", "Juergen"},
         "1-2 moyen [casse, \xC4/AE] [] non"},
        {"sharp s, a transliteration",
         {"STRA\xDF"
          "ER",
          "Anne"},
         {"STRASSER", "Anne"},
         "1-2 moyen [casse, \xC4/AE] [] non"},
        {"a last name's sound",
         {"SOLF\xC9RINO", "Paul"},
         {"SOLF\xC9RINAU", "Paul"},
         "1-2 faible [m\xEAme son] [] non"},
        {"a first name's sound", {"MARTIN", "Enio"}, {"MARTIN", "Eniau"}, "1-2 faible [m\xEAme son] [] non"},
        {"sound and a hyphen",
         {"BOISSEAU", "Jean-Pierre"},
         {"BOISSO", "JeanPierre"},
         "1-2 faible [trait d'union, m\xEAme son] [] non"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected list has one element, so two rows that agree in several ways must still
        // come out as a single pair, its reasons gathered: « Jean-Pierre » and « Jeanpierre » give
        // one line with both the case and the hyphen.
        EXPECT_EQ(Found({c.a, c.b}), std::vector<std::string>{c.expected});
    }
}

// Most cases stand just beyond a pair that EachReasonJoinsTwoRows expects: LIN and LUN have three
// letters where ROUX and ROUXE are joined, and DUBAC leaves three letters after its particle where
// LEGALL leaves four. A change to one of those bounds should show in one test or the other.
TEST(PairSearch, NamesThatAreNotTakenForDuplicates) {
    struct TCase {
        const char *name;
        TRow a, b;
    };
    // The names « - » and « . » fold to empty texts, which must not count as equal, or all the
    // rows with such names would pair with each other. Michel and Michèle sound alike, yet the
    // feminine form keeps them apart.
    const TCase cases[] = {
        {"other first names", {"MARTIN", "Jean"}, {"MARTIN", "Paul"}},
        {"a feminine form", {"MARTIN", "Louis"}, {"MARTIN", "Louise"}},
        {"too short for a typo", {"LIN", "Paul"}, {"LUN", "Paul"}},
        {"two letters apart", {"MARTIN", "Paul"}, {"MORTAN", "Paul"}},
        {"a joined particle before too few letters", {"DUBAC", "Paul"}, {"BAC", "Paul"}},
        {"names that fold to nothing", {"-", "."}, {".", "-"}},
        {"a feminine form that sounds alike", {"MARTIN", "Michel"}, {"MARTIN", "Mich\xE8le"}},
        {"a final letter heard", {"MARTIN", "Yves"}, {"MARTIN", "Yvette"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Found({c.a, c.b}), std::vector<std::string>{});
    }
}

// A row of another initial between two equal rows ends the window's run: its
// report misses the pair, the wider search does not.
TEST(PairSearch, FindsThePairThatARunBreakHidesFromTheReport) {
    // The same two rows side by side would be marked oui, as rows 3 and 4 are in
    // StrongestFirstThenByFirstRow; here the row between them changes the mark and not the
    // strength.
    const std::vector<TRow> rows = {{"MARTIN", "Jean"}, {"NOEL", "Anne"}, {"MARTIN", "Jean"}};
    TReport report;
    EXPECT_EQ(FindDuplicates(TableOf(rows), report), 0);
    EXPECT_EQ(Found(rows), std::vector<std::string>{"1-3 moyen [m\xEAmes cl\xE9s] [] non"});
}

TEST(PairSearch, EachKindOfEvidence) {
    struct TCase {
        const char *name;
        TRow a, b;
        const char *expected;
    };
    // Two copies of this row side by side already give « moyen » with the same keys and the mark
    // oui. In the cases built from two such copies, a « fort » can therefore come from the added
    // field alone.
    const TRow none{"MARTIN", "Jean"};
    // Takes the row by value, so the shared row stays as it is, and sets the one field that the
    // member pointer names. Both rows of a case then differ from the plain row in that field
    // alone.
    const auto with = [](TRow row, auto member, std::string value) {
        row.*member = std::move(value);
        return row;
    };
    TRow addressA{"MARTIN", "Jean"}, addressB{"MARTIN", "Jean"};
    addressA.address = "12, Rue de la Gare";
    addressA.town = "Rennes";
    addressB.address = "12 rue de la gare";
    addressB.town = "RENNES";
    // Copied from addressB before its town changes, so the street still agrees with addressA once
    // folded. The case shows that a street alone is no evidence: the town must agree too.
    TRow otherTown = addressB;
    otherTown.town = "Brest";
    // Abel and Axel show the steps: one letter apart they would be « faible », the shared pupil
    // alone lifts them to « moyen », and a telephone beside it to « fort ». The activation code is
    // listed as evidence but leaves the strength at « moyen ».
    const TCase cases[] = {
        {"e-mail, case aside", with(none, &TRow::email, " Jean.Martin@Example.org"),
         with(none, &TRow::email, "jean.martin@example.org"), "1-2 fort [m\xEAmes cl\xE9s] [courriel] oui"},
        {"telephone, +33 read as 0", with(none, &TRow::telephone, "+33 6 12 34 56 78"),
         with(none, &TRow::telephone, "06.12.34.56.78"), "1-2 fort [m\xEAmes cl\xE9s] [t\xE9l\xE9phone] oui"},
        {"pupil", with(none, &TRow::pupil, "lea.martin"), with(none, &TRow::pupil, "lea.martin"),
         "1-2 fort [m\xEAmes cl\xE9s] [\xE9l\xE8ve] oui"},
        {"address and town, folded", addressA, addressB, "1-2 fort [m\xEAmes cl\xE9s] [adresse] oui"},
        {"address in another town", addressA, otherTown, "1-2 moyen [m\xEAmes cl\xE9s] [] oui"},
        {"activation code, listed but not strong", with(none, &TRow::code, "AB12"),
         with(none, &TRow::code, "AB12"), "1-2 moyen [m\xEAmes cl\xE9s] [code d'activation] oui"},
        {"empty fields never agree", with(none, &TRow::email, " "), with(none, &TRow::email, " "),
         "1-2 moyen [m\xEAmes cl\xE9s] [] oui"},
        {"evidence lifts an edit",
         {"BERNARD", "Aminata", "", "0601020304"},
         {"BERNARD", "Aminta", "", "0601020304"},
         "1-2 fort [une lettre] [t\xE9l\xE9phone] non"},
        {"evidence lifts a sound",
         {"SOLF\xC9RINO", "Paul", "", "0601020304"},
         {"SOLF\xC9RINAU", "Paul", "", "0601020304"},
         "1-2 fort [m\xEAme son] [t\xE9l\xE9phone] non"},
        // A pupil's two guardians share it: alone it makes « fort » only for
        // names that agree once folded, « moyen » for the others.
        {"a pupil alone, names folded alike", with(none, &TRow::pupil, "lea.martin"),
         with({"Martin", "JEAN"}, &TRow::pupil, "lea.martin"), "1-2 fort [casse] [\xE9l\xE8ve] non"},
        {"a pupil alone, first names that begin alike",
         with({"MARTIN", "Jean-Pierre"}, &TRow::pupil, "lea.martin"),
         with({"MARTIN", "Jean-Paul"}, &TRow::pupil, "lea.martin"),
         "1-2 moyen [m\xEAmes cl\xE9s] [\xE9l\xE8ve] oui"},
        {"a pupil alone, one letter apart", with({"MARTIN", "Abel"}, &TRow::pupil, "lea.martin"),
         with({"MARTIN", "Axel"}, &TRow::pupil, "lea.martin"), "1-2 moyen [une lettre] [\xE9l\xE8ve] non"},
        {"a pupil and a telephone",
         {"MARTIN", "Abel", "", "0601020304", "", "", "lea.martin"},
         {"MARTIN", "Axel", "", "0601020304", "", "", "lea.martin"},
         "1-2 fort [une lettre] [t\xE9l\xE9phone, \xE9l\xE8ve] non"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Found({c.a, c.b}), std::vector<std::string>{c.expected});
    }
}

TEST(PairSearch, StrongestFirstThenByFirstRow) {
    // The rows stand in the reverse of the expected order, weakest pair first: a list sorted by
    // row alone would begin with 1-2 and fail.
    const std::vector<TRow> rows = {
        {"BERNARD", "Aminata"},      // 1: faible with 2
        {"BERNARD", "Aminta"},       // 2
        {"DUPONT", "Jean"},          // 3: moyen with 4
        {"DUPONT", "Jean"},          // 4
        {"ROUX", "Anne", "a@x.org"}, // 5: fort with 6
        {"Roux", "Anne", "A@X.ORG"}, // 6
    };
    EXPECT_EQ(Found(rows), (std::vector<std::string>{
                               "5-6 fort [casse] [courriel] non",
                               "3-4 moyen [m\xEAmes cl\xE9s] [] oui",
                               "1-2 faible [une lettre] [] non",
                           }));
}

// Many rows of two spellings one letter apart are two families, not typos:
// only their pairs that share evidence are listed; a value that many rows
// hold is a placeholder, not evidence.
TEST(PairSearch, LargeGroupsOfNeighbouringSpellingsNeedEvidence) {
    // Each spelling ends with thirteen rows, which makes 13 x 13 = 169 pairs one letter apart.
    // Neither group is rare enough to be joined whole, so what the rows share decides.
    std::vector<TRow> rows;
    for (int i = 0; i < 12; ++i) {
        rows.push_back({"GAILLARD", "Jean", "", "0000000000"});
        rows.push_back({"MAILLARD", "Jean", "", "0000000000"});
    }
    // Two rows alone hold this number, so it still counts as evidence, unlike the zeros on the
    // twenty-four rows before.
    rows.push_back({"GAILLARD", "Jean", "", "0611111111"});
    rows.push_back({"MAILLARD", "Jean", "", "0611111111"});
    // The search also lists the pairs within each spelling, which have the same keys, so the loop
    // picks out the one-letter pairs and counts them. Without the count, a search that found none
    // would pass, the check in the loop never being reached.
    std::size_t edits = 0;
    for (const TPair &p : FindLikelyDuplicates(TableOf(rows)))
        if (p.reasons & kReasonOneLetter) {
            ++edits;
            EXPECT_EQ(Describe(p), "25-26 fort [une lettre] [t\xE9l\xE9phone] non");
        }
    EXPECT_EQ(edits, 1u);
}

// Every pair the window's report lists is listed, marked « rapport » oui, and
// no other is; the report itself is the same as before.
TEST(PairSearch, MarksExactlyThePairsOfTheWindowsReport) {
    // A fixed seed, with the remainder taken directly instead of a library distribution, gives the
    // same tables on every platform. The lists hold eight last and five first names, 40
    // combinations for 40 rows, so repeated names are frequent, and empty names occur as well.
    std::mt19937 random(7);
    const char *lasts[] = {"MARTIN", "Martin", "MARTINS", "NOEL", "", "DE LA TOUR", "de la Tour", "\x8CUVRE"};
    const char *firsts[] = {"Jean", "JEAN", "Jean-Pierre", "Anne", ""};
    for (int round = 0; round < 20; ++round) {
        std::vector<TRow> rows(40);
        for (TRow &row : rows) {
            row.last = lasts[random() % std::size(lasts)];
            row.first = firsts[random() % std::size(firsts)];
        }
        const TCellTable table = TableOf(rows);
        TReport report;
        const int count = FindDuplicates(table, report);
        // Rebuilds the window's report from the marked pairs, three lines a pair: the two rows and
        // an empty line. That is why the size is divided by three to compare it with the count.
        TReport listed;
        for (const TPair &p : FindLikelyDuplicates(table))
            if (p.inReport)
                listed.insert(listed.end(), {ReportLine(table, p.first), ReportLine(table, p.second), ""});
        // The report gives its pairs by first row, as the pairs listed here.
        EXPECT_EQ(static_cast<int>(listed.size() / 3), count);
        // Sorted copies compare the lines whatever their order, but not their number: a row that
        // stands in two pairs must have its line twice in both lists.
        std::vector<std::string> a(report.begin(), report.end()), b(listed.begin(), listed.end());
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
}

// One name on a thousand rows gives half a million pairs: they reach the sink
// in rounds, in order throughout, the pairs of the swaps and edits among them
// where the order puts them, the same on every thread count.
TEST(PairSearch, ManyRowsOfOneNameReachTheSinkInOrderedRounds) {
    constexpr int kSameName = 1000;
    std::vector<TRow> rows(kSameName, TRow{"MARTIN", "Jean"});
    // Indexes start at 0 and rows at 1, the header being row 0: rows[9] is row 10 and rows[899]
    // row 900.
    rows[9].email = rows[899].email = "m@x.org"; // rows 10 and 900: fort
    rows[2].telephone = "0611111111";
    rows[499].email = "n@x.org";
    // This row is the swap of all thousand rows but must pair with row 3 alone, whose telephone it
    // shares; likewise MATRIN pairs with row 500 alone. Were either joined to the whole group, the
    // exact total below would be passed by 999 pairs.
    rows.push_back({"Jean", "MARTIN", "", "0611111111"}); // 1001: swapped, fort with 3
    rows.push_back({"MATRIN", "Jean", "n@x.org"});        // 1002: one letter, fort with 500
    rows.push_back({"BERNARD", "Aminata"});               // 1003: faible with 1004
    rows.push_back({"BERNARD", "Aminta"});
    rows.push_back({"SOLFERINO", "Marc"}); // 1005: faible with 1006, by their sound alone
    rows.push_back({"SOLFERINAU", "Marc"});
    const TCellTable table = TableOf(rows);

    class TRounds final : public TPairSink {
    public:
        // Copies the pairs, since a span does not own them, and notes the number of calls and the
        // largest one, which show that the pairs came in rounds.
        void Append(std::span<const TPair> pairs) override {
            ++calls;
            largest = std::max(largest, pairs.size());
            all.insert(all.end(), pairs.begin(), pairs.end());
        }
        std::size_t calls = 0, largest = 0;
        std::vector<TPair> all;
    };
    std::vector<TPair> first;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // Named so that it lives until the end of the loop body; an unnamed temporary would be
        // destroyed before the search runs.
        const test::TThreadCount count(threads);
        TRounds sink;
        FindLikelyDuplicates(table, sink);
        // 1000 x 999 / 2 = 499500 pairs of the same name, less the pair 10-900, which its e-mail
        // lifts to « fort ». The five added below are the three « fort » and the two « faible »
        // pairs, 499504 in all.
        const std::size_t medium = std::size_t{kSameName} * (kSameName - 1) / 2 - 1;
        ASSERT_EQ(sink.all.size(), medium + 5);
        EXPECT_GT(sink.calls, 2u);
        EXPECT_LT(sink.largest, medium / 2);
        const auto key = [](const TPair &p) { return std::tuple(p.strength, p.first, p.second); };
        // Strictly less, so a pair given twice, within a round or across two, fails as well as one
        // out of order. ASSERT stops at the first failure instead of printing up to half a
        // million.
        for (std::size_t i = 1; i < sink.all.size(); ++i)
            ASSERT_LT(key(sink.all[i - 1]), key(sink.all[i])) << i;
        // The three « fort » pairs come from a swap, from equal keys and from an edit, yet must
        // stand together by first row, 3, 10, 500, ahead of all the « moyen » ones.
        EXPECT_EQ(Describe(sink.all[0]), "3-1001 fort [inversion nom/pr\xE9nom] [t\xE9l\xE9phone] non");
        EXPECT_EQ(Describe(sink.all[1]), "10-900 fort [m\xEAmes cl\xE9s] [courriel] oui");
        EXPECT_EQ(Describe(sink.all[2]), "500-1002 fort [une lettre] [courriel] non");
        EXPECT_EQ(Describe(sink.all[3]), "1-2 moyen [m\xEAmes cl\xE9s] [] oui");
        EXPECT_EQ(Describe(sink.all[sink.all.size() - 2]), "1003-1004 faible [une lettre] [] non");
        EXPECT_EQ(Describe(sink.all.back()), "1005-1006 faible [m\xEAme son] [] non");
        // The run on one thread is kept as the reference; the run on four must give the same
        // number of pairs with the same description at each place.
        if (first.empty())
            first = sink.all;
        else
            EXPECT_TRUE(
                std::equal(first.begin(), first.end(), sink.all.begin(), sink.all.end(),
                           [&](const TPair &x, const TPair &y) { return Describe(x) == Describe(y); }));
    }
}
