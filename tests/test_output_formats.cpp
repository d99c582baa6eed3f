// The batch companion's output formats, in-process: JSON lines, CSV and the
// report's text (including cells no import can produce, such as CR and LF).
#include "output_formats.h"

#include "export_layout.h"
#include "support/parallel_for.h"
#include "table_builders.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vimorel;
using namespace vimorel::cli;

TEST(CliJsonLines, EscapesEachKindOfCharacter) {
    struct TCase {
        const char *name;
        std::string cell;     // Windows-1252
        std::string expected; // the JSON string, UTF-8
    };
    const TCase cases[] = {
        {"plain", "Dupont", "\"Dupont\""},
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"short escapes", "\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {"other C0 controls", std::string("\x01\x1a\x1f", 3), "\"\\u0001\\u001a\\u001f\""},
        {"DEL", "\x7f", "\"\\u007f\""},
        {"undefined bytes read as C1 controls", "\x81\x8d\x8f\x90\x9d",
         "\"\\u0081\\u008d\\u008f\\u0090\\u009d\""},
        {"accents and typographic signs", "\xe9\x8c\x92\x80\xff",
         "\"\xc3\xa9\xc5\x92\xe2\x80\x99\xe2\x82\xac\xc3\xbf\""},
        {"slash stays", "a/b", "\"a/b\""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableAsJsonLines(test::TableOf({{c.cell}})), "[" + c.expected + "]\n");
    }
}

TEST(CliJsonLines, OneArrayPerRowOverTheShownColumns) {
    TCellTable t;
    t.SetColCount(3);
    t.SetRowCount(2);
    t.SetCells(0, 0, "0");
    t.SetCells(1, 0, "a");
    t.SetCells(0, 1, "1");
    t.SetCells(2, 1, "c");
    t.SetCells(3, 1, "hidden beyond ColCount");
    EXPECT_EQ(TableAsJsonLines(t), "[\"0\",\"a\",\"\"]\n[\"1\",\"\",\"c\"]\n");
}

// Large tables are written in blocks of rows on several threads: each row
// must come out as it does alone, whatever the thread count, with every byte
// value in every position of a cell (the eight-byte steps included).
TEST(CliTableFormats, BlocksOfRowsGiveEachRowsOwnBytesForEveryThreadCount) {
    constexpr int kRows = 40000, kCols = 5;
    std::mt19937 random(99);
    TCellTable table;
    table.SetColCount(kCols);
    table.SetRowCount(kRows);
    std::vector<std::vector<std::string>> cells(kRows);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            std::string cell;
            const bool plain = random() % 4 != 0; // mostly runs of letters, as in an export
            for (std::size_t n = random() % 24; n > 0; --n)
                cell += plain ? static_cast<char>('a' + random() % 26) : static_cast<char>(random() % 256);
            table.SetCells(c, r, cell);
            cells[static_cast<std::size_t>(r)].push_back(cell);
        }
    }
    std::string jsonRows, csvRows = "\xEF\xBB\xBF";
    for (const auto &row : cells) {
        jsonRows += TableAsJsonLines(test::TableOf({row}));
        csvRows += TableAsCsv(test::TableOf({row})).substr(3);
    }
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        SetThreadCount(threads);
        EXPECT_TRUE(TableAsJsonLines(table) == jsonRows);
        EXPECT_TRUE(TableAsCsv(table) == csvRows);
    }
    SetThreadCount(0);
}

// A list's records are written straight in UTF-8, eight bytes at a time
// and a cell's last bytes as one word: they must be the cells escaped one
// by one in Windows-1252, then the line converted, for cells of every
// length with a byte that needs more than copying in every position.
TEST(CliRecords, WrittenStraightAsEscapedThenConverted) {
    const std::vector<std::string> names = {"force", "pr\xE9nom \"1\""};
    const std::string special = std::string("\"\\;\r\n\x01\x7F\x81\xE9\x92", 10);
    std::vector<std::string> cells;
    for (std::size_t size = 0; size <= 19; ++size) {
        cells.push_back(std::string(size, 'a'));
        for (std::size_t at = 0; at < size; ++at)
            for (const char c : special) {
                std::string cell(size, 'a');
                cell[at] = c;
                cells.push_back(cell);
            }
    }
    TUtf8Converter converter;
    for (const TOutputFormat format : {TOutputFormat::Csv, TOutputFormat::JsonLines}) {
        const TRecordWriter records(format, names);
        TLineBytes written;
        std::string expected;
        for (const std::string &cell : cells) {
            records.Append(std::vector<std::string_view>{cell, "x"}, written);
            std::string line;
            if (format == TOutputFormat::Csv) {
                AppendCsvCell(line, cell);
                line += ";x\r\n";
            } else {
                line = "{";
                AppendJsonString(line, names[0]);
                line += ':';
                AppendJsonString(line, cell);
                line += ',';
                AppendJsonString(line, names[1]);
                line += ":\"x\"}\n";
            }
            expected += converter.Convert(line);
        }
        EXPECT_TRUE(written.View() == expected) << OutputFormat(format).name;
    }
}

TEST(CliCsv, QuotesOnlyTheCellsThatNeedIt) {
    struct TCase {
        const char *name;
        std::string cell;
        std::string expected;
    };
    const TCase cases[] = {
        {"plain", "Dupont", "Dupont"},
        {"empty", "", ""},
        {"comma stays bare", "a,b", "a,b"},
        {"separator", "a;b", "\"a;b\""},
        {"quote doubled", "dit \"Jo\"", "\"dit \"\"Jo\"\"\""},
        {"CR", "a\rb", "\"a\rb\""},
        {"LF", "a\nb", "\"a\nb\""},
        {"UTF-8", "l\x92\x8cuvre \xe9t\xe9", "l\xe2\x80\x99\xc5\x92uvre \xc3\xa9t\xc3\xa9"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableAsCsv(test::TableOf({{"x", c.cell}})), "\xEF\xBB\xBFx;" + c.expected + "\r\n");
    }
}

TEST(CliCsv, ByteOrderMarkOnceThenRowsWithCrLf) {
    TCellTable t;
    t.SetColCount(2);
    t.SetRowCount(2);
    t.SetCells(0, 0, "0");
    t.SetCells(1, 0, "Nom");
    t.SetCells(0, 1, "1");
    EXPECT_EQ(TableAsCsv(t), "\xEF\xBB\xBF"
                             "0;Nom\r\n1;\r\n");
}

TEST(CliReport, LinesThenCountInEitherEncoding) {
    const TReport report = {"B\xc9RARD --- Zo\xe9", "BERARD --- Zoe", ""};
    EXPECT_EQ(ReportAsText(report, 1, true),
              "B\xc3\x89RARD --- Zo\xc3\xa9\nBERARD --- Zoe\n\nNombre de doublons possibles : 1\n");
    EXPECT_EQ(ReportAsText(report, 1, false),
              "B\xc9RARD --- Zo\xe9\nBERARD --- Zoe\n\nNombre de doublons possibles : 1\n");
}

// A long report is handed over in blocks of pairs, made on several threads,
// that the text writer takes whole: the same bytes as the report's lines
// written one by one, in both encodings and for every thread count.
TEST(CliReport, PairsHandedOverInBlocksGiveTheSameText) {
    constexpr int kRows = 3000;
    TCellTable table;
    table.SetColCount(column::kLastName + 1);
    table.SetRowCount(kRows);
    for (int r = 1; r < kRows; ++r) {
        // Chains of 2 to 40 rows of one person, accented names among them.
        const int person = r % 97 < 40 ? r % 97 : r;
        table.SetCells(column::kLastName, r, "B\xC9RARD" + std::to_string(person % 7));
        table.SetCells(column::kFirstName, r, "Zo\xE9" + std::to_string(person));
        table.SetCells(column::kActivationCode, r, std::to_string(r));
    }
    TReport kept;
    const int count = FindDuplicates(table, kept);
    ASSERT_GT(count, 3 * 4096);
    struct TStringSink final : TOutputSink {
        void Append(std::string_view bytes) override { text += bytes; }
        std::string text;
    };
    for (const bool utf8 : {true, false}) {
        const std::string expected = ReportAsText(kept, count, utf8);
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, utf8 " + std::to_string(utf8));
            SetThreadCount(threads);
            TStringSink sink;
            TReportText text(sink, utf8);
            TCellTable nameTable;
            text.WriteCount(FindDuplicates(table, nameTable, text));
            EXPECT_TRUE(sink.text == expected);
        }
    }
    SetThreadCount(0);
}

TEST(CliReport, EmptyReportIsTheCountLineAlone) {
    EXPECT_EQ(ReportAsText({}, 0, true), "Nombre de doublons possibles : 0\n");
}
