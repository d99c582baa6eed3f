// The batch companion's pieces, in-process: the command line, the output
// formats (including cells no import can produce, such as CR and LF), and the
// terminal progress display.
#include "command_line.h"
#include "output_formats.h"
#include "standard_output.h"
#include "terminal_progress.h"

#include "export_layout.h"
#include "search/pairs/pair_search.h"
#include "support/parallel_for.h"
#include "table_builders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h> // _pipe, _get_osfhandle
#include "support/windows_api.h" // PeekNamedPipe
#endif

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace vimorel;
using namespace vimorel::cli;

// ---- Output formats -------------------------------------------------------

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
        // A table of one row and one cell gives one array holding one string, so the comparison
        // covers the brackets and the line feed as well as the escaping.
        EXPECT_EQ(TableAsJsonLines(test::TableOf({{c.cell}})), "[" + c.expected + "]\n");
    }
}

TEST(CliJsonLines, OneArrayPerRowOverTheShownColumns) {
    // SetCells takes the column first, then the row. Cells (2, 0) and (1, 1) are left unset and
    // must still come out as empty strings, so that each array has three entries; the cell in
    // column 3 is stored but lies outside the shown columns.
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
    // The seed is fixed, so a failing table is the same one on the next run.
    std::mt19937 random(99);
    TCellTable table;
    table.SetColCount(kCols);
    table.SetRowCount(kRows);
    std::vector<std::vector<std::string>> cells(kRows);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            std::string cell;
            const bool plain = random() % 4 != 0; // mostly runs of letters, as in an export
            // Lengths run from 0 to 23, which gives cells with no, one or two whole groups of
            // eight bytes and any remainder from 0 to 7. The non-plain cells draw from all 256
            // byte values, so separators, quotes, line ends and zero bytes turn up at varying
            // offsets.
            for (std::size_t n = random() % 24; n > 0; --n)
                cell += plain ? static_cast<char>('a' + random() % 26) : static_cast<char>(random() % 256);
            table.SetCells(c, r, cell);
            // This second copy lets each row be rebuilt below as a table of its own.
            cells[static_cast<std::size_t>(r)].push_back(cell);
        }
    }
    // The CSV reference starts with the one byte order mark that the whole table is expected to
    // have.
    std::string jsonRows, csvRows = "\xEF\xBB\xBF";
    for (const auto &row : cells) {
        jsonRows += TableAsJsonLines(test::TableOf({row}));
        // A one-row table also begins with the three-byte mark, so it is cut off here; otherwise
        // the reference would repeat it before each row.
        csvRows += TableAsCsv(test::TableOf({row})).substr(3);
    }
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        SetThreadCount(threads);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of megabytes
        // each, as EXPECT_EQ would.
        EXPECT_TRUE(TableAsJsonLines(table) == jsonRows);
        EXPECT_TRUE(TableAsCsv(table) == csvRows);
    }
    // The thread count is set for the whole process, so without this line the 8 of the last pass
    // would carry over into later tests.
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
    // Quoting depends on four characters: the semicolon, the double quote, CR and LF. A comma does
    // not separate anything here and stays bare. Inside a quoted cell, line ends are kept as they
    // are and a quote is written twice, so dit "Jo" becomes "dit ""Jo""".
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
        // The leading "x" cell puts the tested cell after a separator, so an empty one is still
        // visible as "x;" followed by the line end.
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
    // Cell (1, 1) was not set, and its separator is written all the same: the row reads "1;" and
    // keeps two fields.
    EXPECT_EQ(TableAsCsv(t), "\xEF\xBB\xBF"
                             "0;Nom\r\n1;\r\n");
}

TEST(CliReport, LinesThenCountInEitherEncoding) {
    // The empty last entry is the blank line that closes a group of the report. The count is
    // handed in separately and is not worked out from these lines.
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
    // Row 0, the header's place, stays empty. Rows 5, 102 and 199 all have remainder 5 and are
    // person 5, while row 50 is person 50 and row 147 is person 147, each alone. Persons 0 to 39
    // thus have about 31 rows each, spread over the whole table.
    for (int r = 1; r < kRows; ++r) {
        // Chains of 2 to 40 rows of one person, accented names among them.
        const int person = r % 97 < 40 ? r % 97 : r;
        table.SetCells(column::kLastName, r, "B\xC9RARD" + std::to_string(person % 7));
        table.SetCells(column::kFirstName, r, "Zo\xE9" + std::to_string(person));
        // The report prints the activation code, so a different code per row makes the lines of
        // one person distinguishable; a block written out of order would show in the comparison.
        table.SetCells(column::kActivationCode, r, std::to_string(r));
    }
    TReport kept;
    const int count = FindDuplicates(table, kept);
    // The table holds 18570 pairs of rows with identical names: 39 persons with 31 rows give 465
    // pairs each, and person 0 with 30 rows gives 435. The report must exceed 12288 pairs, or it
    // would be too short to test the hand-over in several blocks, so the test stops here.
    ASSERT_GT(count, 3 * 4096);
    struct TStringSink final : TOutputSink {
        void Append(std::string_view bytes) override { text += bytes; }
        std::string text;
    };
    for (const bool utf8 : {true, false}) {
        // The reference is built from the report kept as separate lines, once per encoding, and
        // all three thread counts are compared with it.
        const std::string expected = ReportAsText(kept, count, utf8);
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, utf8 " + std::to_string(utf8));
            SetThreadCount(threads);
            // Sink, writer and name table are new for each pass, so nothing from an earlier thread
            // count can end up in the text.
            TStringSink sink;
            TReportText text(sink, utf8);
            TCellTable nameTable;
            // FindDuplicates runs first, being the argument, and feeds the pairs to the writer as
            // it goes; its result is then written as the closing count line. The sink is complete
            // once WriteCount returns.
            text.WriteCount(FindDuplicates(table, nameTable, text));
            EXPECT_TRUE(sink.text == expected);
        }
    }
    SetThreadCount(0);
}

TEST(CliReport, EmptyReportIsTheCountLineAlone) {
    // The blank line before the count belongs to the last group, so with no group there is none.
    EXPECT_EQ(ReportAsText({}, 0, true), "Nombre de doublons possibles : 0\n");
}

// ---- Standard output -------------------------------------------------------

TEST(CliStandardOutput, WritesInOrderOnceTheBufferFillsOrIsFlushed) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // What has reached the file through its descriptor (nothing went through `file` itself).
    const auto written = [file] {
        // The stream and the descriptor share one file offset. Measuring and reading move it, but
        // reading through to the end leaves it at the end, which is where the next write through
        // the descriptor has to land.
        std::fseek(file, 0, SEEK_END);
        std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::fseek(file, 0, SEEK_SET);
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
        return text;
    };
    int firstWrites = 0;
    {
        // The inner scope destroys the writer before fclose, while its descriptor is still open.
        // The callback counts how often the writer announces its first write.
        TStandardOutput out(fileno(file), [&firstWrites] { ++firstWrites; });
        out.Append("abc");
        // An empty piece must neither cause a write nor count as the first one.
        out.Append({});
        EXPECT_EQ(written(), "");
        EXPECT_EQ(firstWrites, 0);
        const std::string large(TStandardOutput::kBufferSize + 10, 'x');
        out.Append(large); // what the buffer held goes first, then this piece whole
        EXPECT_EQ(written(), "abc" + large);
        out.Append("fin");
        out.Flush();
        EXPECT_EQ(written(), "abc" + large + "fin");
        // By now the buffer has gone out, a large piece has been written and a flush has followed,
        // yet the callback has run once.
        EXPECT_EQ(firstWrites, 1);

        // Pieces given together: kept whole in the buffer when they fit in
        // what is left of it, the buffer emptied first when they do not, and
        // written through when they are larger than the buffer itself.
        const std::string most(TStandardOutput::kBufferSize - 4, 'y');
        // These four pieces take 1 + 1 + 2 + 2 = 6 bytes and stay in the buffer.
        out.Append({"a", "\n", "bc", "\n\n"});
        EXPECT_EQ(written(), "abc" + large + "fin");
        // Together these are kBufferSize - 3 bytes. With the 6 already held that makes kBufferSize
        // + 3, so the 6 are written out and the new pieces take their place in the buffer.
        out.Append({most, "\n"});
        EXPECT_EQ(written(), "abc" + large + "fin" + "a\nbc\n\n");
        // At kBufferSize + 13 bytes this group cannot fit even in an empty buffer. What was held
        // before, the y's and their line feed, has to reach the file ahead of it.
        out.Append({large, "\n\n", "z"});
        out.Flush();
        EXPECT_EQ(written(), "abc" + large + "fin" + "a\nbc\n\n" + most + "\n" + large + "\n\nz");
    }
    std::fclose(file);
}

// ---- Command line ---------------------------------------------------------

TEST(CliCommandLine, AcceptedForms) {
    struct TCase {
        const char *name;
        std::vector<std::string_view> args;
        TCommand command;
        TOutputFormat format;
        TReportEncoding encoding;
        std::string file;
    };
    const auto J = TOutputFormat::JsonLines;
    const auto U = TReportEncoding::Utf8;
    const TCase cases[] = {
        {"table by default jsonl", {"table", "f.csv"}, TCommand::Table, J, U, "f.csv"},
        {"table csv", {"table", "--format", "csv", "f.csv"}, TCommand::Table, TOutputFormat::Csv, U, "f.csv"},
        {"option after the file",
         {"table", "f.csv", "--format=csv"},
         TCommand::Table,
         TOutputFormat::Csv,
         U,
         "f.csv"},
        {"last option wins", {"table", "--format=csv", "--format", "jsonl", "f"}, TCommand::Table, J, U, "f"},
        {"report cp1252",
         {"report", "--encoding", "cp1252", "f"},
         TCommand::Report,
         J,
         TReportEncoding::Cp1252,
         "f"},
        {"report utf-8", {"report", "--encoding=utf-8", "f"}, TCommand::Report, J, U, "f"},
        {"file after --", {"report", "--", "--encoding"}, TCommand::Report, J, U, "--encoding"},
        {"path kept as given",
         {"table", "./a/../ENT-Identifiants.csv"},
         TCommand::Table,
         J,
         U,
         "./a/../ENT-Identifiants.csv"},
        {"help alone", {"--help"}, TCommand::Help, J, U, ""},
        {"help wins over errors", {"tabel", "-h"}, TCommand::Help, J, U, ""},
        {"version", {"--version"}, TCommand::Version, J, U, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.format, c.format);
        EXPECT_EQ(line.encoding, c.encoding);
        EXPECT_EQ(line.file, c.file);
    }
}

TEST(CliCommandLine, UsageErrorsSayWhatIsWrong) {
    struct TCase {
        const char *name;
        std::vector<std::string_view> args;
        const char *message;
    };
    // In the last case "--help" after "--" counts as the file, so the argument reported as one too
    // many is "f".
    const TCase cases[] = {
        {"nothing", {}, "commande manquante"},
        {"unknown command", {"tabel", "f"}, "commande inconnue : « tabel »"},
        {"no file", {"table"}, "fichier manquant"},
        {"two files", {"report", "a", "b"}, "un seul fichier à la fois (en trop : « b »)"},
        {"value missing", {"table", "f", "--format"}, "valeur manquante après --format"},
        {"bad format", {"table", "--format", "xml", "f"}, "valeur inconnue pour --format : « xml »"},
        {"bad encoding",
         {"report", "--encoding=latin1", "f"},
         "valeur inconnue pour --encoding : « latin1 »"},
        {"the other command's option",
         {"table", "--encoding", "cp1252", "f"},
         "option inconnue de table : « --encoding »"},
        {"unknown short option", {"report", "-x", "f"}, "option inconnue de report : « -x »"},
        {"version with more", {"--version", "table"}, "--version s'emploie seul"},
        {"help after -- is a file",
         {"table", "--", "--help", "f"},
         "un seul fichier à la fois (en trop : « f »)"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // An exception of another type is not caught here; googletest reports it as a failure of
        // the test.
        try {
            ParseCommandLine(c.args);
            ADD_FAILURE() << "no usage error";
        } catch (const TUsageError &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// ---- Terminal progress ----------------------------------------------------

namespace {

// Captures what a TTerminalProgress writes, with a clock the test moves.
class TProgressCapture {
public:
    TProgressCapture() {
        int fds[2];
#ifdef _WIN32
        // Room for everything a test draws, since nothing reads while it does.
        if (::_pipe(fds, 1 << 20, _O_BINARY) != 0)
            throw std::runtime_error("_pipe");
#else
        // O_NONBLOCK applies to both ends. Reading an empty pipe returns -1 at once, which ends
        // the loop in Take, and writing to a full pipe fails instead of hanging a test in which
        // nothing reads meanwhile.
        if (::pipe2(fds, O_NONBLOCK) != 0)
            throw std::runtime_error("pipe2");
#endif
        read_ = fds[0];
        write_ = fds[1];
    }
    // Tests declare the capture before the progress object, so the pipe is still open when the
    // progress object's destructor runs.
    ~TProgressCapture() {
        ::close(read_);
        ::close(write_);
    }
    int Fd() const { return write_; }
    TTerminalProgress::TClock::time_point Now() const { return now_; }
    void Advance(std::chrono::milliseconds by) { now_ += by; }
    // Taking empties the pipe: a call returns what was drawn since the previous one, and an empty
    // string means nothing was drawn.
    std::string Take() {
        std::string text;
        char buffer[4096];
        ssize_t got;
        // Waiting must be asked before the read, since on Windows the read would block on an empty
        // pipe.
        while (Waiting() && (got = ::read(read_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

private:
    // Whether a read would find something (on Windows, where a pipe cannot
    // be made non-blocking); elsewhere the read itself says so.
    bool Waiting() const {
#ifdef _WIN32
        DWORD available = 0;
        return PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(read_)), nullptr, 0, nullptr, &available,
                             nullptr) &&
               available > 0;
#else
        return true;
#endif
    }

    int read_ = -1;
    int write_ = -1;
    // Time starts at the clock's epoch and moves through Advance alone, so redraw limits can be
    // tested without sleeping.
    TTerminalProgress::TClock::time_point now_{};
};

// The percentages drawn, in order.
std::vector<int> DrawnPercents(const std::string &text) {
    std::vector<int> percents;
    // Each " %" marks the end of a number, and the inner loop walks back over its digits: in "]
    // 50 %" it stops at the 5 and yields 50. A " %" without a digit before it would make std::stoi
    // throw, so stage texts used here must not contain one.
    for (std::size_t end = text.find(" %"); end != std::string::npos; end = text.find(" %", end + 1)) {
        std::size_t begin = end;
        while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9')
            --begin;
        percents.push_back(std::stoi(text.substr(begin, end - begin)));
    }
    return percents;
}

} // namespace

TEST(CliCommandLine, HelpListsEveryWordOfThePairs) {
    // The words come from the search's rows of reasons and evidence: a kind
    // added there and not to the help fails here. The help's lines are joined first.
    std::string help;
    for (const char c : kHelp)
        if (c == '\n')
            help += ' ';
        else if (c != ' ' || help.empty() || help.back() != ' ')
            help += c;
    TUtf8Converter converter;
    for (const std::string &words : {ReasonsText(kAllPairReasons), EvidenceText(kAllPairEvidence)}) {
        std::string listed(1, '(');
        listed.append(converter.Convert(words)).push_back(')');
        EXPECT_NE(help.find(listed), std::string::npos) << listed;
    }
}

TEST(CliCommandLine, HelpLinesKeepTheirWidthAndIndent) {
    // The pairs' paragraph is wrapped when the help is made: no line wider
    // than the help's widest, each after the paragraph's indent.
    std::size_t begin = 0;
    bool inPairs = false;
    for (std::size_t end = kHelp.find('\n'); end != std::string_view::npos;
         begin = end + 1, end = kHelp.find('\n', begin)) {
        const std::string_view line = kHelp.substr(begin, end - begin);
        std::size_t characters = 0;
        for (const char c : line)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(characters, 87u) << line;
        if (line.starts_with("  pairs   "))
            inPairs = true;
        else if (line.starts_with("            --format csv"))
            inPairs = false;
        else if (inPairs) {
            EXPECT_TRUE(line.starts_with("          ") && line[10] != ' ') << line;
        }
    }
    EXPECT_TRUE(kHelp.ends_with("2 erreur d'utilisation.\n"));
}

TEST(CliTerminalProgress, DrawsStageBarAndPercentThenErases) {
    TProgressCapture capture;
    {
        TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); });
        progress.SetStage("Chargement du fichier, ...");
        progress.SetProgressVisible(true);
        progress.SetProgressMaximum(4);
        // Moving the clock by exactly the minimum interval is enough for the next redraw to be
        // allowed.
        capture.Advance(TTerminalProgress::kMinRedrawInterval);
        progress.SetProgressPosition(2);
        // Each drawing starts with a carriage return and the sequence that erases to the end of
        // the line, so it replaces the one before. Position 2 of 4 fills half the bar, and the
        // percentage is padded to three places to keep the line's width steady.
        EXPECT_EQ(capture.Take(),
                  "\r\033[KChargement du fichier, ..."
                  "\r\033[KChargement du fichier, ... [..............................]   0 %"
                  "\r\033[KChargement du fichier, ... [###############...............]  50 %");
        // Finish erases the line. The destructor runs at the end of this scope and must not erase
        // a second time, which the last check confirms.
        progress.Finish();
        EXPECT_EQ(capture.Take(), "\r\033[K");
    }
    EXPECT_EQ(capture.Take(), "") << "nothing left to erase";
}

// A line of `width` characters erased with spaces.
static std::string Blank(std::size_t width) {
    std::string bytes(width + 2, ' ');
    bytes.front() = bytes.back() = '\r';
    return bytes;
}

TEST(CliTerminalProgress, WithoutTheEraseSequenceSpacesCoverWhatWasDrawn) {
    // A console that shows the sequences as text: carriage returns and spaces only.
    const std::string bar0 = " [..............................]   0 %";
    const std::string bar50 = " [###############...............]  50 %";
    TProgressCapture capture;
    {
        TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); }, TTerminalLine{false, 0});
        progress.SetStage("Chargement du fichier, ...");
        progress.SetProgressVisible(true);
        progress.SetProgressMaximum(4);
        capture.Advance(TTerminalProgress::kMinRedrawInterval);
        progress.SetProgressPosition(2);
        EXPECT_EQ(capture.Take(), "\rChargement du fichier, ...\rChargement du fichier, ..." + bar0 +
                                      "\rChargement du fichier, ..." + bar50);
        progress.SetStage("Tri");
        EXPECT_EQ(capture.Take(), "\rTri" + bar0 + std::string(23, ' ')) << "the longer line's end covered";
        progress.Interrupt(); // a message follows on a clean line
        EXPECT_EQ(capture.Take(), Blank(3 + bar0.size()));
        progress.SetStage("Épuration");
        EXPECT_EQ(capture.Take(), "\r\xc3\x89puration" + bar0);
        progress.Finish();
        EXPECT_EQ(capture.Take(), Blank(9 + bar0.size())) << "one space a character";
    }
    EXPECT_EQ(capture.Take(), "") << "nothing left to erase";
}

TEST(CliTerminalProgress, LineStaysShortOfTheConsolesWidthTheStageCutFirst) {
    const std::string bar0 = " [..............................]   0 %"; // 39 characters
    struct TCase {
        int columns;
        std::string stage, shown;
    };
    const TCase cases[] = {
        {80, "Épuration des doublons", "Épuration des doublons" + bar0},
        {49, "Épuration des doublons", "Épuration" + bar0},
        {40, "Épuration des doublons", bar0},
        {20, "Épuration des doublons", bar0.substr(0, 19)},
        {20, "", "[.................."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns, " + c.stage);
        TProgressCapture capture;
        TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); }, TTerminalLine{true, c.columns});
        progress.SetStage(c.stage);
        capture.Take();
        progress.SetProgressVisible(true);
        EXPECT_EQ(capture.Take(), "\r\033[K" + c.shown);
    }
}

TEST(CliTerminalProgress, RedrawsOnlyOnANewPercentageAndNotTooOften) {
    TProgressCapture capture;
    TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); });
    progress.SetProgressMaximum(1000);
    progress.SetProgressVisible(true);
    // A fast step: the clock hardly moves; only the first and the last percentage show.
    for (int p = 0; p <= 1000; ++p)
        progress.SetProgressPosition(p);
    // The clock stands still during the loop, so the percentages between are held back. 100 is
    // exempt from the interval; otherwise a fast step would end on a stale figure.
    EXPECT_EQ(DrawnPercents(capture.Take()), (std::vector<int>{0, 100}));

    // A slow step: every new percentage shows, once.
    progress.SetStage("suppression des profs, ...");
    capture.Take();
    // Ten positions make one percent and each moves the clock 10 ms, so new percentages come 100
    // ms apart. The expected list holds as long as kMinRedrawInterval is no longer than that.
    for (int p = 0; p <= 1000; ++p) {
        capture.Advance(std::chrono::milliseconds(10));
        progress.SetProgressPosition(p);
    }
    std::vector<int> every; // 0 % was drawn by the stage itself
    for (int i = 1; i <= 100; ++i)
        every.push_back(i);
    EXPECT_EQ(DrawnPercents(capture.Take()), every);
}

TEST(CliTerminalProgress, HiddenBarDrawsNothingOnPositions) {
    TProgressCapture capture;
    TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); });
    // SetProgressVisible is not called: the bar starts hidden, and neither the maximum nor the
    // positions may draw anything.
    progress.SetProgressMaximum(10);
    for (int p = 0; p <= 10; ++p)
        progress.SetProgressPosition(p);
    EXPECT_EQ(capture.Take(), "");
}

TEST(CliTerminalProgress, EmptyOrNegativeRangeShowsFull) {
    for (int maximum : {0, -1}) {
        SCOPED_TRACE(maximum);
        TProgressCapture capture;
        TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); });
        progress.SetProgressVisible(true);
        progress.SetProgressMaximum(maximum);
        // Discards what showing the bar and setting the range drew, so the check below sees the
        // effect of the position alone.
        capture.Take();
        progress.SetProgressPosition(0);
        // A range of zero or less has no fraction to compute and counts as complete. The clock has
        // not moved, so this also relies on 100 % being drawn without waiting.
        EXPECT_EQ(DrawnPercents(capture.Take()), (std::vector<int>{100}));
    }
}
