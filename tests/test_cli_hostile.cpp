// vimorel-cli on files a user may pick by mistake or receive damaged: each
// case runs both `table` and `report` and expects a clear French error
// (status 1, nothing on standard output) or a sensible table, never a crash.
// Inputs are written at test time into a folder of the case's own; the large
// ones are a few hundred kilobytes, so that each case takes well under a second.
#include "cli_process.h"
#include "test_support.h" // TTempDir

#include <gtest/gtest.h>

#include <unistd.h> // geteuid

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;
using vimorel::test::RunCli;
using vimorel::test::TCliRun;

namespace {

const std::string kWarning = "vimorel-cli: table csv  ?  , il faut :  ou ;\n";
const std::string kNoPairs = "Nombre de doublons possibles : 0\n";

// A small list in the columns of an export (first name in 5, last name in 6);
// DUPONT and DUPOND Jean are a possible duplicate.
const std::vector<std::u16string> kPeople = {
    u"Structure;Identifiant;Code;Profil;Pr\u00e9nom;Nom",
    u"Coll\u00e8ge;id1;c1;Tuteur;Jean;DUPONT",
    u"Coll\u00e8ge;id2;c2;Tuteur;Jean;DUPOND",
};
const std::string kPeopleHeader = R"(["0","Structure","Identifiant","Code","Profil","Prénom","Nom"])"
                                  "\n";
const std::string kPeopleRows = R"(["1","Collège","id2","c2","Tuteur","Jean","DUPOND"])"
                                "\n"
                                R"(["2","Collège","id1","c1","Tuteur","Jean","DUPONT"])"
                                "\n";
const std::string kPeopleReport = "DUPOND --- Jean--- --- --- --- c2--- --- \n"
                                  "DUPONT --- Jean--- --- --- --- c1--- --- \n"
                                  "\n"
                                  "Nombre de doublons possibles : 1\n";

// Windows-1252 bytes of text whose characters all lie below 256.
std::string Cp1252(std::u16string_view text) {
    std::string bytes;
    for (const char16_t u : text)
        bytes += static_cast<char>(u);
    return bytes;
}

std::u16string Joined(const std::vector<std::u16string> &lines, std::u16string_view end) {
    std::u16string text;
    for (const auto &line : lines)
        (text += line) += end;
    return text;
}

// A 1 x 1 PNG image, signature and chunks.
const std::string
    kPng("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00"
         "\x90\x77\x53\xde\x00\x00\x00\x0cIDAT\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9"
         "\xfe\x92\xef\x00\x00\x00\x00IEND\xae\x42\x60\x82",
         69);

// Checks that every line of `out` is a JSON array of strings and returns the
// number of strings of each line.
std::vector<std::size_t> JsonLineWidths(const std::string &out) {
    std::vector<std::size_t> widths;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        if (end == std::string::npos || out[at] != '[' || out[end - 1] != ']') {
            ADD_FAILURE() << "not a JSON array on a line of its own at byte " << at;
            return widths;
        }
        std::size_t strings = 0;
        bool inString = false;
        for (std::size_t i = at + 1; i + 1 < end; ++i) {
            const auto c = static_cast<unsigned char>(out[i]);
            if (inString && c == '\\')
                ++i;
            else if (c == '"')
                strings += inString ? 1 : 0, inString = !inString;
            else if (c < 0x20)
                ADD_FAILURE() << "raw control character in a JSON line at byte " << i;
            else if (!inString && c != ',')
                ADD_FAILURE() << "stray character between the strings at byte " << i;
        }
        widths.push_back(strings);
        at = end + 1;
    }
    return widths;
}

// The count at the end of a report, after checking that the lines come in
// threes, the third empty.
int ReportedPairs(const std::string &out) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the report does not end with a line end";
            return -1;
        }
        lines.push_back(out.substr(at, end - at));
    }
    const std::string caption = "Nombre de doublons possibles : ";
    if (lines.empty() || !lines.back().starts_with(caption)) {
        ADD_FAILURE() << "no count line at the end";
        return -1;
    }
    const int count = std::stoi(lines.back().substr(caption.size()));
    EXPECT_EQ(lines.size(), 3 * static_cast<std::size_t>(count) + 1);
    for (std::size_t i = 2; i + 1 < lines.size(); i += 3)
        EXPECT_EQ(lines[i], "") << "line " << i + 1;
    return count;
}

struct THostileCase {
    const char *name = "";
    // Writes the input into the case's folder and returns the path to give.
    std::function<fs::path(const fs::path &dir)> make{};
    int status = 0;
    // Standard error; "{}" stands for the path as given.
    std::string err{};
    bool mayWarn = false; // the separator warning or nothing, as the bytes fall
    // The table's JSON lines exactly, or else the width every line must have
    // and how many lines there are.
    std::optional<std::string> table{};
    std::size_t width = 0, rows = 0;
    // The report exactly, or else its number of pairs (-1: any).
    std::optional<std::string> report{};
    int pairs = -1;
    bool needsNonRoot = false;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const THostileCase &c, std::ostream *os) {
    *os << c.name;
}

fs::path WriteFile(const fs::path &dir, const std::string &name, const std::string &bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::function<fs::path(const fs::path &)> File(std::string name, std::string bytes) {
    return [name, bytes](const fs::path &dir) { return WriteFile(dir, name, bytes); };
}

std::string Replaced(std::string text, const std::string &path) {
    if (const std::size_t at = text.find("{}"); at != std::string::npos)
        text.replace(at, 2, path);
    return text;
}

std::vector<THostileCase> Cases() {
    std::vector<THostileCase> cases;
    const std::string people = Cp1252(Joined(kPeople, u"\r\n"));

    cases.push_back({.name = "EmptyFile",
                     .make = File("vide.csv", ""),
                     .err = kWarning,
                     .table = "[\"0\"]\n",
                     .report = kNoPairs});
    cases.push_back({.name = "OnlyUtf8Mark",
                     .make = File("marque-utf8.csv", "\xEF\xBB\xBF"),
                     .err = kWarning,
                     .table = "[\"0\"]\n",
                     .report = kNoPairs});
    cases.push_back({.name = "OnlyUtf16Mark",
                     .make = File("marque-utf16.csv", "\xFF\xFE"),
                     .err = kWarning,
                     .table = "[\"0\"]\n",
                     .report = kNoPairs});
    // The odd byte reads as a last line "?", whose empty names sort first.
    cases.push_back({.name = "OddLengthUtf16",
                     .make = File("impair.csv", vimorel::test::Utf16Le(Joined(kPeople, u"\r\n")) + "A"),
                     .table = kPeopleHeader + R"(["1","?"," "," "," "," "," "])" + "\n" +
                              R"(["2","Collège","id2","c2","Tuteur","Jean","DUPOND"])" + "\n" +
                              R"(["3","Collège","id1","c1","Tuteur","Jean","DUPONT"])" + "\n",
                     .report = kPeopleReport});
    cases.push_back(
        {.name = "UnpairedSurrogates",
         .make = File("surrogats.csv",
                      vimorel::test::Utf16Le(u"Structure;Identifiant;Code;Profil;Pr\xD800nom;Nom\r\n"
                                             u"Coll\u00e8ge;id1;c1;Tuteur;Jean;DUP\xDC00ONT\r\n")),
         .table = R"(["0","Structure","Identifiant","Code","Profil","Pr?nom","Nom"])"
                  "\n"
                  R"(["1","Collège","id1","c1","Tuteur","Jean","DUP?ONT"])"
                  "\n",
         .report = kNoPairs});
    // U+011A holds a byte 26 and U+FFFF bytes 255: neither ends or marks anything.
    cases.push_back({.name = "Utf16WithECaronAndFFFF",
                     .make = File("e-caron.csv", vimorel::test::Utf16Le(
                                                     u"Structure;Identifiant;Code;Profil;Pr\u00e9nom;Nom\r\n"
                                                     u"Coll\u00e8ge;id1;c1;Tuteur;\u011amile\uffff;DUPONT\r\n"
                                                     u"Coll\u00e8ge;id2;c2;Tuteur;Jean;DUPOND\r\n")),
                     .table = kPeopleHeader + R"(["1","Collège","id2","c2","Tuteur","Jean","DUPOND"])" +
                              "\n" + R"(["2","Collège","id1","c1","Tuteur","?mile?","DUPONT"])" + "\n",
                     .report = kNoPairs});
    // NUL bytes vanish; Ctrl-Z and ÿ are ordinary characters past the first line.
    cases.push_back({.name = "Bytes0And26And255InASingleByteFile",
                     .make = File("octets.csv", "Structure;Identifiant;Code;Profil;Pr\xE9nom;Nom\r\n"
                                                "Coll\xE8ge;id\0001;c\x1A;Tuteur;Je\x1A"
                                                "an\xFF;DU\0PONT\r\n"
                                                "\xFF\0;id2;\x1A\x1A;Tuteur;Jean;DUPOND\xFF\r\n"s),
                     .table = kPeopleHeader + R"(["1","ÿ","id2","\u001a\u001a","Tuteur","Jean","DUPONDÿ"])" +
                              "\n" + R"(["2","Collège","id1","c\u001a","Tuteur","Je\u001aanÿ","DUPONT"])" +
                              "\n",
                     .report = kNoPairs});
    {
        // Only the first 4096 bytes of a line count.
        const std::string prefix = "Coll\xE8ge;id1;c1;Tuteur;Jean;";
        const std::string name(100000 - prefix.size(), 'X');
        cases.push_back({.name = "Line100000CharactersLong",
                         .make = File("longue.csv", Cp1252(kPeople[0]) + "\r\n" + prefix + name + "\r\n"),
                         .table = kPeopleHeader + R"(["1","Collège","id1","c1","Tuteur","Jean",")" +
                                  name.substr(0, 4096 - prefix.size()) + "\"]\n",
                         .report = kNoPairs});
    }
    // The separators within the first 4096 bytes widen the table to 4098
    // columns, the rest of the line is cut off; every data row shows them all.
    cases.push_back({.name = "Separators200000OnOneLine",
                     .make = File("separateurs.csv", Cp1252(kPeople[0]) + "\r\n" + std::string(200000, ';') +
                                                         "\r\n" + people.substr(people.find("\r\n") + 2)),
                     .width = 4098,
                     .rows = 4,
                     .report = "DUPOND --- Jean---  ---  ---  --- c2---  ---  \n"
                               "DUPONT --- Jean---  ---  ---  --- c1---  ---  \n"
                               "\n"
                               "Nombre de doublons possibles : 1\n"});
    // Every line has the same empty identifier: one data row stays.
    cases.push_back({.name = "EmptyLines10000",
                     .make = File("lignes-vides.csv",
                                  [] {
                                      std::string text;
                                      for (int i = 0; i < 10000; ++i)
                                          text += "\r\n";
                                      return text;
                                  }()),
                     .err = kWarning,
                     .table = "[\"0\"]\n[\"1\"]\n",
                     .report = kNoPairs});
    cases.push_back({.name = "CrOnlyLineEnds",
                     .make = File("mac.csv", Cp1252(Joined(kPeople, u"\r"))),
                     .table = kPeopleHeader + kPeopleRows,
                     .report = kPeopleReport});
    cases.push_back({.name = "Directory",
                     .make =
                         [](const fs::path &dir) {
                             fs::create_directory(dir / "dossier.csv");
                             return dir / "dossier.csv";
                         },
                     .status = 1,
                     .err = "vimorel-cli: Impossible d'ouvrir le fichier « {} » : Est un dossier\n"});
    cases.push_back(
        {.name = "MissingPath",
         .make = [](const fs::path &dir) { return dir / "absent" / "liste.csv"; },
         .status = 1,
         .err = "vimorel-cli: Impossible d'ouvrir le fichier « {} » : Aucun fichier ou dossier de ce nom\n"});
    cases.push_back({.name = "NoReadPermission",
                     .make =
                         [people](const fs::path &dir) {
                             const fs::path file = WriteFile(dir, "ferme.csv", people);
                             fs::permissions(file, fs::perms::none);
                             return file;
                         },
                     .status = 1,
                     .err = "vimorel-cli: Impossible d'ouvrir le fichier « {} » : Permission non accordée\n",
                     .needsNonRoot = true});
    // Refused from its size alone, before anything is read or allocated.
    cases.push_back({.name = "FileLargerThanTheLimit",
                     .make =
                         [](const fs::path &dir) {
                             const fs::path file = WriteFile(dir, "enorme.csv", "");
                             fs::resize_file(file, std::uintmax_t{13} << 30); // sparse: no disk space taken
                             return file;
                         },
                     .status = 1,
                     .err = "vimorel-cli: Impossible de charger le fichier « {} » : il dépasse la taille que "
                            "l'outil peut traiter (4 Go de texte)\n"});
    // A binary file loads as text: whatever its bytes, well-formed output.
    cases.push_back({.name = "ExecutableFile",
                     .make =
                         [](const fs::path &dir) {
                             const fs::path copy = dir / "programme.csv";
                             fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
                             return copy;
                         },
                     .mayWarn = true});
    // Its first line "\x89PNG" has no separator; every row has the same
    // empty identifier, so one data row stays.
    cases.push_back({.name = "PngImage",
                     .make = File("image.png", kPng),
                     .err = kWarning,
                     .table = "[\"0\"]\n[\"1\"]\n",
                     .report = kNoPairs});
    return cases;
}

class CliHostileInput : public ::testing::TestWithParam<THostileCase> {
protected:
    vimorel::test::TTempDir temp_; // restores permissions before removing itself
};

TEST_P(CliHostileInput, ClearErrorOrSensibleTable) {
    const THostileCase &c = GetParam();
    if (c.needsNonRoot && ::geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads any file whatever its permissions";
    const fs::path input = c.make(temp_.Path());
    const std::string path = input.string();

    const TCliRun table = RunCli(temp_.Path(), {"table", path});
    EXPECT_EQ(table.status, c.status);
    const TCliRun report = RunCli(temp_.Path(), {"report", path});
    EXPECT_EQ(report.status, c.status);

    if (c.status != 0) {
        EXPECT_EQ(table.out, "");
        EXPECT_EQ(report.out, "");
        EXPECT_EQ(table.err, Replaced(c.err, path));
        EXPECT_EQ(report.err, Replaced(c.err, path));
        return;
    }
    if (c.mayWarn) {
        EXPECT_TRUE(table.err.empty() || table.err == kWarning) << table.err;
        EXPECT_EQ(report.err, table.err);
    } else {
        EXPECT_EQ(table.err, c.err);
        EXPECT_EQ(report.err, c.err);
    }

    const std::vector<std::size_t> widths = JsonLineWidths(table.out);
    ASSERT_FALSE(widths.empty());
    EXPECT_TRUE(std::all_of(widths.begin(), widths.end(), [&](std::size_t w) { return w == widths[0]; }))
        << "every row has as many cells as the first";
    if (c.table) {
        EXPECT_EQ(table.out, *c.table);
    } else if (c.width > 0) {
        EXPECT_EQ(widths[0], c.width);
        EXPECT_EQ(widths.size(), c.rows);
    }

    const int pairs = ReportedPairs(report.out);
    if (c.report) {
        EXPECT_EQ(report.out, *c.report);
    } else if (c.pairs >= 0) {
        EXPECT_EQ(pairs, c.pairs);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliHostileInput, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Output that cannot be written is an error at once, even in the middle of a
// table too large to be held back.
TEST(CliHostileOutput, FullDiskIsAnErrorWithStatus1) {
    vimorel::test::TTempDir temp;
    std::string big = "Structure;Identifiant;Code;Profil;Pr\xE9nom;Nom\r\n";
    for (int i = 0; i < 20000; ++i)
        big += "Coll\xE8ge;id" + std::to_string(i) + ";c;Tuteur;Jean;NOM" + std::to_string(i) + "\r\n";
    const std::string small = "Structure;Identifiant\r\nx;1\r\n";
    const std::string *const inputs[] = {&small, &big};
    for (const std::string *bytes : inputs) {
        for (const char *command : {"table", "report"}) {
            SCOPED_TRACE(std::string(command) + (bytes == &big ? ", large" : ", small"));
            const fs::path file = temp.Write("liste.csv", *bytes);
            const TCliRun run = RunCli(temp.Path(), {command, file.string()}, {.stdoutTo = "/dev/full"});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err,
                      "vimorel-cli: impossible d'écrire la sortie standard : Aucun espace disponible sur "
                      "le périphérique\n");
        }
    }
    // The help and the version too, which need no file.
    for (const char *option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const TCliRun run = RunCli(temp.Path(), {option}, {.stdoutTo = "/dev/full"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "vimorel-cli: impossible d'écrire la sortie standard : Aucun espace disponible sur "
                  "le périphérique\n");
    }
}

} // namespace
