// The batch companion's command line, in-process: the forms it accepts, its
// usage errors and its help.
#include "command_line.h"
#include "output_formats.h" // TUtf8Converter

#include "search/pairs/pair_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vimorel;
using namespace vimorel::cli;

// Table-driven cases hand argument vectors straight to ParseCommandLine, then compare either the
// whole parsed result or the exact text of the TUsageError it throws. The two later tests read
// kHelp itself: one checks its word lists against those the pair search produces, the other walks
// its lines to check width and indent. No test shares state with another, so they can run in any
// order.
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
    // Each row states the full result, so options left out pin their defaults: JsonLines and Utf8,
    // even for the help and version commands, whose file stays empty.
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
    // Messages are matched whole, wording included. In the last row « -- » ends the options, so
    // --help becomes the file and f is the one too many; without it, help would win.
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
        try {
            ParseCommandLine(c.args);
            ADD_FAILURE() << "no usage error";
        } catch (const TUsageError &e) {
            // The std::string makes this a comparison of text: two plain char pointers would be
            // compared by address.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(CliCommandLine, HelpListsEveryWordOfThePairs) {
    // The words come from the search's rows of reasons and evidence: a kind
    // added there and not to the help fails here. The help's lines are joined first.
    std::string help;
    // A line break becomes a space and the indent after it is dropped, so "a,\n          b" reads
    // "a, b" and a list wrapped over several lines can be found as one string.
    for (const char c : kHelp)
        if (c == '\n')
            help += ' ';
        else if (c != ' ' || help.empty() || help.back() != ' ')
            help += c;
    TUtf8Converter converter;
    for (const std::string &words : {ReasonsText(kAllPairReasons), EvidenceText(kAllPairEvidence)}) {
        // The parentheses are part of the search, so a word too many at either end of the help's
        // list fails as well as a missing one.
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
    // begin moves first because the next search starts from it. Text after the last line break is
    // not visited; the final check, that the help ends with one, leaves none.
    for (std::size_t end = kHelp.find('\n'); end != std::string_view::npos;
         begin = end + 1, end = kHelp.find('\n', begin)) {
        const std::string_view line = kHelp.substr(begin, end - begin);
        std::size_t characters = 0;
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so « é », bytes C3 A9, counts as one
        // character.
        for (const char c : line)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(characters, 87u) << line;
        // The line that opens the paragraph carries its label, so only the lines after it face the
        // indent check. The --format csv line is indented by twelve and must close the paragraph
        // before that check.
        if (line.starts_with("  pairs   "))
            inPairs = true;
        else if (line.starts_with("            --format csv"))
            inPairs = false;
        else if (inPairs) {
            // Exactly ten spaces: a deeper indent fails too.
            EXPECT_TRUE(line.starts_with("          ") && line[10] != ' ') << line;
        }
    }
    EXPECT_TRUE(kHelp.ends_with("2 erreur d'utilisation.\n"));
}
