/*
 * Runs the duplicate search on tables built in memory, and on one loaded from a file, and compares
 * the pair count and the report text. Small cases list their pairs or lines by hand; random and
 * large tables are compared with literal::FindDuplicatesLiterally, a plain scan that serves as the
 * reference. The large cases also go below FindDuplicates: they fill a name table, build TKeyLinks
 * from it and call WriteReport with several thread counts and block sizes, which must not change
 * the report. The last test checks the error raised when the pairs outnumber the count.
 */
#include "search/report/duplicate_search.h"

#include "load/file_import.h"
#include "search/report/key_links.h"
#include "search/report/report_writer.h"
#include "support/errors.h"
#include "test_support.h"

#include "literal_steps.h"
#include "table_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vimorel;

namespace {

// Columns count from zero, and cells are addressed by column first, then row.
constexpr int kFirstName = 5;
constexpr int kLastName = 6;
constexpr int kIdentifiersWidth = 19; // an identifiers export with the three pupil columns

// "r1", "c16" ...
std::string Numbered(std::string prefix, int n) {
    return prefix += std::to_string(n);
}

// Holds bare pointers, so the strings behind them must live until PeopleTable has filled its
// table. The last name comes first, as in the report.
struct TPerson {
    const char *last;
    const char *first;
};

// Rows 1.. hold the people; column 3 names the row ("r1", "r2", ...) so that a
// report line shows which row it comes from.
TCellTable PeopleTable(const std::vector<TPerson> &people, int colCount = kIdentifiersWidth) {
    TCellTable t;
    t.SetColCount(colCount);
    // One row more than there are people, for the titles in row 0.
    t.SetRowCount(static_cast<int>(people.size()) + 1);
    t.SetCells(kLastName, 0, "Nom");
    t.SetCells(kFirstName, 0, "Pr\xE9nom");
    for (std::size_t i = 0; i < people.size(); ++i) {
        // The first person lands in row 1, so the pairs listed in the tests are row numbers, not
        // positions in the list.
        const int r = static_cast<int>(i) + 1;
        t.SetCells(0, r, std::to_string(r));
        t.SetCells(3, r, Numbered("r", r));
        t.SetCells(kLastName, r, people[i].last);
        t.SetCells(kFirstName, r, people[i].first);
    }
    return t;
}

using TPairs = std::vector<std::pair<int, int>>;

// The report that the given pairs make, in that order.
TReport ReportOf(const TCellTable &t, const TPairs &pairs) {
    // A pair takes three report lines: one for each row and an empty one to close it. The pairs
    // {1,2} and {1,3} thus give six lines, with row 1 written twice.
    TReport report;
    for (const auto &[a, j] : pairs) {
        report.push_back(ReportLine(t, a));
        report.push_back(ReportLine(t, j));
        report.emplace_back();
    }
    return report;
}

std::string Joined(const TReport &report) {
    // Each line gets its own line feed, so that empty lines count in the comparison: a report of
    // one empty line gives "\n", an empty report gives nothing.
    std::string text;
    for (const std::string &line : report)
        text += line + "\n";
    return text;
}

} // namespace

TEST(DuplicateSearch, TablesWithoutTwoDataRowsReportNothing) {
    for (const std::vector<TPerson> &people :
         {std::vector<TPerson>{}, std::vector<TPerson>{{"DUPONT", "Jean"}}}) {
        SCOPED_TRACE(people.size());
        const TCellTable t = PeopleTable(people);
        // Starts with old lines to show that the search empties the report even when it has no two
        // rows to compare.
        TReport report = {"a line of the last search", ""};
        EXPECT_EQ(FindDuplicates(t, report), 0);
        EXPECT_EQ(report, TReport{});
    }
}

TEST(DuplicateSearch, PairsFound) {
    // The pairs stand in report order: by first row, then by second. A row pairs only with later
    // rows reached before the initial changes. MARTIN, MOREAU, MARTIN therefore gives {1,3}, while
    // NOEL in the middle gives nothing. An empty last-name key acts as an initial of its own: it
    // ends the run before it and pairs with other empty keys, including those made from a space or
    // a hyphen.
    struct TCase {
        const char *name;
        std::vector<TPerson> people;
        TPairs pairs;
    };
    // In the accents case, rows 1 and 2 pair across the bytes E8 and E9, but row 3, with the byte
    // EA, pairs with neither.
    const TCase cases[] = {
        {"hyphenated first name, other final letter",
         {{"DUPONT", "Jean"}, {"DUPOND", "Jean-Marc"}},
         {{1, 2}}},
        {"last names differ in case", {{"Dupont", "Jean"}, {"DUPONT", "Jean"}}, {}},
        {"first names differ in case", {{"DUPONT", "jean"}, {"DUPONT", "Jean"}}, {}},
        {"accents dropped in both keys",
         {{"Lef\xE8vre", "H\xE9l\xE8ne"}, {"Lefevre", "Helene"}, {"Lef\xEAvre", "Helene"}},
         {{1, 2}}},
        {"last two rows", {{"ARNAUD", "Zo\xE9"}, {"BERNARD", "Luc"}, {"BERNARD", "Luc"}}, {{2, 3}}},
        {"same initial between", {{"MARTIN", "Paul"}, {"MOREAU", "Anne"}, {"MARTIN", "Paul"}}, {{1, 3}}},
        {"other initial between", {{"MARTIN", "Paul"}, {"NOEL", "Anne"}, {"MARTIN", "Paul"}}, {}},
        {"initial differing in case between",
         {{"DUPONT", "Jean"}, {"dupuis", "Anne"}, {"DUPONT", "Jean"}},
         {}},
        {"three equal rows",
         {{"DURAND", "Luc"}, {"DURAND", "Luc"}, {"DURAND", "Luc"}},
         {{1, 2}, {1, 3}, {2, 3}}},
        {"two groups interleaved",
         {{"MARTIN", "Paul"}, {"MARTIN", "Anne"}, {"MARTIN", "Paul"}, {"MARTIN", "Anne"}, {"MARTIN", "Paul"}},
         {{1, 3}, {1, 5}, {2, 4}, {3, 5}}},
        {"equal keys in two runs of one initial",
         {{"MARTIN", "Paul"}, {"MARTIN", "Paul"}, {"NOEL", "Anne"}, {"MARTIN", "Paul"}, {"MARTIN", "Paul"}},
         {{1, 2}, {4, 5}}},
        {"empty last names pair", {{"", "Jean"}, {" ", "Jean"}, {"-", "Jean"}}, {{1, 2}, {1, 3}, {2, 3}}},
        {"empty last names, other first names", {{"", "Jean"}, {"", "Paul"}}, {}},
        {"both keys empty", {{"", ""}, {" ", " "}}, {{1, 2}}},
        {"empty key ends the run before it", {{"MARTIN", "Paul"}, {"", "Paul"}, {"MARTIN", "Paul"}}, {}},
        {"empty keys apart", {{"", "Jean"}, {"MARTIN", "Jean"}, {"", "Jean"}}, {}},
        {"empty key run followed by names",
         {{" ", "Jean"}, {"", "Jean"}, {"MARTIN", "Jean"}, {"MARTIN", "Jean"}},
         {{1, 2}, {3, 4}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TCellTable t = PeopleTable(c.people);
        TReport report;
        EXPECT_EQ(FindDuplicates(t, report), static_cast<int>(c.pairs.size()));
        // The expected lines come from the same ReportLine function, so this checks which pairs
        // are found and in what order. The wording of a line is checked against literal text in
        // the tests that follow.
        EXPECT_EQ(Joined(report), Joined(ReportOf(t, c.pairs)));
    }
}

TEST(DuplicateSearch, ReportLinesOfAnIdentifiersTable) {
    TCellTable t;
    t.SetColCount(kIdentifiersWidth);
    t.SetRowCount(3);
    // Each cell names its own column and row, so the expected text shows the order in which
    // columns are printed: 6, 5, 16, 17, 18, 3, 15, 14.
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < kIdentifiersWidth; ++c)
            t.SetCells(c, r, Numbered("c", c).append(Numbered("r", r)));
    t.SetCells(kLastName, 1, "DUPONT");
    t.SetCells(kFirstName, 1, "Jean");
    t.SetCells(kLastName, 2, "DUPOND");
    t.SetCells(kFirstName, 2, "Jean-Marc");
    t.SetCells(17, 2, " "); // as the sort leaves an empty cell
    TReport report;
    ASSERT_EQ(FindDuplicates(t, report), 1);
    // The last name is followed by a space and the dashes, the other cells by the dashes directly.
    // The lone space in column 17 of row 2 is printed as it is, which leaves two spaces between
    // the dashes.
    EXPECT_EQ(report, (TReport{
                          "DUPONT --- Jean--- c16r1--- c17r1--- c18r1--- c3r1--- c15r1--- c14r1",
                          "DUPOND --- Jean-Marc--- c16r2---  --- c18r2--- c3r2--- c15r2--- c14r2",
                          "",
                      }));
}

TEST(DuplicateSearch, ReportLinesOfANarrowTable) {
    // A hidden column leaves its place empty but keeps its separator, so a line has eight places
    // at any width. At width 17, columns 14 to 16 are shown while 17 and 18 are blank.
    struct TCase {
        int colCount;
        const char *line;
    };
    // Cells are stored in every column up to 18; those at or beyond the width stay hidden.
    const TCase cases[] = {
        {7, "MARTIN --- Paul--- --- --- --- c3--- --- "},
        {15, "MARTIN --- Paul--- --- --- --- c3--- --- c14"},
        {17, "MARTIN --- Paul--- c16--- --- --- c3--- c15--- c14"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.colCount);
        TCellTable t;
        t.SetColCount(c.colCount);
        t.SetRowCount(3);
        for (int r = 1; r <= 2; ++r) {
            for (int col = 0; col < kIdentifiersWidth; ++col)
                t.SetCells(col, r, Numbered("c", col));
            t.SetCells(kLastName, r, "MARTIN");
            t.SetCells(kFirstName, r, "Paul");
        }
        TReport report;
        ASSERT_EQ(FindDuplicates(t, report), 1);
        EXPECT_EQ(report, (TReport{c.line, c.line, ""}));
    }
}

TEST(DuplicateSearch, SpaceCellsKeptAndEmptyCellsEmpty) {
    TCellTable t;
    t.SetColCount(kIdentifiersWidth);
    t.SetRowCount(3);
    for (int r = 1; r <= 2; ++r) {
        t.SetCells(kLastName, r, "MARTIN");
        t.SetCells(kFirstName, r, "Paul");
    }
    // Comes after the names are set, and they survive: only the row's empty cells become spaces.
    // Row 1 keeps its empty cells, so the two expected lines differ only in those spaces.
    t.FillRowWithSpaces(2);
    TReport report;
    ASSERT_EQ(FindDuplicates(t, report), 1);
    EXPECT_EQ(report, (TReport{
                          "MARTIN --- Paul--- --- --- --- --- --- ",
                          "MARTIN --- Paul---  ---  ---  ---  ---  ---  ",
                          "",
                      }));
}

// The keys are read from the cells as stored, even a column kept beyond the width.
TEST(DuplicateSearch, KeysOfHiddenNameColumns) {
    TCellTable t = PeopleTable({{"MARTIN", "Paul"}, {"MARTIN", "Paul"}});
    // Narrowing the table after it is filled hides columns 5 and 6 but keeps their content. The
    // pair is still found, while the report leaves both names blank and shows only column 3.
    t.SetColCount(4);
    TReport report;
    ASSERT_EQ(FindDuplicates(t, report), 1);
    EXPECT_EQ(report, (TReport{" --- --- --- --- --- r1--- --- ", " --- --- --- --- --- r2--- --- ", ""}));
}

TEST(DuplicateSearch, NameTableHoldsTheKeysOfTheLastSearch) {
    TCellTable nameTable;
    TReport report;
    // Searched first so that the name table holds more rows than the second search needs; the row
    // count of 2 below shows that nothing of it is left over.
    const TCellTable big = PeopleTable({{"Le Goff", "Jean-Pierre"}, {"BONNET", "H\xE9l\xE8ne"}, {"A", "B"}});
    EXPECT_EQ(FindDuplicates(big, nameTable, report), 0);
    const TCellTable small = PeopleTable({{"De La Tour", "Marie Claire"}});
    EXPECT_EQ(FindDuplicates(small, nameTable, report), 0);
    ASSERT_EQ(nameTable.RowCount(), 2);
    // Column 1 holds the key of the last name and column 2 that of the first name, in the same row
    // as the person. "De La Tour" becomes "DeL", with its space dropped and its case kept, and
    // "Marie Claire" becomes "Mari".
    EXPECT_EQ(nameTable.Cells(1, 1), "DeL");
    EXPECT_EQ(nameTable.Cells(2, 1), "Mari");
    EXPECT_EQ(nameTable.Cells(1, 0), "");
}

TEST(DuplicateSearch, LeavesTheTableAsItWas) {
    const TCellTable before =
        PeopleTable({{"", ""}, {"DURAND", "Luc"}, {"DURAND", "Luc"}, {"DURAND", "Luc"}});
    TCellTable t = before;
    // Column 20 lies beyond the width of 19, so a stored but hidden cell takes part too. It must
    // be set before the copy of the cells is taken.
    t.SetCells(20, 2, "hidden");
    const test::TRows cells = test::AllCells(t, 22);
    TReport report;
    EXPECT_EQ(FindDuplicates(t, report), 3);
    EXPECT_EQ(t.RowCount(), before.RowCount());
    EXPECT_EQ(t.ColCount(), before.ColCount());
    EXPECT_EQ(test::AllCells(t, 22), cells);
}

// A small sorted guardian table as the load leaves it, and its whole report.
TEST(DuplicateSearch, ReportOfASortedGuardianTable) {
    const std::string dir = std::string(VIMOREL_TEST_DATA) + "/duplicate_search/";
    TCellTable t;
    TNullProgress progress;
    TNullMessages messages;
    LoadDelimitedFile(dir + "sorted-guardians.csv", t, progress, messages);
    // Stops here if the file was not loaded at the expected width, since the report depends on
    // which columns are visible.
    ASSERT_EQ(t.ColCount(), kIdentifiersWidth);
    // Opened in binary so that line ends are compared as they are stored, without translation on
    // Windows.
    std::ifstream expectedFile(dir + "sorted-guardians.report", std::ios::binary);
    ASSERT_TRUE(expectedFile) << "missing expected report";
    std::stringstream expected;
    expected << expectedFile.rdbuf();

    TReport report;
    const int count = FindDuplicates(t, report);
    EXPECT_EQ(Joined(report), expected.str());
    EXPECT_EQ(report.size(), 3 * static_cast<std::size_t>(count));
    // Starts at 2 and steps by 3 to land on the closing line of each pair.
    for (std::size_t i = 2; i < report.size(); i += 3)
        EXPECT_EQ(report[i], "") << "line " << i;
}

// The nested scan: each row compared with every following row until the
// first one of another initial (literal_steps.h).
TEST(DuplicateSearch, SameReportAsTheNestedScan) {
    // The order matters: a table draws from the first lastPool names only. A pool of 3 gives
    // nothing but names with an empty key, and larger pools add the spellings that differ by case,
    // accent, space or final letter. The two long names differ only in their last letter.
    const std::vector<std::string> lastNames = {
        "", " ", "-", "MARTIN", "MARTINE", "MARTINN", "Martin", "MOREAU", "MOREAUX", "NOEL",
        "NO\xCB"
        "L",
        "LE BON", "LEBON", "Le Bon", "\xC9TIENNE", "ETIENNE", "M", "MA", "de la Tour",
        // longer than what the search copies of a name
        "MONTMORENCYLAVALBOUCHARDDELALANDETREVILLE", "MONTMORENCYLAVALBOUCHARDDELALANDETREVILLA"};
    const std::vector<std::string> firstNames = {
        "", " ", "Jean", "Jean-Marc", "Jeanne", "jean", "H\xE9l\xE8ne", "Helene", "Paul", "Pauline"};
    // The fixed seed gives the same engine sequence in each run, so a failing iteration can be
    // reached again with the same standard library; another library may draw other values from it.
    std::mt19937 random(7);
    // Width 4 hides both names, 7 just shows them, 15 and 17 cut through the report's later
    // columns, and 19 and 22 show them all.
    const int widths[] = {4, 7, 15, 17, 19, 22};
    for (int iteration = 0; iteration < 400; ++iteration) {
        SCOPED_TRACE(iteration);
        // Includes the title row, so 1 means a table without data and 80 means 79 people.
        const int rows = std::uniform_int_distribution<int>(1, 80)(random);
        const int width =
            widths[std::uniform_int_distribution<std::size_t>(0, std::size(widths) - 1)(random)];
        // Few names make long runs with many pairs; more names make short ones.
        const std::size_t lastPool = std::uniform_int_distribution<std::size_t>(1, lastNames.size())(random);
        TCellTable t;
        t.SetColCount(width);
        t.SetRowCount(rows);
        for (int r = 1; r < rows; ++r) {
            // About one cell in four is filled, and about one in six of those with a lone space,
            // so empty, blank and real cells mix. Columns past the chosen width are filled too and
            // must stay out of the report.
            for (int c = 0; c < 22; ++c)
                if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
                    t.SetCells(
                        c, r, std::uniform_int_distribution<int>(0, 5)(random) == 0 ? " " : Numbered("x", c));
            // Written after the random cells, so that columns 5 and 6 hold a name from the lists
            // in each data row, even where the width hides them.
            t.SetCells(kLastName, r,
                       lastNames[std::uniform_int_distribution<std::size_t>(0, lastPool - 1)(random)]);
            t.SetCells(
                kFirstName, r,
                firstNames[std::uniform_int_distribution<std::size_t>(0, firstNames.size() - 1)(random)]);
        }
        TReport expected;
        const int expectedCount = literal::FindDuplicatesLiterally(t, expected);
        TReport report = {"stale"};
        TCellTable nameTable;
        // Alternates between the two overloads, which must give the same result with or without a
        // name table from the caller.
        const int count = iteration % 2 ? FindDuplicates(t, report) : FindDuplicates(t, nameTable, report);
        ASSERT_EQ(count, expectedCount);
        ASSERT_EQ(Joined(report), Joined(expected));
    }
}

// Searches with many pairs per row, and with more and longer lines than the
// search keeps for reuse: the same report as the plain scan.
TEST(DuplicateSearch, LargeSearchesGiveTheSameReportAsTheNestedScan) {
    struct TCase {
        const char *name;
        TCellTable table;
    };
    std::vector<TCase> cases;
    {
        // 150 rows of the same person: 11175 pairs.
        TCellTable t = PeopleTable(std::vector<TPerson>(150, {"DUPONT", "Jean"}));
        cases.push_back({"many pairs of the same rows", std::move(t)});
    }
    {
        // 2400 rows in pairs of equal names, blocks of 100 rows per initial,
        // each line some 16 KB long.
        std::vector<std::string> names;
        // The letter changes every 100 rows and the number every 2, so both rows of a pair share
        // an initial: 0 and 1 give "AN0Z", 2398 and 2399 give "XN1199Z".
        for (int i = 0; i < 2400; ++i)
            names.push_back(std::string(1, static_cast<char>('A' + i / 100)) + "N" + std::to_string(i / 2) +
                            "Z");
        std::vector<TPerson> people;
        // The pointers are taken only once the list of names is complete, since growing it could
        // move the strings and leave them dangling.
        for (const std::string &name : names)
            people.push_back({name.c_str(), "Jean"});
        TCellTable t = PeopleTable(people);
        for (int r = 1; r < t.RowCount(); ++r) {
            t.SetCells(14, r, std::string(4000, static_cast<char>('a' + r % 26)));
            // The row number in this cell makes the two lines of a pair differ, so a line repeated
            // for the wrong row would show.
            t.SetCells(15, r, std::string(4000, 'b') + std::to_string(r));
            t.SetCells(16, r, std::string(4000, 'c'));
            t.SetCells(17, r, std::string(4000, 'd'));
        }
        cases.push_back({"many long lines", std::move(t)});
    }
    {
        // 600 people on two rows each, rows i and 600 + i, so that all 600
        // pairs are open at once; their 64 KB lines make more than the search
        // keeps, and the last ones are made again for each pair.
        std::vector<TPerson> people;
        std::vector<std::string> names;
        // Rows 1 and 601 both get "N0Z". All names start with N, so no change of initial closes a
        // pair early.
        for (int i = 0; i < 1200; ++i)
            names.push_back('N' + std::to_string(i % 600) + 'Z');
        for (const std::string &name : names)
            people.push_back({name.c_str(), "Jean"});
        TCellTable t = PeopleTable(people);
        // Four cells of 16000 letters make up each long line. The row number at the end of each
        // cell tells apart rows whose letters are the same, such as r and r + 26.
        for (int r = 1; r < t.RowCount(); ++r)
            for (int c = 14; c <= 17; ++c)
                t.SetCells(c, r,
                           std::string(16000, static_cast<char>('a' + (r + c) % 26)) + std::to_string(r));
        cases.push_back({"more open pairs than the kept lines hold", std::move(t)});
    }
    {
        // Enough rows for the names and lines to be copied on a second thread: pairs of
        // equal names, the initial changing every ten rows, some names longer
        // than what is copied of them.
        std::vector<std::string> names;
        // The values 12 and 13 both give B and 6, and as 6 divides by 3 the name becomes "BN6Z",
        // forty times L, then 6. Blocks of ten never split a pair, and the letters start again at
        // A after 260 rows.
        for (int i = 0; i < 70000; ++i) {
            std::string name(1, static_cast<char>('A' + i / 10 % 26));
            name += 'N';
            name += std::to_string(i / 2);
            name += 'Z';
            if (i / 2 % 3 == 0)
                name += std::string(40, 'L') + std::to_string(i / 2 % 7);
            names.push_back(std::move(name));
        }
        std::vector<TPerson> people;
        for (const std::string &name : names)
            people.push_back({name.c_str(), "Jean"});
        cases.push_back({"enough rows to copy names and lines ahead", PeopleTable(people)});
    }
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TReport expected;
        const int expectedCount = literal::FindDuplicatesLiterally(c.table, expected);
        TReport report;
        ASSERT_EQ(FindDuplicates(c.table, report), expectedCount);
        ASSERT_EQ(report.size(), expected.size());
        // Safe to walk with a single end only because the sizes were just found equal. It also
        // limits the output to the first line that differs, where printing whole reports would be
        // enormous.
        const auto differ = std::mismatch(report.begin(), report.end(), expected.begin());
        if (differ.first != report.end()) {
            EXPECT_EQ(*differ.first, *differ.second) << "line " << differ.first - report.begin();
        }
        // Made chain by chain (one thread), and in blocks of pairs of every
        // size that cuts inside the pairs of one row, between rows, or not at
        // all, it is that report too.
        TCellTable nameTable;
        // The links are built from the name table, so it has to be filled first.
        FillNameTable(c.table, nameTable);
        const TKeyLinks links(nameTable);
        // One way to make the report: the number of threads and how many pairs go into a block.
        // None of them may change a line or the order.
        struct TWay {
            const char *name;
            int threads;
            std::size_t pairsPerBlock;
        };
        for (const TWay &way :
             {TWay{"chain by chain", 1, kPairsPerBlock}, TWay{"blocks of one pair", 4, 1},
              TWay{"blocks of seven pairs", 3, 7}, TWay{"blocks as in use", 8, kPairsPerBlock}}) {
            SCOPED_TRACE(way.name);
            // Lives until the end of the loop body, so that it is still there while WriteReport
            // runs.
            const test::TThreadCount threads(way.threads);
            // Takes the place of the report's destination and copies each view into a string of
            // its own, so the comparison does not depend on the writer's buffers.
            struct TKept final : TReportLines {
                void Append(std::string_view line) override { lines.emplace_back(line); }
                TReport lines;
            } kept;
            WriteReport(c.table, links, kept, way.pairsPerBlock);
            // A plain truth check rather than EXPECT_EQ, which would print both reports on a
            // failure.
            EXPECT_TRUE(kept.lines == expected);
        }
    }
}

// 65537 rows of one person make 2147516416 pairs, more than the count holds:
// a French error before any line.
TEST(DuplicateSearch, MorePairsThanTheCountHoldsIsAnError) {
    // The smallest number of equal rows that overflows: 65536 rows make 2147450880 pairs, which
    // still fit under 2147483647, and one more row adds 65536.
    const TCellTable t = PeopleTable(std::vector<TPerson>(65537, {"DUPONT", "Jean"}));
    TReport report = {"stale"};
    try {
        FindDuplicates(t, report);
        // Reached only when the search returns normally, which would mean that the overflow went
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const TUserError &e) {
        EXPECT_STREQ(
            e.what(),
            "trop de doublons possibles : plus de 2147483647 paires, que l'outil ne peut pas compter");
    }
    // The old line must be gone even though the search failed, so that a caller who catches the
    // error is not left with the report of an earlier search.
    EXPECT_EQ(report.size(), 0u);
}
