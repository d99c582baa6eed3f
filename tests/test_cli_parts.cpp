// The batch companion's list of pairs and their decisions, in-process: the
// list written, read back with its decisions, and its groups.
#include "output_formats.h"
#include "pair_output.h"

#include "export_layout.h"
#include "search/pairs/known_pairs.h"
#include "search/pairs/pair_search.h"
#include "support/parallel_for.h"
#include "table_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace vimorel;
using namespace vimorel::cli;

// ---- The pairs and their decisions -----------------------------------------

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
TEST(CliPairDecisions, EveryListedPairReadsBackWithItsDecision) {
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
            (duplicate ? duplicates : notDuplicates) += WithoutGroup(lines[i]) +
                                                        (duplicate ? "doublon" : "pas un doublon") + "\r\n";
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
TEST(CliPairDecisions, ListWrittenAsItComesIsTheListWrittenAtOnce) {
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
                for (const TPairStrength weakest : {TPairStrength::Weak, TPairStrength::Medium, TPairStrength::Strong})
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
TEST(CliPairGroups, NumberedOnSeveralThreadsAsInOrder) {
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
