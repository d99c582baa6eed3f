/*
 * Builds small identifiers exports in memory, runs the guardian extraction and the removal of
 * repeated identifiers on them, and checks which rows and cells remain. Export turns account
 * records into a table, Extracted runs the extraction on it, and Summary flattens each data row
 * into one string so that a whole result compares at once. One test goes through the delimited
 * import instead, because it looks at the storage the import leaves. Where both steps run,
 * extraction comes first and the removal works on the rows it kept.
 */
#include "load/guardian_rows.h"

#include "export_layout.h" // IsIdentifiersExportPath
#include "load/file_import.h"
#include "load/repeated_identifiers.h"
#include "table/table_memory.h"

#include "literal_steps.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vimorel;

namespace {

// One account line: identifier, column 3, profile, first name, last name, and
// for a pupil the identifiers of its guardians (columns 10 and 11).
struct TAccount {
    // Filled by position in Pupil, Guardian and the braced initialisers of the tests. All seven
    // are strings, so a changed order would still compile and put values in the wrong columns.
    std::string id, code, profile, first, last, guardian1, guardian2;
};

TAccount Pupil(std::string id, std::string first, std::string last, std::string g1, std::string g2 = "") {
    return {std::move(id), "C0DE", "Eleve", std::move(first), std::move(last), std::move(g1), std::move(g2)};
}
// Passing an empty code gives a guardian with an empty column 3, which the extraction drops.
TAccount Guardian(std::string id, std::string first, std::string last, std::string code = "C0DE") {
    return {std::move(id), std::move(code), "Tuteur", std::move(first), std::move(last), "", ""};
}

// A table as the import leaves an identifiers export: 15 fields, 16 columns.
TCellTable Export(const std::vector<TAccount> &accounts) {
    TCellTable t;
    t.SetColCount(16);
    // One row more than the accounts, for the header: an empty list gives a table of the header
    // alone.
    t.SetRowCount(static_cast<int>(accounts.size()) + 1);
    // \xE9 is a one-byte e acute. A hex escape runs on through any hex digit, so the letter after
    // it must not be one; the n here ends it.
    const char *header[] = {"0", "Structure", "Identifiant", "Code", "Profil", "Pr\xE9nom", "Nom"};
    for (int c = 0; c < 7; ++c)
        t.SetCells(c, 0, header[c]);
    for (int r = 1; r < t.RowCount(); ++r) {
        // Row 0 is the header, so row 1 holds accounts[0].
        const TAccount &a = accounts[static_cast<std::size_t>(r - 1)];
        t.SetCells(0, r, std::to_string(r));
        t.SetCells(1, r, "0350001A");
        t.SetCells(2, r, a.id);
        t.SetCells(3, r, a.code);
        t.SetCells(4, r, a.profile);
        t.SetCells(5, r, a.first);
        t.SetCells(6, r, a.last);
        t.SetCells(10, r, a.guardian1);
        t.SetCells(11, r, a.guardian2);
        // The last column of the import is filled, so the columns the extraction appends start
        // right after it, at 16.
        t.SetCells(15, r, "Rennes");
    }
    return t;
}

// Identifier and the three added pupil columns of each data row.
std::vector<std::string> Summary(const TCellTable &t) {
    std::vector<std::string> rows;
    for (int r = 1; r < t.RowCount(); ++r) {
        std::string row(t.Cells(2, r));
        // Runs to the table's own width: columns 16, 17 and 18 give last name, first name and
        // identifier of the pupil, as in "g1|X|A|p". Without added columns only the identifier
        // would remain.
        for (int c = 16; c < t.ColCount(); ++c)
            row.append("|").append(t.Cells(c, r));
        rows.push_back(row);
    }
    return rows;
}

TCellTable Extracted(const std::vector<TAccount> &accounts) {
    TCellTable t = Export(accounts);
    TNullProgress progress;
    ExtractGuardianRows(t, progress);
    return t;
}

} // namespace

// With no account at all the three columns are still added, 16 + 3 = 19, and the header row stays.
TEST(GuardianRows, AddsThePupilColumnsWithTheirHeaders) {
    const TCellTable t = Extracted({});
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.ColCount(), 19);
    EXPECT_EQ(t.Cells(16, 0), "Nom eleve");
    EXPECT_EQ(t.Cells(17, 0), "Pr\xE9nom eleve");
    EXPECT_EQ(t.Cells(18, 0), "UID eleve");
    EXPECT_EQ(t.Cells(6, 0), "Nom");
}

TEST(GuardianRows, KeepsGuardiansThatFollowTheirPupil) {
    struct Case {
        const char *name;
        std::vector<TAccount> accounts;
        // Expected rows in the form Summary gives, top to bottom; empty when no data row may
        // remain.
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"both guardians of a pupil",
         {Pupil("p", "L\xE9o", "DURAND", "g1", "g2"), Guardian("g1", "Anne", "DURAND"),
          Guardian("g2", "Marc", "DURAND")},
         {"g1|DURAND|L\xE9o|p", "g2|DURAND|L\xE9o|p"}},
        {"guardian named in column 11 only",
         {Pupil("p", "A", "X", "", "g"), Guardian("g", "B", "X")},
         {"g|X|A|p"}},
        {"second guardian listed first",
         {Pupil("p", "A", "X", "g1", "g2"), Guardian("g2", "B", "X")},
         {"g2|X|A|p"}},
        {"a third guardian goes",
         {Pupil("p", "A", "X", "g1", "g2"), Guardian("g1", "B", "X"), Guardian("g2", "C", "X"),
          Guardian("g3", "D", "X")},
         {"g1|X|A|p", "g2|X|A|p"}},
        {"identifier in neither column goes",
         {Pupil("p", "A", "X", "g1", "g2"), Guardian("other", "B", "X")},
         {}},
        {"empty column 3 goes", {Pupil("p", "A", "X", "g1"), Guardian("g1", "B", "X", "")}, {}},
        {"profile is case-sensitive",
         {Pupil("p", "A", "X", "g1"), TAccount{"g1", "C0DE", "tuteur", "B", "X", "", ""}},
         {}},
        {"staff and pupils go",
         {TAccount{"t", "C0DE", "Enseignant", "T", "PROF", "", ""}, Pupil("p", "A", "X", "g1")},
         {}},
        {"a guardian right under the header goes", {Guardian("g1", "B", "X")}, {}},
        // Rows above are read as they stand in the file: the first guardian is
        // still a "Tuteur" row when the second is decided, though it goes itself.
        {"second guardian under a removed first one",
         {Pupil("p", "A", "X", "g1", "g2"), Guardian("g1", "B", "X", ""), Guardian("g2", "C", "X")},
         {"g2|X|A|p"}},
        {"siblings sharing a guardian",
         {Pupil("p1", "A", "X", "g"), Guardian("g", "B", "X"), Pupil("p2", "C", "X", "g"),
          Guardian("g", "B", "X")},
         {"g|X|A|p1", "g|X|C|p2"}},
    };
    for (const Case &c : cases) {
        // Names the failing case in the output; EXPECT_EQ then lets the remaining cases run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Summary(Extracted(c.accounts)), c.kept);
    }
}

TEST(GuardianRows, ReportsProgressFromTheBottomUp) {
    TCellTable t = Export({Pupil("p", "A", "X", "g"), Guardian("g", "B", "X")});
    test::TRecordingProgress progress;
    ExtractGuardianRows(t, progress);
    // The maximum counts the header, 3 rows here, but only the two data rows report a position, so
    // the calls end at 2.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"max 3", "show", "pos 1", "pos 2"}));
}

// An export whose every line ends with a filled field fills the cell store
// the import reserved exactly; widening the rows must not move it (a copy of
// the whole store, into a block twice its size).
TEST(GuardianRows, WidensAnExactlyFilledCellStoreInPlace) {
    std::string text = "Structure;Identifiant;Code;Profil;Pr\xE9nom;Nom;Date;Classe;Fonction;T1;T2;Courriel;"
                       "T\xE9l\xE9phone;Adresse;Commune\r\n";
    // Fifty pupils, each followed by its guardian: 100 data rows, of which the 50 guardians stay.
    // The import puts a column in front, so the tenth field, g0 to g49, lands in column 10.
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        text += "S;p" + n + ";C;Eleve;Jean;NOM" + n + ";d;5A;f;g" + n + ";h;m;t;a;Rennes\r\n";
        text += "S;g" + n + ";C;Tuteur;Marie;NOM" + n + ";d;c;f;x;y;m;t;a;Rennes\r\n";
    }
    TByteBuffer bytes{std::make_unique<char[]>(text.size()), text.size()};
    std::copy(text.begin(), text.end(), bytes.data.get());
    TCellTable t;
    TNullProgress progress;
    TNullMessages messages;
    LoadDelimitedBytes(std::move(bytes), t, progress, messages);
    const TTableMemory::TStorage loaded = TTableMemory::Storage(t);
    // Precondition of the check below: with spare room in the store, widening could stay in place
    // without proving anything.
    ASSERT_EQ(loaded.cellBytesUsed, loaded.cellBytes) << "the import no longer fills its store exactly";

    ExtractGuardianRows(t, progress);
    // The same address before and after means the cells were not moved to another block.
    EXPECT_EQ(TTableMemory::Storage(t).cells, loaded.cells);
    ASSERT_EQ(t.RowCount(), 51);
    EXPECT_EQ(t.Cells(16, 0), "Nom eleve");
    EXPECT_EQ(t.Cells(18, 0), "UID eleve");
    // Row 50 is the last guardian, from i = 49; its pupil's values stand in the added columns and
    // column 15 is unchanged.
    EXPECT_EQ(t.Cells(2, 50), "g49");
    EXPECT_EQ(t.Cells(16, 50), "NOM49");
    EXPECT_EQ(t.Cells(18, 50), "p49");
    EXPECT_EQ(t.Cells(15, 50), "Rennes");
}

TEST(RepeatedIdentifiers, KeepsTheFirstRowOfEachIdentifier) {
    TCellTable t = Export({Guardian("a", "1", "X"), Guardian("b", "2", "X"), Guardian("a", "3", "X"),
                           Guardian("", "4", "X"), Guardian("c", "5", "X"), Guardian("c", "6", "X"),
                           Guardian("c", "7", "X"), Guardian("", "8", "X"), Guardian("d", "9", "X")});
    // If the header counted, its "a" would make row 1 a repeat and "1" would be missing from the
    // result.
    t.SetCells(2, 0, "a"); // the header row takes no part
    RemoveRepeatedIdentifiers(t);
    // First names tell the rows apart where identifiers repeat.
    std::vector<std::string> firsts;
    for (int r = 1; r < t.RowCount(); ++r)
        firsts.emplace_back(t.Cells(5, r));
    // Row 3 repeats "a", rows 6 and 7 repeat "c". An empty identifier counts like any other: row 4
    // stays and row 8 goes.
    EXPECT_EQ(firsts, (std::vector<std::string>{"1", "2", "4", "5", "9"}));
}

// Extraction leaves one row for g under each pupil, p1 and then p2. The removal keeps the upper
// one, so the link to p2 is gone from the table.
TEST(RepeatedIdentifiers, SiblingGuardianKeepsTheFirstPupil) {
    TCellTable t = Extracted({Pupil("p1", "A", "X", "g"), Guardian("g", "B", "X"), Pupil("p2", "C", "X", "g"),
                              Guardian("g", "B", "X")});
    RemoveRepeatedIdentifiers(t);
    EXPECT_EQ(Summary(t), std::vector<std::string>{"g|X|A|p1"});
}

// The name may stand in a directory as well as in the file name, with any extension, but case and
// hyphens must match.
TEST(GuardianRows, IdentifiersExportPath) {
    EXPECT_TRUE(IsIdentifiersExportPath("/home/a/ENT-Identifiants-2026.csv"));
    EXPECT_TRUE(IsIdentifiersExportPath("/srv/ENT-Identifiants/export.txt"));
    EXPECT_FALSE(IsIdentifiersExportPath("/home/a/ent-identifiants.csv"));
    EXPECT_FALSE(IsIdentifiersExportPath("/home/a/ENT_Identifiants.csv"));
}

// The one-pass steps must leave exactly the table that the row-by-row
// procedure leaves: bottom-up removal, then pairwise removal of repeats.
TEST(GuardianRows, SameTableAsRowByRowRemoval) {
    // A fixed seed gives the same tables on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 rnd(11);
    const char *profiles[] = {"Eleve", "Tuteur", "Tuteur", "Enseignant"};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<TAccount> accounts;
        // 0 to 13 accounts, so the table with only a header comes up too.
        const int n = static_cast<int>(rnd() % 14);
        for (int i = 0; i < n; ++i) {
            const auto named = [](const char *prefix, unsigned n) {
                return std::string(prefix).append(std::to_string(n));
            };
            // Only six identifiers, id0 to id5, so that repeats and guardians matching the pupil
            // above them are frequent.
            const auto id = [&] { return named("id", rnd() % 6); };
            // One identifier in eight and one column 3 in five are empty on average. The last name
            // carries the index i, which shows the source row of whatever is kept. Braces evaluate
            // left to right, so the random draws keep a fixed order.
            accounts.push_back({rnd() % 8 ? id() : "", rnd() % 5 ? "C" : "", profiles[rnd() % 4],
                                named("F", rnd() % 3), named("L", static_cast<unsigned>(i)), id(),
                                rnd() % 2 ? id() : ""});
        }
        TCellTable fast = Export(accounts);
        // Copied before any step runs, so both procedures start from the same table.
        TCellTable slow = fast;
        TNullProgress progress;
        ExtractGuardianRows(fast, progress);
        RemoveRepeatedIdentifiers(fast);

        literal::ExtractGuardianRowsLiterally(slow);
        literal::RemoveRepeatedIdentifiersLiterally(slow);

        // The loop below reads both tables up to the row count of the first, so the extents must
        // agree before it starts.
        ASSERT_EQ(fast.RowCount(), slow.RowCount());
        ASSERT_EQ(fast.ColCount(), slow.ColCount());
        for (int r = 0; r < fast.RowCount(); ++r)
            EXPECT_EQ(fast.RowText(r), slow.RowText(r)) << "row " << r;
    }
}
