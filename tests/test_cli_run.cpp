// vimorel-cli run as a process on small files that each test writes into a
// directory of its own: standard output, standard error and exit status are
// captured separately. Input files are Windows-1252 with CR LF line ends,
// written byte for byte; expected outputs are UTF-8 unless stated.
#include "cli_process.h"
#include "system_reason.h"
#include "test_support.h" // TTempDir, CrLfLines

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h> // geteuid
#endif

#include <algorithm>
#include <cstdlib> // setenv
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using TRun = vimorel::test::TCliRun;

namespace {

using vimorel::test::CrLfLines;
using vimorel::test::kWindowsAccessDenied;
using vimorel::test::kWindowsFileNotFound;
using vimorel::test::SystemReason;

// A path as the program's arguments and messages spell it.
std::string Utf8(const fs::path &path) {
    // Since C++20, u8string() returns char8_t elements, which do not convert to std::string, so
    // the bytes are copied one by one with no change of encoding. path.string() would not do here:
    // on Windows it goes through the ANSI code page and cannot hold every name.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// GoogleTest builds a new fixture object for each test, so every test starts in a temporary
// directory of its own and files of the same name in two tests do not meet.
class CliRun : public ::testing::Test {
protected:
    // Writes `bytes` to `name` (which may hold folders) inside the test's directory.
    fs::path Write(const std::string &name, const std::string &bytes) {
        const fs::path path = dir_ / name;
        // Creates the folders that `name` mentions; when they already exist this does nothing. The
        // unreadable-path test relies on it to obtain a folder called dossier.csv.
        fs::create_directories(path.parent_path());
        // Binary mode keeps Windows from turning LF into CR LF, which would double the CR of lines
        // that already end in CR LF. The stream is a temporary, destroyed at the end of this
        // statement, so the bytes are flushed and the file closed before a run opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Runs vimorel-cli with `args`; standard error goes to a fresh terminal
    // when `stderrOnTerminal` is set.
    TRun Run(const std::vector<std::string> &args, bool stderrOnTerminal = false) {
        return vimorel::test::RunCli(dir_, args, {stderrOnTerminal, {}});
    }

    // A run with VIMOREL_THREADS set to `asked`, unset again after it.
    TRun RunWithThreadsVariable(const char *asked, const std::vector<std::string> &args) {
#ifdef _WIN32
        // Windows has no setenv. There, giving _putenv_s an empty value removes the variable,
        // which is how it is unset below.
        _putenv_s("VIMOREL_THREADS", asked);
#else
        ::setenv("VIMOREL_THREADS", asked, 1);
#endif
        // The variable belongs to the environment of the whole test process, so the run has to
        // finish before it is unset, and the unsetting keeps the value from reaching later tests.
        // The result is held in a local for that reason.
        TRun run = Run(args);
#ifdef _WIN32
        _putenv_s("VIMOREL_THREADS", "");
#else
        ::unsetenv("VIMOREL_THREADS");
#endif
        return run;
    }

    vimorel::test::TTempDir temp_; // restores permissions before removing itself
    // Bound to what temp_.Path() returns, so temp_ must stay declared above it: members are
    // initialised in the order of their declaration.
    const fs::path &dir_ = temp_.Path();
};

// An identifiers export: pupils each followed by their guardians, a teacher,
// names with é, Œ and ’. After the load, the guardians remain, sorted by last
// name (BERNARD, BERNARD, DUPOND, DUPONT), with their pupil's columns added.
// The two BERNARD Hélène and the DUPOND Jean-Marc / DUPONT Jean rows are the
// two possible duplicates.
const std::string kExport = CrLfLines({
    "Structure;Identifiant;Code d'activation;Profil;Pr\xe9nom;Nom;Date de naissance;Classe;Fonction;"
    "Identifiant tuteur 1;Identifiant tuteur 2;Courriel;T\xe9l\xe9phone;Adresse;Commune",
    "Coll\xe8ge;E1;;Eleve;Chlo\xe9;MARTIN;01/02/2012;6A;;T1;T2;;;;",
    "Coll\xe8ge;T1;AC1;Tuteur;Jean;DUPONT;;;;;;;;2 rue de l\x92\x8cuvre;Rennes",
    "Coll\xe8ge;T2;AC2;Tuteur;Jean-Marc;DUPOND;;;;;;;;3 place \xc9mile;Brest",
    "Coll\xe8ge;P9;AC9;Enseignant;Jean;DUPONT;;;Professeur;;;;;;",
    "Coll\xe8ge;E2;;Eleve;Zo\xe9;BERNARD;03/04/2013;5B;;T3;T4;;;;",
    "Coll\xe8ge;T3;AC3;Tuteur;H\xe9l\xe8ne;BERNARD;;;;;;;;1 all\xe9"
    "e des \x8c"
    "illets;Vannes",
    "Coll\xe8ge;T4;AC4;Tuteur;H\xe9l\xe8ne;BERNARD;;;;;;;;1 all\xe9"
    "e des \x8c"
    "illets;Vannes",
    "Coll\xe8ge;T1;AC1;Tuteur;Jean;DUPONT;;;;;;;;2 rue de l\x92\x8cuvre;Rennes",
});

// What `report` gives for kExport once the guardian step has run: a blank line closes each pair,
// and the last line counts pairs, not rows. The teacher Jean DUPONT (P9) is absent and the
// repeated T1 row appears once. The pupil's fields come from the row that names the guardian: T1
// is a tutor of E1, hence MARTIN, Chloé, E1 on the DUPONT line.
const std::string kExportReport =
    "BERNARD --- Hélène--- BERNARD--- Zoé--- E2--- AC3--- Vannes--- 1 allée des Œillets\n"
    "BERNARD --- Hélène--- BERNARD--- Zoé--- E2--- AC4--- Vannes--- 1 allée des Œillets\n"
    "\n"
    "DUPOND --- Jean-Marc--- MARTIN--- Chloé--- E1--- AC2--- Brest--- 3 place Émile\n"
    "DUPONT --- Jean--- MARTIN--- Chloé--- E1--- AC1--- Rennes--- 2 rue de l’Œuvre\n"
    "\n"
    "Nombre de doublons possibles : 2\n";

} // namespace

// ---- table ------------------------------------------------------------------

TEST_F(CliRun, TableAsJsonLinesEscapesAndConverts) {
    // Any delimited file (no guardian step); the last names are already in
    // order, so the load changes only the empty data cells, which read " ".
    const fs::path file = Write("personnes.csv", CrLfLines({
                                                     "Structure;Identifiant;Code;Profil;Pr\xe9nom;Nom;Note",
                                                     "Lyc\xe9"
                                                     "e;id1;c1;Eleve;Chlo\xe9;Aubert;dit \"le grand\"\tbis\\",
                                                     "Lyc\xe9"
                                                     "e;id2;;Tuteur;\x8c"
                                                     "dipe;B\xe9rard;l\x92\x8cuvre",
                                                     "Lyc\xe9"
                                                     "e;id3;c3;Tuteur;Zo\xe9;Carr\xe9;\x01\x1a\x7f\x81\b\f",
                                                 }));
    const TRun run = Run({"table", file.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, R"(["0","Structure","Identifiant","Code","Profil","Prénom","Nom","Note"])"
                       "\n"
                       R"(["1","Lycée","id1","c1","Eleve","Chloé","Aubert","dit \"le grand\"\tbis\\"])"
                       "\n"
                       R"(["2","Lycée","id2"," ","Tuteur","Œdipe","Bérard","l’Œuvre"])"
                       "\n"
                       R"(["3","Lycée","id3","c3","Tuteur","Zoé","Carré","\u0001\u001a\u007f\u0081\b\f"])"
                       "\n");
    // The explicit format gives the same.
    EXPECT_EQ(Run({"table", "--format", "jsonl", file.string()}).out, run.out);
}

TEST_F(CliRun, TableAsCsvForASpreadsheet) {
    // Comma-separated, so that cells can hold ";" and quotes are ordinary characters.
    const fs::path file = Write("virgules.csv", CrLfLines({
                                                    "Structure,Identifiant,Code,Profil,Pr\xe9nom,Nom,Note",
                                                    "Lyc\xe9"
                                                    "e,id1,c;1,Eleve,Chlo\xe9,Aubert,\"cit\xe9\"",
                                                    "Lyc\xe9"
                                                    "e,id2,,Tuteur,\x8c"
                                                    "dipe,B\xe9rard,l\x92\x8cuvre",
                                                }));
    const TRun run = Run({"table", "--format=csv", file.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The output separator is ";" whatever the input used, so the cell c;1 gets quotes. The cell
    // "cité" has its own two quotes doubled and is then wrapped, which makes three on either side.
    // The byte order mark is a separate literal because a hex escape takes all the hex digits that
    // follow: \xBF joined to the 0 would be read as one number.
    EXPECT_EQ(run.out, "\xEF\xBB\xBF"
                       "0;Structure;Identifiant;Code;Profil;Prénom;Nom;Note\r\n"
                       "1;Lycée;id1;\"c;1\";Eleve;Chloé;Aubert;\"\"\"cité\"\"\"\r\n"
                       "2;Lycée;id2; ;Tuteur;Œdipe;Bérard;l’Œuvre\r\n");
}

TEST_F(CliRun, GuardianStepOnlyWhenThePathAsGivenNamesAnExport) {
    struct TCase {
        const char *name;
        std::string file;
        // Whether the guardian step is expected; the underscore is there because `export` is a C++
        // keyword.
        bool export_;
    };
    // The same content is loaded under four paths, so any difference in the output comes from the
    // path. A folder's name counts as much as the file's, and the comparison respects letter case.
    // The path handed over includes the temporary directory, whose own name must therefore not
    // contain the text looked for.
    const TCase cases[] = {
        {"file name", "ENT-Identifiants-college.csv", true},
        {"folder name", "ENT-Identifiants/liste.csv", true},
        {"other letter case", "ent-identifiants.csv", false},
        {"other name", "liste.csv", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Write(c.file, kExport);
        const TRun run = Run({"table", file.string()});
        EXPECT_EQ(run.status, 0);
        const std::string header = run.out.substr(0, run.out.find('\n'));
        // Comparing with the flag checks both directions: the three pupil columns must end the
        // header for an export and must not for another file.
        EXPECT_EQ(header.ends_with(R"("Commune","Nom eleve","Prénom eleve","UID eleve"])"), c.export_)
            << header;
        // Counts line ends, so the header is included: 1 + 4 guardians = 5 for an export.
        // Otherwise kExport's 8 data rows lose the repeated T1, and 1 + 7 = 8.
        const auto rows = std::count(run.out.begin(), run.out.end(), '\n');
        // The guardians T1 to T4, or every row but the repeated T1.
        EXPECT_EQ(rows, c.export_ ? 5 : 8);
    }
}

// ---- report -----------------------------------------------------------------

TEST_F(CliRun, ReportListsThePairsThenTheCount) {
    // The name matters: without ENT-Identifiants in the path the guardian step would not run, and
    // the pupils' names in the expected report would be missing.
    const fs::path file = Write("ENT-Identifiants-college.csv", kExport);
    const TRun run = Run({"report", file.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kExportReport);
    EXPECT_EQ(Run({"report", "--encoding", "utf-8", file.string()}).out, kExportReport);
}

TEST_F(CliRun, ReportInWindows1252IsTheCoreBytes) {
    const fs::path file = Write("ENT-Identifiants-college.csv", kExport);
    const TRun run = Run({"report", "--encoding=cp1252", file.string()});
    EXPECT_EQ(run.status, 0);
    // Here the accents are single bytes: é is E9, where the UTF-8 report has C3 A9. The literals
    // are cut after \xe9 in "allée" because the next letter, e, is itself a hex digit and would be
    // taken into the escape.
    EXPECT_EQ(run.out,
              "BERNARD --- H\xe9l\xe8ne--- BERNARD--- Zo\xe9--- E2--- AC3--- Vannes--- 1 all\xe9"
              "e des \x8c"
              "illets\n"
              "BERNARD --- H\xe9l\xe8ne--- BERNARD--- Zo\xe9--- E2--- AC4--- Vannes--- 1 all\xe9"
              "e des \x8c"
              "illets\n"
              "\n"
              "DUPOND --- Jean-Marc--- MARTIN--- Chlo\xe9--- E1--- AC2--- Brest--- 3 place \xc9mile\n"
              "DUPONT --- Jean--- MARTIN--- Chlo\xe9--- E1--- AC1--- Rennes--- 2 rue de l\x92\x8cuvre\n"
              "\n"
              "Nombre de doublons possibles : 2\n");
}

TEST_F(CliRun, ReportWithoutPairsIsTheCountLine) {
    // First and last names sit in the fifth and sixth columns, as in kExport, whatever the header
    // calls them. The two people share neither, so no pair is formed, and the count comes without
    // a blank line before it.
    const fs::path file =
        Write("liste.csv", CrLfLines({"a;b;c;d;e;f", "1;x1;;;Jean;DUPONT", "2;x2;;;Paul;DURAND"}));
    const TRun run = Run({"report", file.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Nombre de doublons possibles : 0\n");
}

TEST_F(CliRun, ThreadsAskedBeyondFourPerProcessorAreCutDownWithALine) {
    const fs::path file = Write("ENT-Identifiants-college.csv", kExport);
    // 5000 exceeds four threads per processor on a machine with fewer than 1250 processors (4 x
    // 1250 = 5000), which this case takes for granted.
    for (const char *asked : {"5000", "99999999"}) {
        SCOPED_TRACE(asked);
        const TRun run = RunWithThreadsVariable(asked, {"report", file.string()});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kExportReport);
        // The number of threads finally used depends on the machine, so the message is checked by
        // its beginning and its end, leaving the number out. The literal is cut before "cution"
        // because c is a hex digit.
        const std::string line = "vimorel-cli: VIMOREL_THREADS demande plus de 4 fils d'ex\xc3\xa9"
                                 "cution par processeur : ";
        EXPECT_EQ(run.err.substr(0, line.size()), line);
        EXPECT_TRUE(run.err.ends_with(" sont utilis\xc3\xa9s\n")) << run.err;
        // One line end in all of standard error: the message is given once, with nothing else
        // around it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
}

TEST_F(CliRun, ThreadsThatAreNoNumberAreReportedAndTheProcessorsUsed) {
    const fs::path file = Write("ENT-Identifiants-college.csv", kExport);
    // 0 and -1 are integers but no usable count, so they are treated like text. 1e9 must be
    // refused as a whole, not read as 1 up to the letter.
    for (const char *asked : {"abc", "0", "-1", "1e9"}) {
        SCOPED_TRACE(asked);
        const TRun run = RunWithThreadsVariable(asked, {"report", file.string()});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kExportReport);
        // The message repeats the value as it was given, and the run still succeeds with the full
        // report.
        EXPECT_EQ(run.err,
                  std::string("vimorel-cli: VIMOREL_THREADS=") + asked +
                      " : ce n'est pas un nombre de fils ; le nombre de processeurs est utilis\xc3\xa9\n");
    }
}

// ---- warning, errors, usage ---------------------------------------------------

TEST_F(CliRun, SeparatorWarningGoesToStandardErrorAndTheRunGoesOn) {
    const fs::path file = Write("sans-separateur.txt", CrLfLines({"abc", "def"}));
    const TRun run = Run({"table", file.string()});
    EXPECT_EQ(run.status, 0);
    // A missing separator is a warning: it leaves the status at 0 and the table is still written.
    // The text is compared whole, spacing included.
    EXPECT_EQ(run.err, "vimorel-cli: table csv  ?  , il faut :  ou ;\n");
    // One column shown: the row numbers.
    EXPECT_EQ(run.out, "[\"0\"]\n[\"1\"]\n");
}

TEST_F(CliRun, UnreadableFileFailsWithStatus1AndNothingOnStandardOutput) {
    struct TCase {
        const char *name;
        fs::path path;
        std::string reason;
    };
    // For the folder case, Write creates a file inside dossier.csv and parent_path() gives back
    // the folder, a path that exists and is named like a table but cannot be read as a file.
    // Systems word this differently, so SystemReason receives both the French text and a Windows
    // constant.
    const std::vector<TCase> cases = {
        {"missing", dir_ / "absent.csv",
         SystemReason("Aucun fichier ou dossier de ce nom", kWindowsFileNotFound)},
        {"a folder", Write("dossier.csv/f", "x;y\r\n").parent_path(),
         SystemReason("Est un dossier", kWindowsAccessDenied)},
    };
    for (const TCase &c : cases) {
        for (const char *command : {"table", "report"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            const TRun run = Run({command, c.path.string()});
            EXPECT_EQ(run.status, 1);
            // Nothing may be on standard output, not even a header or a byte order mark, so that a
            // program reading it does not take a failure for an empty table.
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "vimorel-cli: Impossible d'ouvrir le fichier « " + c.path.string() +
                                   " » : " + c.reason + "\n");
        }
    }
}

TEST_F(CliRun, FileWithoutReadPermissionFailsWithStatus1) {
#ifdef _WIN32
    GTEST_SKIP() << "no file mode takes reading away on Windows (an access control list does, "
                    "which Wine does not enforce)";
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads any file whatever its permissions "
                        "(the folder case of the test above covers an unreadable path)";
    // The content has to be written before the permissions are removed, since afterwards the file
    // could not be opened for writing either.
    const fs::path file = Write("ENT-Identifiants-ferme.csv", kExport);
    fs::permissions(file, fs::perms::none);
    const TRun run = Run({"report", file.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The reason is spelled out without SystemReason because this branch is not compiled on
    // Windows.
    EXPECT_EQ(run.err, "vimorel-cli: Impossible d'ouvrir le fichier « " + file.string() +
                           " » : Permission non accordée\n");
#endif
}

TEST_F(CliRun, PathsWithAccentsAndOtherScriptsOpen) {
    // Paths are given as UTF-8; on Windows the program reads them as UTF-16,
    // beyond what the ANSI code page holds.
    const fs::path folder = dir_ / fs::path(u8"Élèves 日本");
    // The folder and file are made here and not through Write, whose std::string name would be
    // converted through the ANSI code page on Windows and lose the Japanese characters.
    fs::create_directories(folder);
    const fs::path file = folder / fs::path(u8"ENT-Identifiants-collège.csv");
    std::ofstream(file, std::ios::binary) << kExport;
    const TRun run = Run({"report", Utf8(file)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The pupils' columns in this report also show that ENT-Identifiants is still recognised in a
    // path that holds other scripts.
    EXPECT_EQ(run.out, kExportReport);

    // The failing case checks the way back: the message must quote the path in the same UTF-8
    // bytes as the argument.
    const fs::path missing = folder / fs::path(u8"absent-é日.csv");
    const TRun failed = Run({"table", Utf8(missing)});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "vimorel-cli: Impossible d'ouvrir le fichier « " + Utf8(missing) +
                  " » : " + SystemReason("Aucun fichier ou dossier de ce nom", kWindowsFileNotFound) + "\n");
}

TEST_F(CliRun, UsageErrorsExitWith2AndShowTheUsage) {
    // The file exists and can be read, so a failure below comes from the arguments. A missing file
    // would end with status 1, not 2.
    const std::string file = Write("liste.csv", kExport).string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"tabel", file},
        {"table"},
        {"table", file, file},
        {"table", "--format", "xml", file},
        {"table", file, "--format"},
        {"table", "--encoding", "cp1252", file},
        {"report", "--format=csv", file},
        {"report", "--encoding", "latin1", file},
        {"--version", "table"},
        {"report", "-x", file},
    };
    for (const auto &args : cases) {
        std::string shown;
        for (const std::string &arg : args)
            shown += " " + arg;
        SCOPED_TRACE("vimorel-cli" + shown);
        const TRun run = Run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("vimorel-cli: ")) << run.err;
        // The leading line end requires the usage to start on a line of its own, after the error
        // message that begins standard error.
        EXPECT_NE(run.err.find("\nUtilisation :\n  vimorel-cli table  [--format jsonl|csv] FICHIER\n"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(CliRun, HelpAndVersionOnStandardOutput) {
    const TRun help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Help that was asked for is a result: it goes to standard output with status 0 and without
    // the "vimorel-cli: " prefix that messages carry.
    EXPECT_TRUE(help.out.starts_with("Utilisation :\n")) << help.out;
    EXPECT_NE(help.out.find("vimorel-cli report [--encoding utf-8|cp1252] FICHIER"), std::string::npos);

    const TRun version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // VIMOREL_VERSION is joined to its neighbours by the compiler, so it must be defined as a
    // string literal, with the same value as in the program.
    EXPECT_EQ(version.out, "vimorel-cli " VIMOREL_VERSION "\n");
}

// ---- progress -------------------------------------------------------------------

TEST_F(CliRun, ProgressOnATerminalForALargeFileOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "no pseudo-terminal to run the program on here; the display is the same code everywhere";
#endif
    // Some 6 MB of rows with distinct identifiers.
    std::string big = CrLfLines({"Structure;Identifiant;Code;Profil;Prenom;Nom;Note"});
    // The filler brings the size up: a row is at most about 135 bytes, and 45000 of them make some
    // 6 MB. Distinct identifiers matter because a repeated row would be dropped on loading, as T1
    // is in kExport.
    const std::string filler(100, 'x');
    for (int i = 0; i < 45000; ++i)
        big += "S;id" + std::to_string(i) + ";c;Tuteur;Jean;NOM" + std::to_string(i) + ";" + filler + "\r\n";
    const fs::path large = Write("grand.csv", big);
    const fs::path small = Write("petit.csv", CrLfLines({"a;b;c", "1;2;3"}));

    const TRun run = Run({"table", large.string()}, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with(R"(["0","Structure")")) << run.out.substr(0, 100);
    // The data holds no percent sign, so finding one here would mean that the progress bar had
    // leaked into the table.
    EXPECT_EQ(run.out.find('%'), std::string::npos) << "nothing of the display on standard output";
    EXPECT_NE(run.err.find("Chargement du fichier, ... ["), std::string::npos) << run.err.substr(0, 200);
    EXPECT_NE(run.err.find("] 100 %"), std::string::npos);
    EXPECT_TRUE(run.err.ends_with("\r\033[K")) << "the line is erased at the end";

    // Standard error is a terminal here too, so the silence is due to the file's size and not to
    // the lack of a terminal.
    const TRun quiet = Run({"report", small.string()}, true);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "") << "a small file loads without a display";
}
