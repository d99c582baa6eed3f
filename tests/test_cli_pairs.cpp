// vimorel-cli pairs run as a process on a small export: both formats, the
// strength filter, the decisions file, its errors, the counts on a terminal.
// Inputs are Windows-1252 with CR LF; outputs UTF-8.
#include "cli_process.h"
#include "test_support.h" // TTempDir, CrLfLines

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h> // setrlimit
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using vimorel::test::CrLfLines;

// After the load: BERNARD Aminata, BERNARD Aminta (one letter, no evidence),
// DUPONT Jean, Dupont Jean (case, same telephone, one pupil), then MARTIN Paul twice at
// two addresses (same keys).
const std::string kExport = CrLfLines({
    "Structure;Identifiant;Code d'activation;Profil;Pr\xe9nom;Nom;Date de naissance;Classe;Fonction;"
    "Identifiant tuteur 1;Identifiant tuteur 2;Courriel;T\xe9l\xe9phone;Adresse;Commune",
    "C;E1;;Eleve;Zo\xe9;DUPONT;;;;T1;T2;;;;",
    "C;T1;AC1;Tuteur;Jean;DUPONT;;;;;;;0601020304;1 rue A;Rennes",
    "C;T2;AC2;Tuteur;Jean;Dupont;;;;;;;+33 6 01 02 03 04;;",
    "C;E2;;Eleve;L\xe9"
    "a;MARTIN;;;;T3;;;;;",
    "C;T3;AC3;Tuteur;Paul;MARTIN;;;;;;;;3 rue B;Brest",
    "C;E3;;Eleve;Tom;MARTIN;;;;T4;;;;;",
    "C;T4;AC4;Tuteur;Paul;MARTIN;;;;;;;;4 rue C;Vitr\xe9",
    "C;E4;;Eleve;Awa;BERNARD;;;;T5;;;;;",
    "C;T5;AC5;Tuteur;Aminata;BERNARD;;;;;;;;;",
    "C;E5;;Eleve;Ali;BERNARD;;;;T6;;;;;",
    "C;T6;AC6;Tuteur;Aminta;BERNARD;;;;;;;;;",
});

const std::string kHeader =
    "force;groupe;raisons;preuves;rapport;ligne 1;identifiant 1;nom 1;pr\xC3\xA9nom 1;profil 1;nom "
    "\xC3\xA9l\xC3\xA8ve 1;"
    "pr\xC3\xA9nom \xC3\xA9l\xC3\xA8ve 1;identifiant \xC3\xA9l\xC3\xA8ve 1;courriel "
    "1;t\xC3\xA9l\xC3\xA9phone 1;"
    "adresse 1;commune 1;ligne 2;identifiant 2;nom 2;pr\xC3\xA9nom 2;profil 2;nom \xC3\xA9l\xC3\xA8ve 2;"
    "pr\xC3\xA9nom \xC3\xA9l\xC3\xA8ve 2;identifiant \xC3\xA9l\xC3\xA8ve 2;courriel "
    "2;t\xC3\xA9l\xC3\xA9phone 2;"
    "adresse 2;commune 2;d\xC3\xA9"
    "cision\r\n";
// A decisions file of before the group column: still read.
const std::string kOlderHeader = std::string(kHeader).erase(kHeader.find("groupe;"), 7);
// Lines without their group; G puts it in.
const std::string kStrong = "fort;casse;t\xC3\xA9l\xC3\xA9phone, "
                            "\xC3\xA9l\xC3\xA8ve;non;3;T1;DUPONT;Jean;Tuteur;DUPONT;Zo\xC3\xA9;E1;;"
                            "0601020304;1 rue A;Rennes;4;T2;Dupont;Jean;Tuteur;DUPONT;Zo\xC3\xA9;E1;;"
                            "+33 6 01 02 03 04;;;";
const std::string kMedium = "moyen;m\xC3\xAAmes cl\xC3\xA9s;;oui;5;T3;MARTIN;Paul;Tuteur;MARTIN;L\xC3\xA9"
                            "a;E2;;;"
                            "3 rue B;Brest;6;T4;MARTIN;Paul;Tuteur;MARTIN;Tom;E3;;;4 rue C;Vitr\xC3\xA9;";
const std::string kWeak =
    "faible;une lettre;;non;1;T5;BERNARD;Aminata;Tuteur;BERNARD;Awa;E4;;;;;2;T6;BERNARD;"
    "Aminta;Tuteur;BERNARD;Ali;E5;;;;;";

std::string G(const std::string &line, int group) {
    return std::string(line).insert(line.find(';') + 1, std::to_string(group) + ";");
}

class CliPairs : public ::testing::Test {
protected:
    fs::path Write(const std::string &name, const std::string &bytes) { return temp_.Write(name, bytes); }
    vimorel::test::TCliRun Run(const std::vector<std::string> &args, bool stderrOnTerminal = false) {
        return vimorel::test::RunCli(temp_.Path(), args, {stderrOnTerminal, {}});
    }
    // The file name must contain "ENT-Identifiants": that is what makes the load keep the
    // guardians and add their pupil's columns, which all the expected rows contain. Calling it
    // again rewrites the same bytes at the same path.
    std::string Export() { return Write("ENT-Identifiants.csv", kExport).string(); }

    vimorel::test::TTempDir temp_;
};

} // namespace

TEST_F(CliPairs, CsvAsTheTableWritesIt) {
    const auto run = Run({"pairs", Export()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "\r\n" + G(kMedium, 2) + "\r\n" +
                           G(kWeak, 3) + "\r\n");
    EXPECT_EQ(Run({"pairs", "--format", "csv", Export()}).out, run.out);
}

TEST_F(CliPairs, JsonLinesWithTheHeadersAsKeys) {
    const auto run = Run({"pairs", "--format=jsonl", "--strength", "fort", Export()});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with(
        "{\"force\":\"fort\",\"groupe\":\"1\",\"raisons\":\"casse\",\"preuves\":\"t\xC3\xA9l\xC3\xA9phone, "))
        << run.out;
    EXPECT_NE(run.out.find("\"t\xC3\xA9l\xC3\xA9phone 2\":\"+33 6 01 02 03 04\","), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("\"d\xC3\xA9"
                                  "cision\":\"\"}\n"));
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

TEST_F(CliPairs, StrengthKeepsThatTierAndTheStrongerOnes) {
    EXPECT_EQ(Run({"pairs", "--strength", "fort", Export()}).out,
              "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "\r\n");
    EXPECT_EQ(Run({"pairs", "--strength=moyen", Export()}).out,
              "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "\r\n" + G(kMedium, 2) + "\r\n");
}

TEST_F(CliPairs, DecisionsOfAnEarlierRunInEitherOrder) {
    // The written list, the user's decisions filled in: the strong pair is a
    // duplicate (its identifiers given the other way round), the homonyms are not.
    std::string strong = kStrong, medium = kMedium;
    strong.replace(strong.find(";T1;"), 4, ";T2;").replace(strong.rfind(";T2;"), 4, ";T1;");
    // A file of before the group column.
    const std::string decisions = "\xEF\xBB\xBF" + kOlderHeader + strong + "doublon\r\n" + medium +
                                  "pas un doublon\r\n" + kWeak + "\r\n";
    const auto run = Run({"pairs", "--known", Write("d.csv", decisions).string(), Export()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Every decision kept: the « pas un doublon » pair after the others.
    EXPECT_EQ(run.out, "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "doublon\r\n" + G(kWeak, 2) + "\r\n" +
                           G(kMedium, 3) + "pas un doublon\r\n");
}

// --known again and again: the decisions of every file, merged; a contrary
// decision in a later file names both files and lines.
TEST_F(CliPairs, DecisionsOfSeveralFiles) {
    const std::string strong = "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "doublon\r\n";
    const std::string medium = kHeader + G(kMedium, 2) + "pas un doublon\r\n";
    const std::string contrary = kHeader + G(kStrong, 1) + "pas un doublon\r\n";
    const std::string a = Write("a.csv", strong).string(), b = Write("b.csv", medium).string();
    const auto run = Run({"pairs", "--known", a, "--known=" + b, Export()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "doublon\r\n" + G(kWeak, 2) + "\r\n" +
                           G(kMedium, 3) + "pas un doublon\r\n");

    const auto refused = Run({"pairs", "--known", a, "--known", Write("c.csv", contrary).string(), Export()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("c.csv \xC2\xBB, ligne 2 : d\xC3\xA9"
                               "cision contraire \xC3\xA0 celle de la ligne 2 du "
                               "fichier \xC2\xAB " +
                               a + " \xC2\xBB"),
              std::string::npos)
        << refused.err;
}

// A pair one of whose rows has no identifier is not listed: no decision could
// be kept on it (identifiers are how a decision finds its pair again). Blanks
// alone are none: a spreadsheet trims them, and the decisions' reader then
// finds an empty identifier.
TEST_F(CliPairs, NoPairOfARowWithoutIdentifier) {
    for (const char *identifier : {"", "  ", "\t\xA0 "}) {
        SCOPED_TRACE(testing::PrintToString(identifier));
        std::string withoutIdentifier = kExport;
        withoutIdentifier.replace(withoutIdentifier.find("C;T6;"), 5, std::string("C;") + identifier + ";");
        const auto run = Run({"pairs", Write("ENT-Identifiants.csv", withoutIdentifier).string()});
        EXPECT_EQ(run.status, 0) << run.err;
        if (*identifier == '\0') {
            EXPECT_EQ(run.out, "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "\r\n" + G(kMedium, 2) + "\r\n");
        } else {
            // The load keeps blanks as a value (their row moves): only T5's pair with it is gone.
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
            EXPECT_EQ(run.out.find(";T5;"), std::string::npos) << run.out;
        }
    }
}

// The decisions file is complete after every run: every decision is written,
// the pairs found now with their cells, the « pas un doublon » ones after the
// others, a decision whose pair is gone carried over at the end as it was
// read; given back on the same export, that list is written again as it is.
TEST_F(CliPairs, EveryDecisionIsKeptAndTheListIsAFixedPoint) {
    std::string gone = G(kWeak, 9);
    gone.replace(gone.find(";T5;"), 4, ";ZZ1;").replace(gone.find(";T6;"), 4, ";ZZ2;");
    const std::string marked = "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "doublon\r\n" + G(kMedium, 2) +
                               "Pas un doublon\r\n" + G(kWeak, 3) + "\r\n" + gone + "DOUBLON\r\n";
    std::string carried = gone;
    carried.erase(carried.find(";9;") + 1, 1);
    const std::string complete = "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "doublon\r\n" + G(kWeak, 2) +
                                 "\r\n" + G(kMedium, 3) + "pas un doublon\r\n" + carried + "doublon\r\n";
    const auto first = Run({"pairs", "--known", Write("d.csv", marked).string(), Export()});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, complete);
    const auto second = Run({"pairs", "--known", Write("d2.csv", first.out).string(), Export()});
    EXPECT_EQ(second.out, complete);
    EXPECT_EQ(second.status, 0) << second.err;

    // --strength leaves out only the pairs without a decision.
    const auto strong =
        Run({"pairs", "--strength", "fort", "--known", Write("d3.csv", complete).string(), Export()});
    EXPECT_EQ(strong.out, "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "doublon\r\n" + G(kMedium, 2) +
                              "pas un doublon\r\n" + carried + "doublon\r\n");
}

// A person entered three times gives three pairs and one group; groups are
// numbered in the order of the list, in either format.
TEST_F(CliPairs, RowsJoinedByListedPairsFormGroups) {
    const std::string list = CrLfLines({
        "Structure;Identifiant;Code;Profil;Pr\xe9nom;Nom",
        "C;B1;;Tuteur;Paul;MARTIN",
        "C;A1;;Tuteur;Jean;DUPONT",
        "C;B2;;Tuteur;Paul;MARTIN",
        "C;A2;;Tuteur;Jean;Dupont",
        "C;A3;;Tuteur;JEAN;DUPONT",
    });
    const std::string file = Write("liste.csv", list).string();
    const auto run = Run({"pairs", file});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> groups, identifiers;
    for (std::size_t at = run.out.find("\r\n") + 2; at < run.out.size(); at = run.out.find("\r\n", at) + 2) {
        const std::string line = run.out.substr(at, run.out.find("\r\n", at) - at);
        std::vector<std::string> cells(1);
        for (const char c : line) {
            if (c == ';')
                cells.emplace_back();
            else
                cells.back().push_back(c);
        }
        groups.push_back(cells[1]);
        identifiers.push_back(cells[6] + "-" + cells[18]);
    }
    EXPECT_EQ(groups.size(), 4u) << run.out;
    // The three pairs of one person share a group, the other pair has its
    // own, numbered from the first line on.
    std::map<char, std::set<std::string>> groupsOf;
    for (std::size_t i = 0; i < groups.size(); ++i)
        groupsOf[identifiers[i][0]].insert(groups[i]);
    EXPECT_EQ(groups[0], "1");
    EXPECT_EQ(groupsOf['A'].size(), 1u);
    EXPECT_EQ(groupsOf['B'].size(), 1u);
    EXPECT_NE(groupsOf['A'], groupsOf['B']);
    const auto json = Run({"pairs", "--format", "jsonl", file});
    EXPECT_NE(json.out.find("\"groupe\":\"2\""), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("\"groupe\":\"3\""), std::string::npos) << json.out;
}

TEST_F(CliPairs, ABadDecisionsFileFailsWithNothingOnStandardOutput) {
    const std::string bad = "\xEF\xBB\xBF" + kHeader + G(kStrong, 1) + "oui\r\n";
    struct TCase {
        const char *name;
        std::string path;
        std::string message;
    };
    const TCase cases[] = {
        {"malformed", Write("mauvais.csv", bad).string(),
         "mauvais.csv \xC2\xBB, ligne 2 : d\xC3\xA9"
         "cision inconnue"},
        {"missing", (temp_.Path() / "absent.csv").string(), "Impossible d'ouvrir le fichier"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = Run({"pairs", "--known", c.path, Export()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("vimorel-cli: ")) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(CliPairs, UsageErrorsExitWith2) {
    const std::string file = Export();
    const std::vector<std::vector<std::string>> cases = {
        {"pairs"},
        {"pairs", "--strength", "tres", file},
        {"pairs", "--format", "xml", file},
        {"pairs", "--encoding", "cp1252", file},
        {"pairs", file, "--known"},
        {"pairs", file, file},
    };
    for (const auto &args : cases) {
        const auto run = Run(args);
        EXPECT_EQ(run.status, 2) << args.size();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("vimorel-cli pairs  [--format csv|jsonl]"), std::string::npos) << run.err;
    }
}

#ifndef _WIN32
TEST_F(CliPairs, CountsPerStrengthOnATerminal) {
    const auto run = Run({"pairs", Export()}, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Paires : 1 fort, 1 moyen, 1 faible"), std::string::npos) << run.err;
    // Not when standard error is a file.
    EXPECT_EQ(Run({"pairs", Export()}).err, "");
}
#endif

#ifndef _WIN32
#if defined(__SANITIZE_ADDRESS__)
#define VIMOREL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIMOREL_UNDER_ASAN 1
#endif
#endif

// vimorel-cli run on one thread with `megabytes` of address space (RLIMIT_AS,
// inherited by the child).
vimorel::test::TCliRun RunCapped(const fs::path &dir, const std::vector<std::string> &args,
                                 rlim_t megabytes) {
    const char *threads = std::getenv("VIMOREL_THREADS");
    const std::string threadsBefore = threads ? threads : "";
    setenv("VIMOREL_THREADS", "1", 1);
    rlimit before{};
    EXPECT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit capped = before;
    capped.rlim_cur = std::min<rlim_t>(before.rlim_max, megabytes << 20);
    EXPECT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    auto run = vimorel::test::RunCli(dir, args, {false, "/dev/null"});
    setrlimit(RLIMIT_AS, &before);
    if (threads)
        setenv("VIMOREL_THREADS", threadsBefore.c_str(), 1);
    else
        unsetenv("VIMOREL_THREADS");
    return run;
}

// One name on every row (a placeholder in the name columns) gives every pair
// of its rows: 3.1 million here, 470 MB of lines. They must go out as they are
// made, not be held: the run is given 120 MB of address space, on one thread,
// which a list held whole far exceeds.
TEST_F(CliPairs, OneNameEverywhereIsListedInBoundedMemory) {
#ifdef VIMOREL_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap";
#endif
    std::string rows =
        "Structure;Identifiant;Code d'activation;Profil;Pr\xe9nom;Nom;Date de naissance;Classe;"
        "Fonction;Identifiant tuteur 1;Identifiant tuteur 2;Courriel;T\xe9l\xe9phone;Adresse;Commune\r\n";
    constexpr int kRows = 2500;
    for (int i = 0; i < kRows; ++i)
        rows += "C;T" + std::to_string(i) + ";;Tuteur;Jean;MARTIN;;;;;;;;" + std::to_string(i) +
                " rue A;Rennes\r\n";
    const fs::path file = Write("one-name.csv", rows);
    const auto run = RunCapped(temp_.Path(), {"pairs", file.string()}, 120);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// Memory that runs out is told with the file it was for: the decisions file
// while it is read, then the export.
TEST_F(CliPairs, WantOfMemoryNamesTheFile) {
#ifdef VIMOREL_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap";
#endif
    constexpr int kLines = 800'000; // about 40 MB either way, far beyond the 60 MB cap once held
    std::string big =
        "Structure;Identifiant;Code d'activation;Profil;Pr\xe9nom;Nom;Date de naissance;Classe;"
        "Fonction;Identifiant tuteur 1;Identifiant tuteur 2;Courriel;T\xe9l\xe9phone;Adresse;Commune\r\n";
    for (int i = 0; i < kLines; ++i)
        big += "C;T" + std::to_string(i) + ";;Tuteur;Jean;MARTIN" + std::to_string(i % 977) + ";;;;;;;;" +
               std::to_string(i) + " rue A;Rennes\r\n";
    const fs::path bigExport = Write("grand-export.csv", big);
    big = "identifiant 1;identifiant 2;d\xe9"
          "cision\r\n";
    for (int i = 0; i < kLines; ++i)
        big += "compte-a-" + std::to_string(i) + ";compte-b-" + std::to_string(i) + ";pas un doublon\r\n";
    const fs::path bigDecisions = Write("grandes-decisions.csv", big);
    big.clear();
    big.shrink_to_fit();
    const fs::path small = Write("ENT-Identifiants.csv", kExport);
    const struct {
        std::vector<std::string> args;
        fs::path named;
    } cases[] = {
        {{"report", bigExport.string()}, bigExport},
        {{"pairs", "--known", bigDecisions.string(), small.string()}, bigDecisions},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named.filename().string());
        const auto run = RunCapped(temp_.Path(), c.args, 60);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vimorel-cli: m\xC3\xA9moire insuffisante pour traiter le fichier \xC2\xAB " +
                               c.named.string() + " \xC2\xBB\n");
    }
}
#endif
