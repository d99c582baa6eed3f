// The decisions file in its room: read as a user may leave it (known_pairs),
// its pairs listed and grouped by the one rule (pair_listing), written in
// both formats (decisions_file) and read back. Texts are Windows-1252 in the
// tables, UTF-8 in the files.
#include "decisions/decisions_file.h"
#include "decisions/known_pairs.h"
#include "decisions/pair_listing.h"

#include "export_layout.h"
#include "search/pairs/pair_search.h"
#include "support/errors.h"
#include "support/parallel_for.h"
#include "table_builders.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace vimorel;

// ---- Read --------------------------------------------------------------------------

namespace {

const std::string kHeader =
    "force;raisons;preuves;rapport;ligne 1;identifiant 1;nom 1;pr\xC3\xA9nom 1;profil 1;"
    "nom \xC3\xA9l\xC3\xA8ve 1;pr\xC3\xA9nom \xC3\xA9l\xC3\xA8ve 1;"
    "identifiant \xC3\xA9l\xC3\xA8ve 1;courriel 1;t\xC3\xA9l\xC3\xA9phone 1;adresse 1;"
    "commune 1;ligne 2;identifiant 2;nom 2;pr\xC3\xA9nom 2;profil 2;nom \xC3\xA9l\xC3\xA8ve 2;"
    "pr\xC3\xA9nom \xC3\xA9l\xC3\xA8ve 2;identifiant \xC3\xA9l\xC3\xA8ve 2;courriel 2;"
    "t\xC3\xA9l\xC3\xA9phone 2;adresse 2;commune 2;d\xC3\xA9"
    "cision\r\n";

// A data line with these identifiers and decision, the other cells filled.
std::string Line(const std::string &id1, const std::string &id2, const std::string &decision) {
    return "fort;m\xC3\xAAmes cl\xC3\xA9s;;oui;1;" + id1 + ";A;B;Tuteur;;;;;;;;2;" + id2 +
           ";A;B;Tuteur;;;;;;;;" + decision + "\r\n";
}

// The text (ASCII and UTF-8 of Latin-1 letters) as UTF-16, little- or big-endian.
std::string Utf16(const std::string &utf8, bool bigEndian) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC0 && i + 1 < utf8.size())
            c = (c & 0x1F) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

} // namespace

TEST(KnownPairs, ReadsBothDecisionsInEitherOrder) {
    const std::string file = "\xEF\xBB\xBF" + kHeader + Line("a", "b", "doublon") +
                             Line("d", "c", "pas un doublon") + Line("e", "f", "") + ";;;\r\n";
    const TKnownPairs known = ParseKnownPairs(file, "d.csv");
    EXPECT_EQ(known.Decision("a", "b"), TDecision::Duplicate);
    EXPECT_EQ(known.Decision("b", "a"), TDecision::Duplicate);
    EXPECT_EQ(known.Decision("c", "d"), TDecision::NotDuplicate);
    EXPECT_EQ(known.Decision("e", "f"), TDecision::None);
    EXPECT_EQ(known.Decision("a", "c"), TDecision::None);
}

// As a spreadsheet saves it again: Windows-1252 without a mark, every cell
// quoted, capitals, a decision in another case, the empty end cells dropped.
TEST(KnownPairs, ReadsASpreadsheetsResave) {
    std::string header;
    for (char c : std::string("\"IDENTIFIANT 1\";\"identifiant 2\";\"D\xC9"
                              "CISION\"\r\n"))
        header += c;
    const std::string file =
        header + "\"x;1\";\"y \"\"2\"\"\";\"Pas un Doublon\"\r\n\"z\";\"w\";\"DOUBLON\"\n";
    const TKnownPairs known = ParseKnownPairs(file, "d.csv");
    EXPECT_EQ(known.Decision("x;1", "y \"2\""), TDecision::NotDuplicate);
    EXPECT_EQ(known.Decision("w", "z"), TDecision::Duplicate);
}

TEST(KnownPairs, MalformedFilesNameTheFileAndTheLine) {
    struct TCase {
        const char *name;
        std::string file;
        const char *message;
    };
    const TCase cases[] = {
        {"empty", "", "ligne 1 : la premi\xC3\xA8re ligne doit porter les en-t\xC3\xAAtes"},
        {"no decision column", "identifiant 1;identifiant 2\r\na;b\r\n",
         "ligne 1 : colonne \xC2\xAB d\xC3\xA9"
         "cision \xC2\xBB absente"},
        {"unknown decision", kHeader + Line("a", "b", "doublon") + Line("c", "d", "peut-\xC3\xAAtre"),
         "ligne 3 : d\xC3\xA9"
         "cision inconnue \xC2\xAB peut-\xC3\xAAtre \xC2\xBB"},
        {"contrary decisions", kHeader + Line("a", "b", "doublon") + Line("b", "a", "pas un doublon"),
         "ligne 3 : d\xC3\xA9"
         "cision contraire \xC3\xA0 celle de la ligne 2"},
        {"empty identifier", kHeader + Line("", "b", "doublon"), "ligne 2 : identifiant vide"},
        {"too few cells",
         "identifiant 1;d\xC3\xA9"
         "cision;identifiant 2\r\na;doublon\r\n",
         "ligne 2 : 2 cellules, il en faut au moins 3"},
        {"unclosed quote", kHeader + Line("a", "b", "doublon") + "\"a;b\r\n", "ligne 3 : guillemet ouvert"},
        // Lines that stop before an identifier column are refused, with or
        // without a decision: only the cells after the identifiers may be missing.
        {"a decision in the third cell", kHeader + Line("a", "b", "") + "fort;x;doublon\r\n",
         "ligne 3 : 3 cellules, il en faut au moins 18"},
        {"eleven cells ending in a decision", kHeader + "a;b;c;d;e;f;g;h;i;j;doublon\r\n",
         "ligne 2 : 11 cellules, il en faut au moins 18"},
        {"a short line without a decision", kHeader + "fort;x\r\n",
         "ligne 2 : 2 cellules, il en faut au moins 18"},
        {"a repeated header",
         "identifiant 1;identifiant 2;d\xC3\xA9"
         "cision;Identifiant 1\r\n",
         "ligne 1 : colonne \xC2\xAB identifiant 1 \xC2\xBB en double dans les en-t\xC3\xAAtes (1e et 4e "
         "cellules)"},
        {"another pair column repeated", kHeader.substr(0, kHeader.size() - 2) + ";NOM 1\r\n",
         "ligne 1 : colonne \xC2\xAB nom 1 \xC2\xBB en double dans les en-t\xC3\xAAtes (7e et 30e cellules)"},
        {"the headers found",
         "id 1;id 2;d\xC3\xA9"
         "cision\r\n",
         "colonne \xC2\xAB identifiant 1 \xC2\xBB absente des en-t\xC3\xAAtes ; trouv\xC3\xA9s : \xC2\xAB id "
         "1 \xC2\xBB, "
         "\xC2\xAB id 2 \xC2\xBB, \xC2\xAB d\xC3\xA9"
         "cision \xC2\xBB"},
        {"UTF-16 without a mark", Utf16(kHeader, false), "il semble en UTF-16 sans marque"},
        {"UTF-16 big-endian", "\xFE\xFF" + Utf16(kHeader, true), "il semble en UTF-16 big-endian"},
        {"UTF-8 with a stray Windows-1252 byte", kHeader + Line("a", "b", "doublon") + Line("\xE9", "c", ""),
         "il semble m\xC3\xAAler UTF-8 et Windows-1252"},
        {"a NUL in a quoted decision", kHeader + Line("a", "b", std::string("\"doub\0lon\"", 10)),
         "d\xC3\xA9"
         "cision inconnue \xC2\xAB doub\\x00lon \xC2\xBB (attendu"},
        {"a control byte in an identifier", kHeader + Line("a\x01", "a\x01", "doublon"),
         "les deux identifiants sont le m\xC3\xAAme, \xC2\xAB a\\x01 \xC2\xBB"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // A UTF-8 name, also where narrow paths are in the ANSI code page.
            ParseKnownPairs(c.file, std::filesystem::path(u8"d\u00E9cisions.csv"));
            ADD_FAILURE() << "no error";
        } catch (const TUserError &e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("\xC2\xAB d\xC3\xA9"
                                "cisions.csv \xC2\xBB"),
                      std::string::npos)
                << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

// Identifiers are the load's, byte for byte: blanks around one are part of
// it, and « x » and « x  » are two accounts whose pair can be decided.
TEST(KnownPairs, IdentifiersAreComparedExactly) {
    const std::string file = kHeader + Line("x", "x  ", "doublon") + Line(" y", "y", "pas un doublon") +
                             Line("\"z \"", "w", "doublon");
    const TKnownPairs known = ParseKnownPairs(file, "d.csv");
    EXPECT_EQ(known.Decision("x  ", "x"), TDecision::Duplicate);
    EXPECT_EQ(known.Decision("y", " y"), TDecision::NotDuplicate);
    EXPECT_EQ(known.Decision("z ", "w"), TDecision::Duplicate);
    EXPECT_EQ(known.Decision("z", "w"), TDecision::None);
    EXPECT_EQ(known.Decision("y", "y"), TDecision::None);
}

// --known given several times: the decisions merged, the same one twice
// taken once, a contrary one refused with both files and lines.
TEST(KnownPairs, SeveralFilesMergeAndAContradictionNamesBoth) {
    TKnownPairs known;
    ParseKnownPairsInto(kHeader + Line("a", "b", "doublon") + Line("c", "d", "pas un doublon"), "a.csv",
                        known);
    ParseKnownPairsInto(kHeader + Line("e", "f", "doublon") + Line("b", "a", "doublon"), "b.csv", known);
    EXPECT_EQ(known.Size(), 3u);
    EXPECT_EQ(known.Decision("c", "d"), TDecision::NotDuplicate);
    EXPECT_EQ(known.Decision("f", "e"), TDecision::Duplicate);
    try {
        ParseKnownPairsInto(kHeader + Line("g", "h", "") + Line("d", "c", "doublon"), "c.csv", known);
        ADD_FAILURE() << "no error";
    } catch (const TUserError &e) {
        EXPECT_EQ(std::string(e.what()), "Fichier de d\xC3\xA9"
                                         "cisions \xC2\xAB c.csv \xC2\xBB, ligne 3 : d\xC3\xA9"
                                         "cision contraire \xC3\xA0 "
                                         "celle de la ligne 3 du fichier \xC2\xAB a.csv \xC2\xBB pour la "
                                         "paire \xC2\xAB d \xC2\xBB / \xC2\xAB c \xC2\xBB");
    }
}

TEST(KnownPairs, AMissingFileIsAFrenchError) {
    const test::TTempDir dir;
    try {
        ReadKnownPairs(dir.Path() / "absent.csv");
        ADD_FAILURE() << "no error";
    } catch (const TUserError &e) {
        EXPECT_NE(std::string(e.what()).find("Impossible d'ouvrir le fichier"), std::string::npos)
            << e.what();
    }
}

// ---- Written, read back ---------------------------------------------------------

namespace {

class TTextSink final : public TOutputSink {
public:
    void Append(std::string_view bytes) override { text += bytes; }
    std::string text;
};

std::string PairsCsv(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known) {
    TTextSink sink;
    WritePairs(table, pairs, known, TPairStrength::Weak, TOutputFormat::Csv, sink);
    return std::move(sink.text);
}

// A line of the list without its second cell, the group.
std::string WithoutGroup(const std::string &line) {
    const std::size_t from = line.find(';') + 1;
    return line.substr(0, from) + line.substr(line.find(';', from) + 1);
}

std::string WithoutGroups(const std::string &list) {
    std::string out;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find("\r\n", at);
        out += WithoutGroup(list.substr(at, end - at)) + "\r\n";
        at = end + 2;
    }
    return out;
}

// A table as the load leaves it, of names that pair in many ways and
// identifiers that a spreadsheet would trip on: blanks around them, an
// identifier beside the same with a trailing space, separators, quotes,
// accents, a control byte, none at all and a lone space (both shown empty).
TCellTable GeneratedTable(std::mt19937 &random) {
    const std::vector<std::string> lasts = {"MARTIN", "Martin",  "MARTAN", "DUPONT",
                                            "DUPOND", "LE GALL", "LEGALL"};
    const std::vector<std::string> firsts = {"Jean",       "JEAN",  "Jan",         "Anne",
                                             "Anne-Marie", "Annie", "J\xE9r\xF4me"};
    const std::vector<std::string> decorations = {"",      "",     " ",    "  ",   ";1",
                                                  "\"q\"", "\xE9", "\x81", "\x01", "\t"};
    const int rows = std::uniform_int_distribution<int>(2, 60)(random);
    test::TRows cells(1, std::vector<std::string>(column::kPupilIdentifier + 1, "en-t\xEAte"));
    for (int r = 1; r <= rows; ++r) {
        std::vector<std::string> row(column::kPupilIdentifier + 1);
        row[0] = std::to_string(r);
        // Unique, as the load leaves them: the row number is in each.
        const std::string &decoration = decorations[random() % decorations.size()];
        row[column::kIdentifier] =
            random() % 2 ? "id" + std::to_string(r) + decoration : decoration + "x" + std::to_string(r);
        row[column::kLastName] = lasts[random() % lasts.size()];
        row[column::kFirstName] = firsts[random() % firsts.size()];
        row[column::kTelephone] = random() % 3 == 0 ? "0601020304" : "";
        row[column::kEmail] = random() % 4 == 0 ? "a@b.fr" : "";
        cells.push_back(std::move(row));
    }
    // « x1 » and « x1 » with a trailing space; an identifier empty, another a lone space.
    if (rows >= 4) {
        cells[1][column::kIdentifier] = "x1";
        cells[2][column::kIdentifier] = "x1 ";
        cells[2][column::kLastName] = cells[1][column::kLastName];
        cells[3][column::kIdentifier] = "";
        cells[4][column::kIdentifier] = " ";
    }
    return test::TableOf(cells);
}

} // namespace

// Every pair that `pairs` lists, marked « doublon » or « pas un doublon » in
// its own output, reads back with --known and gives that decision: the
// « doublon » ones listed again with it, the others left out.
TEST(DecisionsFile, EveryListedPairReadsBackWithItsDecision) {
    std::mt19937 random(19);
    std::size_t listed = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const TCellTable table = GeneratedTable(random);
        const std::vector<TPair> pairs = FindLikelyDuplicates(table);
        const std::string written = PairsCsv(table, pairs, TKnownPairs{});
        // The cells hold no line break: a line is a pair.
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < written.size();) {
            const std::size_t end = written.find("\r\n", at);
            lines.push_back(written.substr(at, end - at));
            at = end + 2;
        }
        std::string marked = lines[0] + "\r\n", duplicates, notDuplicates;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const bool duplicate = i % 2 == 1;
            marked += lines[i] + (duplicate ? "doublon" : "pas un doublon") + "\r\n";
            (duplicate ? duplicates : notDuplicates) +=
                WithoutGroup(lines[i]) + (duplicate ? "doublon" : "pas un doublon") + "\r\n";
        }
        const TKnownPairs known = ParseKnownPairs(marked, "d.csv");
        EXPECT_EQ(known.Size(), lines.size() - 1);
        // Each with its decision, the « pas un doublon » ones after the
        // others (their groups numbered anew in that order).
        const std::string again = PairsCsv(table, pairs, known);
        EXPECT_EQ(WithoutGroups(again), WithoutGroup(lines[0]) + "\r\n" + duplicates + notDuplicates);
        // And that list, given back, is written again byte for byte.
        EXPECT_EQ(PairsCsv(table, pairs, ParseKnownPairs(again, "d.csv")), again);
        listed += lines.size() - 1;
    }
    EXPECT_GT(listed, 1000u); // the tables pair, in every way
}

// The list written as the search hands it over gives the bytes of the list
// written at once, also past the pairs it holds (there the search hands its
// pairs over twice: once for the groups, once for the lines): groups that
// meet late, the pairs marked « pas un doublon » after the others, the
// decisions whose pair is gone last, in either format, at every strength.
TEST(DecisionsFile, ListWrittenAsItComesIsTheListWrittenAtOnce) {
    std::mt19937 random(22);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const TCellTable table = GeneratedTable(random);
        const std::vector<TPair> pairs = FindLikelyDuplicates(table);
        TKnownPairs known;
        const TDecisionSource source{known.AddFile("d.csv"), 2};
        for (std::size_t i = 0; i < pairs.size(); i += 3)
            known.Add(ShownCell(table, column::kIdentifier, pairs[i].first),
                      ShownCell(table, column::kIdentifier, pairs[i].second),
                      i % 2 ? TDecision::NotDuplicate : TDecision::Duplicate, source);
        known.Add("parti1", "parti2", TDecision::Duplicate, source); // a pair no longer found
        const TKnownPairs none;
        for (const TKnownPairs *decisions : {static_cast<const TKnownPairs *>(&known), &none}) {
            const TKnownPairs &used = *decisions;
            for (const TOutputFormat format : {TOutputFormat::Csv, TOutputFormat::JsonLines})
                for (const TPairStrength weakest :
                     {TPairStrength::Weak, TPairStrength::Medium, TPairStrength::Strong})
                    for (const std::size_t held : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
                        TTextSink whole, streamed;
                        const TPairCounts counts = WritePairs(table, pairs, used, weakest, format, whole);
                        TPairLines lines(table, used, weakest, format, streamed, held);
                        const TPairStrength searched = used.Size() > 0 ? TPairStrength::Weak : weakest;
                        FindLikelyDuplicates(table, lines, searched);
                        if (lines.WantsThemAgain())
                            FindLikelyDuplicates(table, lines, searched);
                        EXPECT_EQ(lines.Finish(), counts);
                        ASSERT_EQ(streamed.text, whole.text) << "held " << held;
                    }
        }
    }
}

// A long list's groups are numbered on several threads: the numbers must be
// those the list gives in order, groups long and short, meeting late, a row
// in many pairs.
TEST(PairGroups, NumberedOnSeveralThreadsAsInOrder) {
    constexpr int kRows = 400000;
    std::mt19937 random(5);
    std::vector<TPair> pairs;
    for (int i = 0; i < 120000; ++i) {
        const int first = 1 + static_cast<int>(random() % (kRows - 1));
        const int second = random() % 50 == 0
                               ? 1 + static_cast<int>(random() % (kRows - 1))
                               : std::min(kRows - 1, first + 1 + static_cast<int>(random() % 3));
        pairs.push_back(TPair{std::min(first, second), std::max(first, second)});
    }
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < pairs.size(); ++i)
        if (random() % 5 != 0)
            order.push_back(i);
    std::shuffle(order.begin(), order.end(), random);
    SetThreadCount(1);
    const std::vector<std::uint32_t> inOrder = PairGroups(kRows, pairs, order);
    for (const int threads : {2, 8}) {
        SetThreadCount(threads);
        EXPECT_TRUE(PairGroups(kRows, pairs, order) == inOrder) << threads << " threads";
    }
    SetThreadCount(0);
    EXPECT_EQ(inOrder.front(), 1u);
    const std::set<std::uint32_t> numbers(inOrder.begin(), inOrder.end());
    EXPECT_GT(numbers.size(), 10000u);
}

// ---- Read, listed, grouped, written, read back -------------------------------------

namespace {

// Three accounts of one person (three pairs, one group) and two couples.
TCellTable PeopleTable() {
    test::TRows rows(1, std::vector<std::string>(column::kPupilIdentifier + 1, "en-t\xEAte"));
    const auto add = [&rows](const char *id, const char *last, const char *first, const char *telephone) {
        std::vector<std::string> row(column::kPupilIdentifier + 1);
        row[0] = std::to_string(rows.size());
        row[column::kIdentifier] = id;
        row[column::kLastName] = last;
        row[column::kFirstName] = first;
        row[column::kTelephone] = telephone;
        rows.push_back(std::move(row));
    };
    add("m1", "MARTIN", "Jean", "0601020304");
    add("m2", "MARTIN", "Jean", "0601020304");
    add("m3", "MARTIN", "Jean", "");
    add("d1", "DUPONT", "Anne", "");
    add("d2", "DUPOND", "Anne", "");
    add("l1", "LEGRAND", "Paul", "0699999999");
    add("l2", "LEGRAND", "Paul", "0699999999");
    return test::TableOf(rows);
}

// The list of the file as « strength group id1/id2 decision », one entry a line after the header.
std::vector<std::string> ListedLines(const std::string &csv) {
    std::vector<std::string> listed;
    std::size_t at = csv.find("\r\n") + 2; // past the header
    while (at < csv.size()) {
        const std::size_t end = csv.find("\r\n", at);
        std::vector<std::string> cells;
        for (std::size_t from = at;;) {
            const std::size_t sep = csv.find(';', from);
            if (sep == std::string::npos || sep > end) {
                cells.push_back(csv.substr(from, end - from));
                break;
            }
            cells.push_back(csv.substr(from, sep - from));
            from = sep + 1;
        }
        // « groupe » is the second cell: the identifiers and the decision one further than in a pair's line.
        listed.push_back(cells[0] + " " + cells[1] + " " + cells[kPairFirstIdentifierColumn + 1] + "/" +
                         cells[kPairSecondIdentifierColumn + 1] + " " + cells.back());
        at = end + 2;
    }
    return listed;
}

std::string Written(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                    TPairStrength weakest, TOutputFormat format) {
    TTextSink sink;
    WritePairs(table, pairs, known, weakest, format, sink);
    return std::move(sink.text);
}

} // namespace

// A decisions file read, its pairs listed by the rule (« pas un doublon »
// after the others, the decisions whose pair is gone last, a decided pair
// whatever its strength) and grouped in that order, written; read back, the
// list it gives is written again byte for byte, in either format.
TEST(DecisionsFile, ReadListedGroupedWrittenReadBack) {
    struct TCase {
        const char *name;
        std::string decisions; // lines of a decisions file after its header
        TPairStrength weakest;
        std::vector<std::string> listed;
    };
    const std::string kNot = "pas un doublon";
    const TCase cases[] = {
        {"no decision: the search's order, the groups as the list meets them",
         "",
         TPairStrength::Weak,
         {"fort 1 m1/m2 ", "fort 2 l1/l2 ", "moyen 1 m1/m3 ", "moyen 1 m2/m3 ", "moyen 3 d1/d2 "}},
        {"« pas un doublon » after the others, the groups numbered anew",
         Line("m1", "m2", kNot),
         TPairStrength::Weak,
         {"fort 1 l1/l2 ", "moyen 2 m1/m3 ", "moyen 2 m2/m3 ", "moyen 3 d1/d2 ", "fort 2 m1/m2 " + kNot}},
        {"« doublon » in place, identifiers in either order; a decision whose pair is gone last, no group",
         Line("m3", "m2", "doublon") + Line("x1", "x2", "doublon"),
         TPairStrength::Weak,
         {"fort 1 m1/m2 ", "fort 2 l1/l2 ", "moyen 1 m1/m3 ", "moyen 1 m2/m3 doublon", "moyen 3 d1/d2 ",
          "fort  x1/x2 doublon"}},
        {"a decided pair listed whatever its strength",
         Line("d1", "d2", "doublon"),
         TPairStrength::Strong,
         {"fort 1 m1/m2 ", "fort 2 l1/l2 ", "moyen 3 d1/d2 doublon"}},
        {"« pas un doublon » after the others at any strength, in the search's order",
         Line("m1", "m3", kNot) + Line("l1", "l2", kNot),
         TPairStrength::Strong,
         {"fort 1 m1/m2 ", "fort 2 l1/l2 " + kNot, "moyen 1 m1/m3 " + kNot}},
    };
    const TCellTable table = PeopleTable();
    const std::vector<TPair> pairs = FindLikelyDuplicates(table);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TKnownPairs known = ParseKnownPairs(kHeader + c.decisions, "d.csv");
        const std::string written = Written(table, pairs, known, c.weakest, TOutputFormat::Csv);
        EXPECT_EQ(ListedLines(written), c.listed);
        const TKnownPairs back = ParseKnownPairs(written, "d.csv");
        EXPECT_EQ(back.Size(), known.Size());
        for (const TOutputFormat format : {TOutputFormat::Csv, TOutputFormat::JsonLines})
            EXPECT_EQ(Written(table, pairs, back, c.weakest, format),
                      Written(table, pairs, known, c.weakest, format));
    }
}
