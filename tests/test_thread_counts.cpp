// The row steps run on as many threads as they are given; the tables and the
// report must come out byte for byte the same for every thread count.
#include "load/file_import.h"
#include "load/load_operation.h"
#include "search/pairs/pair_search.h"
#include "search/report/duplicate_search.h"
#include "sort/collation.h"
#include "sort/row_sort.h"
#include "support/parallel_for.h"
#include "support/text_codec.h"
#include "table/table_memory.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace vimorel;

namespace {

// Large enough that every step cuts its rows into several slices.
constexpr int kRows = 40000;
const std::initializer_list<int> kThreadCounts = {1, 2, 8};

// Every cell of columns 0 .. cols-1 of every row, with the extent.
std::string Dump(const TCellTable &table, int cols) {
    std::string text = std::to_string(table.RowCount()) + " x " + std::to_string(table.ColCount()) + "\n";
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < cols; ++c) {
            text += table.Cells(c, r);
            text += '\x1F';
        }
        text += '\n';
    }
    return text;
}

// What `make` gives (a table's or a report's text) at each thread count,
// expected the same as at the first.
template <typename Make> void ExpectOneResult(std::initializer_list<int> threadCounts, Make make) {
    std::string first;
    for (const int threads : threadCounts) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const test::TThreadCount set(threads);
        const std::string result = make();
        if (threads == *threadCounts.begin())
            first = result;
        else
            ASSERT_TRUE(result == first) << "differs from " << *threadCounts.begin() << " thread(s)";
    }
}

// The table the import makes of `text`.
TCellTable Imported(std::string_view text) {
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    TByteBuffer bytes;
    bytes.data = std::make_unique_for_overwrite<char[]>(text.size());
    std::copy(text.begin(), text.end(), bytes.data.get());
    bytes.size = text.size();
    LoadDelimitedBytes(std::move(bytes), table, progress, messages);
    return table;
}

// Names that tie in every way the sort knows: case, accents, hyphens and
// apostrophes that weigh last, "@" in the key, long common starts that
// outrun the key parts, line breaks that make a row go through its text.
const std::vector<std::string> &Names() {
    static const std::vector<std::string> names = [] {
        const std::string stem(150, 'R');
        return std::vector<std::string>{"dupont",
                                        "Dupont",
                                        "DUPONT",
                                        "cote",
                                        "c\xF4te",
                                        "cot\xE9",
                                        "C\xD4T\xC9",
                                        "MARTIN",
                                        "MARTIN-DUPONT",
                                        "MARTINDUPONT",
                                        "N'DIAYE",
                                        "NDIAYE",
                                        "LE BON",
                                        "LEBLANC",
                                        "l\xB7o",
                                        "lo",
                                        "@",
                                        "a@b",
                                        "",
                                        " ",
                                        "\x9Cuvre",
                                        "oeuvre",
                                        stem + "A",
                                        stem + "a",
                                        stem + "\xC0",
                                        "Lef\xE8vre",
                                        "Lefevre"};
    }();
    return names;
}

TEST(ThreadCounts, SortGivesOneTable) {
    std::mt19937 random(77);
    const std::vector<std::string> others = {"", "", "1", "2", "10", "a", "A", "\xE9", "-", "@"};
    const std::vector<std::string> breaks = {"x\ry", "p\nq", "A\r\nB"};
    struct TCase {
        const char *name;
        bool lineBreaks;
    };
    for (const TCase c :
         {TCase{"cells without line breaks", false}, TCase{"a few cells with line breaks", true}}) {
        SCOPED_TRACE(c.name);
        TCellTable table;
        table.SetColCount(6);
        table.SetRowCount(kRows);
        for (int r = 1; r < kRows; ++r) {
            for (int col = 1; col < 6; ++col) {
                const bool key = col == 3;
                std::string text =
                    key ? Names()[random() % Names().size()] : others[random() % others.size()];
                if (c.lineBreaks && random() % 500 == 0)
                    text += breaks[random() % breaks.size()];
                table.SetCells(col, r, text);
            }
        }
        NumberRows(table);
        ASSERT_EQ(table.MayHoldLineBreaks(), c.lineBreaks);

        ExpectOneResult(kThreadCounts, [&] {
            TCellTable sorted = table;
            SortRowsByColumn(sorted, 3);
            return Dump(sorted, 7);
        });
    }
}

// One line of an export: the fields joined by ";", then the line end.
std::string Line(std::initializer_list<std::string_view> fields, std::string_view end = "\r\n") {
    std::string line;
    for (const std::string_view field : fields) {
        if (!line.empty())
            line += ';';
        line += field;
    }
    line += end;
    return line;
}

// An identifiers export: pupils, each followed by its guardians, some of
// them listed again under a sibling; their names from the set above with a
// few letters added, so that the search finds pairs, but not too many.
std::string ExportText(int lines) {
    std::mt19937 random(4242);
    const std::vector<std::string> first = {"Jean",         "Jean-Marc", "jean",     "Marie", "Marie Claire",
                                            "H\xE9l\xE8ne", "Helene",    "\xC9mile", "A",     ""};
    const auto lastName = [&] {
        std::string n = Names()[random() % Names().size()];
        n += static_cast<char>('a' + random() % 26);
        n += static_cast<char>('a' + random() % 26);
        return n;
    };
    const auto firstName = [&] { return first[random() % first.size()]; };
    std::string text =
        Line({"Structure", "Identifiant", "Code", "Profil", "Pr\xE9nom", "Nom", "Naissance", "Classe",
              "Fonction", "Tuteur 1", "Tuteur 2", "Courriel", "T\xE9l\xE9phone", "Adresse", "Commune"});
    int written = 1, pupil = 0;
    std::string lastGuardian = "G0";
    while (written < lines) {
        ++pupil;
        const std::string number = std::to_string(pupil);
        const std::string p = "P" + number, g1 = "G" + number + "a",
                          g2 = random() % 5 == 0 ? lastGuardian : "G" + number + "b";
        text += Line({"Coll\xE8ge", p, "c", "Eleve", firstName(), lastName(), "2010", "6A", "", g1, g2, "",
                      "", "", ""});
        ++written;
        for (const std::string &g : {g1, g2}) {
            if (random() % 7 == 0)
                continue;
            text +=
                Line({"Coll\xE8ge", g, random() % 9 == 0 ? "" : "k", random() % 31 == 0 ? "tuteur" : "Tuteur",
                      firstName(), lastName(), "", "", "", "", "", "m@x.fr", "0102", "1 rue", "Ville"});
            ++written;
        }
        if (random() % 11 == 0) {
            text += Line({"Coll\xE8ge", "S" + number, "s", "Enseignant", "Paul", lastName()}, "\n");
            ++written;
        }
        lastGuardian = g1;
    }
    return text;
}

TEST(ThreadCounts, LoadAndSearchGiveOneTableAndOneReport) {
    const test::TTempDir dir;
    const auto path = dir.Write("ENT-Identifiants-threads.csv", ExportText(3 * kRows));
    ExpectOneResult(kThreadCounts, [&] {
        TCellTable table;
        TNullProgress progress;
        TNullMessages messages;
        TNullLoadObserver observer;
        LoadIdentifiersExport(TExportFile{path, path.string()}, table, progress, messages, observer);
        EXPECT_GT(table.RowCount(), kRows / 2);
        TCellTable nameTable;
        TReport report;
        const int count = FindDuplicates(table, nameTable, report);
        EXPECT_GT(count, 100) << "the export should hold pairs";
        std::string result = Dump(table, table.ColCount() + 1) + std::to_string(count) + " pairs\n";
        for (const std::string &line : report)
            result += line + '\n';
        return result;
    });
}

// Guardians only, their names made of a few syllables so that many are one
// letter apart, now and then in small letters, with a particle or swapped,
// sharing telephones, e-mails and addresses now and then.
std::string PairsExportText(int lines) {
    std::mt19937 random(777);
    const std::vector<std::string> syllables = {"MA",  "RO",  "LE",  "DU", "BER", "TIN", "GO",
                                                "NE",  "AU",  "VIL", "PI", "SA",  "CH",  "OU",
                                                "RIC", "LAN", "TE",  "BO", "IS",  "MON"};
    const std::vector<std::string> first = {"Jean", "Marie", "Jean-Pierre", "H\xE9l\xE8ne", "Helene", "Luc",
                                            "Anne", "Paul",  "Claire",      "Louis",        "Louise", "Yann"};
    const auto lastName = [&] {
        std::string n = random() % 13 == 0 ? "LE " : "";
        for (unsigned k = 2 + random() % 2; k > 0; --k)
            n += syllables[random() % syllables.size()];
        if (random() % 17 == 0)
            for (char &c : n)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return n;
    };
    std::string text =
        Line({"Structure", "Identifiant", "Code", "Profil", "Pr\xE9nom", "Nom", "Naissance", "Classe",
              "Fonction", "Tuteur 1", "Tuteur 2", "Courriel", "T\xE9l\xE9phone", "Adresse", "Commune"});
    for (int n = 1; n < lines; ++n) {
        std::string last = lastName(), given = first[random() % first.size()];
        if (random() % 29 == 0)
            std::swap(last, given);
        const auto some = [&](std::string_view stem, unsigned pool) {
            std::string value;
            if (random() % 3 != 0)
                value.append(stem).append(std::to_string(random() % pool));
            return value;
        };
        const std::string identifier = std::string("G").append(std::to_string(n));
        text += Line({"Coll\xE8ge", identifier, some("c", 50000), "Tuteur", given, last, "", "", "", "", "",
                      some("m@", 40000), some("06", 40000), some("rue ", 20000), "Ville"});
    }
    return text;
}

// The wider search cuts a table of 65536 rows or more into slices (and runs
// its blockings side by side): its pairs must not depend on where they fall.
TEST(ThreadCounts, PairSearchGivesOneList) {
    const test::TTempDir dir;
    const auto path = dir.Write("Export-pairs.csv", PairsExportText(70000));
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    TNullLoadObserver observer;
    LoadIdentifiersExport(TExportFile{path, path.string()}, table, progress, messages, observer);
    ASSERT_GE(table.RowCount(), 1 << 16) << "too few rows for the search to use several threads";
    ExpectOneResult({1, 2, 3, 8}, [&] {
        const std::vector<TPair> pairs = FindLikelyDuplicates(table);
        EXPECT_GT(pairs.size(), 1000u) << "the export should hold pairs";
        std::string result;
        for (const TPair &p : pairs)
            result += std::to_string(p.first) + ' ' + std::to_string(p.second) + ' ' +
                      std::string(StrengthText(p.strength)) + ' ' + std::to_string(p.reasons) + ' ' +
                      std::to_string(p.evidence) + (p.inReport ? " r\n" : "\n");
        return result;
    });
}

// A large UTF-8 or UTF-16 file is checked and decoded in pieces cut where a
// character begins: characters of two, three and four bytes, characters the
// code page lacks, and malformed sequences (behind a byte-order mark, which
// decodes whatever follows) come out as one conversion of the whole text
// gives them, wherever the cuts fall; a single bad or multi-byte sequence
// anywhere decides whether a text without a mark counts as UTF-8.
TEST(ThreadCounts, UnicodeIsCheckedAndDecodedInPieces) {
    constexpr std::size_t kSize = 5 << 20; // pieces from two threads on
    const char *const pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC4\x9A", "\xC5\x92",
                                  "abc;",     "\r\n"};
    const char *const malformed[] = {"\x80",         "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xE0\x80",
                                     "\xED\xA0\x80", "\xF5", "\xFF",     "\xC0\xAF"};
    std::mt19937 random(3);
    std::string text;
    while (text.size() < kSize) {
        text.append(random() % 30, 'x');
        text += pieces[random() % std::size(pieces)];
        if (random() % 50 == 0)
            text += malformed[random() % std::size(malformed)];
    }
    const auto decoded = [](std::string bytes) {
        TByteBuffer buffer;
        buffer.data = std::make_unique_for_overwrite<char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer.data.get());
        buffer.size = bytes.size();
        return std::string(DecodeToCp1252(std::move(buffer)).View());
    };
    const std::string marked = "\xEF\xBB\xBF" + text;
    const TByteBuffer whole = Utf8BytesToCp1252(text);
    ExpectOneResult({1, 2, 3, 8}, [&] { return decoded(marked); });
    EXPECT_TRUE(decoded(marked) == whole.View());

    // Without a mark: well formed but for one sequence, or ASCII but for one
    // character, near the end or at the middle, where pieces meet.
    std::string ascii(kSize, 'a');
    for (std::size_t i = 0; i < ascii.size(); i += 97)
        ascii[i] = '\n';
    std::string wellFormed;
    for (const char c : text.substr(0, kSize / 2))
        wellFormed += static_cast<unsigned char>(c) < 0x80 ? c : 'y';
    for (const std::size_t at : {kSize - 3, kSize / 2, std::size_t{1} << 20}) {
        SCOPED_TRACE(at);
        std::string one = ascii;
        one.replace(at, 2, "\xC3\xA9");
        std::string bad = ascii;
        bad.replace(at, 3, "\xE2\x82\xAC");
        bad.replace(at / 2, 1, "\x80");
        ExpectOneResult({1, 2, 3, 8}, [&] { return decoded(one) + '|' + decoded(bad); });
        EXPECT_TRUE(decoded(one) == std::string(Utf8BytesToCp1252(one).View()))
            << "one character makes it UTF-8";
        EXPECT_TRUE(decoded(bad) == bad) << "one bad byte leaves it as it is";
    }
    {
        const test::TThreadCount threads(8);
        EXPECT_TRUE(decoded(ascii) == ascii);
        EXPECT_TRUE(decoded(wellFormed) == wellFormed);
    }

    // UTF-16: pairs of surrogates (never cut apart), lone ones, characters
    // the code page lacks, an odd last byte.
    const char16_t units[] = {u'a',      u';',      u'\r',  u'\n',  u'\u00E9',
                              u'\u20AC', u'\u011A', 0xD83D, 0xDE00, 0xDC00};
    std::u16string wide;
    while (wide.size() < kSize / 2) {
        const char16_t u = units[random() % std::size(units)];
        wide += u;
        if (u == 0xD83D && random() % 4 != 0)
            wide += char16_t{0xDE00};
    }
    std::string utf16;
    for (const char16_t u : wide) {
        utf16 += static_cast<char>(u & 0xFF);
        utf16 += static_cast<char>(u >> 8);
    }
    utf16 += 'z';
    const TByteBuffer wholeUtf16 = Utf16LeBytesToCp1252(utf16);
    ExpectOneResult({1, 2, 3, 8}, [&] { return decoded("\xFF\xFE" + utf16); });
    EXPECT_TRUE(decoded("\xFF\xFE" + utf16) == wholeUtf16.View());
}

// The import cuts a large text into pieces at line starts; wherever the
// pieces' first cut falls (between the CR and the LF of a line end, just
// after one, inside a line longer than the import keeps, on an empty line),
// the table is the one a single thread makes.
TEST(ThreadCounts, ImportCutsTheTextAtLineStarts) {
    constexpr std::size_t kSize = 3 << 20; // three pieces at least from three threads on
    std::mt19937 random(5);
    std::string base;
    while (base.size() < kSize) {
        const char *ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
        base += 'r';
        base += std::to_string(base.size());
        base += ';';
        base.append(random() % 40, 'a');
        base += ";;x";
        base += ends[random() % 5];
    }
    struct TCase {
        const char *name;
        std::string at; // written at each cut of two and of three pieces, ending there
    };
    const TCase cases[] = {
        {"between CR and LF", "\r\n"},
        {"just after a line end", "\n"},
        {"inside a long line", std::string(5000, 'L') + ";q"},
        {"on empty lines", "\r\n\r\n\n\r"},
        {"inside a field", "abcdef"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &ending : {std::string("\r\n"), std::string("z")}) {
            SCOPED_TRACE(ending == "z" ? "no line end at the end" : "a line end at the end");
            std::string all = base.substr(0, kSize - ending.size()) + ending;
            // Where the pieces of two and of three threads begin.
            for (const std::size_t cut :
                 {SliceOf(kSize, 2, 1).begin, SliceOf(kSize, 3, 1).begin, SliceOf(kSize, 3, 2).begin})
                all.replace(cut - c.at.size() / 2, c.at.size(), c.at);
            ExpectOneResult({1, 2, 3, 8}, [&] {
                const TCellTable table = Imported(all);
                return Dump(table, table.ColCount() + 1);
            });
        }
    }
}

// A loaded table of `rows` lines of 4 to 10 fields, some empty: each row's
// cells follow those of the row above, as the import lays them out.
TCellTable LoadedRows(int rows) {
    std::mt19937 random(31);
    std::string text;
    for (int r = 0; r < rows; ++r) {
        for (unsigned f = 0, fields = 4 + random() % 7; f < fields; ++f) {
            if (f > 0)
                text += ';';
            if (random() % 4 != 0)
                text += std::to_string(random() % 1000);
        }
        text += "\r\n";
    }
    return Imported(text);
}

// KeepRows on a table large enough for its rows, and their cells, to move
// on several threads. Each kept row must read as the row it was in the shown
// columns and as the row at its new position beyond them (what RemoveRow
// leaves), hold minCells cells, and its cells move in place unless some row
// holds hidden cells or widening leaves no room.
TEST(ThreadCounts, KeepRowsMovesRowsAsRemovingThemWould) {
    constexpr int kTableRows = 300000;
    const TCellTable loaded = LoadedRows(kTableRows);
    const int cols = loaded.ColCount();
    struct TCase {
        const char *name;
        std::function<void(TCellTable &)> prepare;
        unsigned keepOneIn; // a data row from row 4 on stays with a chance of 1 in this, less one in ten
        int minCells;       // < 0: the new ColCount
        bool inPlace;
    };
    const TCase cases[] = {
        {"rows widened by three columns, as the guardian step does",
         [&](TCellTable &t) { t.SetColCount(cols + 3); }, 2, -1, true},
        {"rows alone", [](TCellTable &) {}, 2, 0, true},
        {"rows filled with spaces, given two cells",
         [](TCellTable &t) {
             for (int r = 1; r < t.RowCount(); r += 5)
                 t.FillRowWithSpaces(r);
         },
         2, 2, true},
        {"some rows' cells moved to the end of the pool",
         [&](TCellTable &t) {
             for (int r = 1; r < t.RowCount(); r += 997)
                 t.SetCells(cols - 1, r, "moved");
             t.SetColCount(cols + 3);
         },
         2, -1, true},
        {"cells beyond ColCount",
         [&](TCellTable &t) {
             t.SetColCount(cols + 3);
             for (int r = 1; r < t.RowCount(); r += 777)
                 t.SetCells(cols + 4, r, "hidden");
         },
         2, -1, false},
        {"no room to widen in place", [&](TCellTable &t) { t.SetColCount(cols + 3); }, 1, -1, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TCellTable before = loaded;
        c.prepare(before);
        const int minCells = c.minCells < 0 ? before.ColCount() : c.minCells;
        std::mt19937 random(8);
        std::vector<std::uint8_t> keep(static_cast<std::size_t>(kTableRows), 1);
        std::vector<int> kept = {0};
        for (int r = 1; r < kTableRows; ++r) {
            keep[static_cast<std::size_t>(r)] = r >= 4 && random() % c.keepOneIn == 0 && random() % 10 != 0;
            if (keep[static_cast<std::size_t>(r)])
                kept.push_back(r);
        }
        const int width = before.ColCount() + 6;
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const test::TThreadCount set(threads);
            TCellTable t = before;
            const void *const cells = TTableMemory::Storage(t).cells;
            t.KeepRows(keep, minCells);
            EXPECT_EQ(TTableMemory::Storage(t).cells == cells, c.inPlace) << "cells moved in place";
            ASSERT_EQ(t.RowCount(), static_cast<int>(kept.size()));
            ASSERT_EQ(t.ColCount(), before.ColCount());
            for (int r = 0; r < t.RowCount(); ++r) {
                for (int col = 0; col < width; ++col) {
                    const int from = col < t.ColCount() ? kept[static_cast<std::size_t>(r)] : r;
                    if (t.Cells(col, r) != before.Cells(col, from) ||
                        (col < minCells && !t.HoldsCell(col, r)))
                        FAIL() << "row " << r << " (was " << from << "), column " << col << ": \""
                               << t.Cells(col, r) << "\" for \"" << before.Cells(col, from) << "\", held "
                               << t.HoldsCell(col, r);
                }
            }
        }
    }
}

// NumberRows writes the numbers on several threads, but those of rows that
// hold no cell of their own on the caller's.
TEST(ThreadCounts, NumberRowsNumbersEveryRow) {
    struct TCase {
        const char *name;
        std::function<TCellTable()> make;
    };
    const TCase cases[] = {
        {"rows as a load leaves them", [] { return LoadedRows(kRows); }},
        {"some rows holding no cell",
         [] {
             TCellTable t = LoadedRows(kRows);
             t.StoreText("a text the store holds already");
             for (int r = 1; r < kRows; r += 1001)
                 t.ClearRow(r);
             return t;
         }},
        {"rows that were never written",
         [] {
             TCellTable t;
             t.SetRowCount(kRows);
             return t;
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TCellTable before = c.make();
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const test::TThreadCount set(threads);
            TCellTable t = before;
            NumberRows(t);
            ASSERT_EQ(t.RowCount(), before.RowCount());
            EXPECT_EQ(t.Cells(0, 0), before.Cells(0, 0));
            for (int r = 1; r < t.RowCount(); ++r)
                if (t.Cells(0, r) != std::to_string(r) || t.Cells(1, r) != before.Cells(1, r))
                    FAIL() << "row " << r << ": " << t.Cells(0, r) << ", " << t.Cells(1, r);
        }
    }
}

} // namespace
