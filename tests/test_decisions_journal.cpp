/*
 * Checks the text of the decisions journal from both sides: lines made by JournalHeader and
 * JournalLine are compared with literal bytes, then given to ParseJournal, whose decisions,
 * counter and flags are compared with what went in. The table-driven tests join a valid header to
 * hand-written lines to reach damaged text. A bad header gives no journal at all, while a bad line
 * after a good header is only counted and reading goes on. The last test takes the same path
 * through a file with ReadJournal.
 */
#include "decisions/decisions_journal.h"

#include "support/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vimorel;
using namespace std::chrono;

namespace {

// Whole seconds, as a journal line holds no fraction; its text is 2024-05-01T10:22:33Z, which the
// first expected line below spells out.
const sys_seconds kTime = sys_days(2024y / May / 1) + 10h + 22min + 33s;

TJournalDecision Decision(std::string id1, std::string id2, TDecision decision, sys_seconds time = kTime) {
    return {std::move(id1), std::move(id2), decision, time};
}

// The pairs read, as "id1/id2=decision" in their order.
std::vector<std::string> Replayed(const TJournal &journal) {
    // The number is the value of the enumerator. The tests expect 0 for None, 1 for Duplicate and
    // 2 for NotDuplicate, so renumbering TDecision breaks the expected strings.
    std::vector<std::string> out;
    for (const TJournalDecision &d : journal.decisions)
        out.push_back(d.identifier1 + "/" + d.identifier2 + "=" +
                      std::to_string(static_cast<int>(d.decision)));
    return out;
}

} // namespace

TEST(DecisionsJournal, LinesAsWritten) {
    EXPECT_EQ(JournalHeader(true), "vimorel-journal-decisions\t1\tsur-fichier\n");
    EXPECT_EQ(JournalHeader(false), "vimorel-journal-decisions\t1\tsans-fichier\n");
    EXPECT_EQ(JournalLine(Decision("jean.dupont", "jean.dupond", TDecision::Duplicate)),
              "2024-05-01T10:22:33Z\tjean.dupont\tjean.dupond\tdoublon\n");
    // The space becomes %20, the percent sign %25 and the byte E9 %E9, while the semicolon and the
    // quote stay as they are. The spaces in the decision's own words are not escaped.
    EXPECT_EQ(JournalLine(Decision("a b", "50%;\"\xE9", TDecision::NotDuplicate, sys_days(1970y / 1 / 1))),
              "1970-01-01T00:00:00Z\ta%20b\t50%25;\"%E9\tpas un doublon\n");
    // Adding 86399 seconds to midnight gives 23:59:59, the last second that a four-digit year can
    // write.
    EXPECT_EQ(JournalLine(Decision("x", "y", TDecision::None, sys_days(9999y / 12 / 31) + 86399s)),
              "9999-12-31T23:59:59Z\tx\ty\taucune\n");
}

TEST(DecisionsJournal, EveryByteOfAnIdentifierComesBack) {
    std::string everyByte;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    // The four pairs differ, so none overrides another and all must come back. The NUL needs its
    // explicit length, or the identifier would be empty, which the reader refuses. If its percent
    // signs were written bare, "%%41" could be read back with %41 turned into "A".
    const std::vector<TJournalDecision> written = {
        Decision(everyByte, "plain", TDecision::Duplicate),
        Decision(std::string("\0", 1), "\t\r\n", TDecision::NotDuplicate),
        Decision("%", "%%41", TDecision::None),
        Decision(" trailing ", "trailing", TDecision::Duplicate), // a trailing space is part of an identifier
    };
    std::string bytes = JournalHeader(false);
    for (const TJournalDecision &d : written)
        bytes += JournalLine(d);
    // Tabs separate fields and line feeds end lines, so an identifier holding either must not put
    // it in raw. Where char is signed, bytes from 0x80 up are negative and fail the first
    // comparison; where it is unsigned, they fail the second.
    for (const char c : bytes)
        ASSERT_TRUE(c == '\t' || c == '\n' || (c >= ' ' && c < 0x7F)) << static_cast<int>(c);
    const std::optional<TJournal> read = ParseJournal(bytes);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->onTopOfFile);
    EXPECT_EQ(read->unreadableLines, 0u);
    EXPECT_FALSE(read->cutLastLine);
    // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(read->decisions.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read->decisions[i].identifier1, written[i].identifier1);
        EXPECT_EQ(read->decisions[i].identifier2, written[i].identifier2);
        EXPECT_EQ(read->decisions[i].decision, written[i].decision);
        EXPECT_EQ(read->decisions[i].time, written[i].time);
    }
}

TEST(DecisionsJournal, ReplayInOrderLaterLinesOverride) {
    std::string bytes = JournalHeader(true);
    for (const TJournalDecision &d : {
             Decision("a", "b", TDecision::Duplicate),
             Decision("c", "d", TDecision::Duplicate),
             Decision("b", "a", TDecision::NotDuplicate), // the same pair, the other order
             Decision("c", "d", TDecision::None),         // cleared: still a decision to take back
             Decision("e", "f", TDecision::NotDuplicate),
         })
        bytes += JournalLine(d);
    const std::optional<TJournal> read = ParseJournal(bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->onTopOfFile);
    // Five lines leave three pairs. The surviving entry is b/a, not a/b: the later line replaces
    // the identifiers' order along with the decision. A cleared pair stays in the list with 0.
    EXPECT_EQ(Replayed(*read), (std::vector<std::string>{"b/a=2", "c/d=0", "e/f=2"}));
}

TEST(DecisionsJournal, CutLastLineDroppedUnreadableLinesCounted) {
    const std::string header = JournalHeader(false);
    const std::string good = JournalLine(Decision("a", "b", TDecision::Duplicate));
    const std::string other = JournalLine(Decision("c", "d", TDecision::NotDuplicate));
    // Each case gives the bytes and what must come of them: decisions kept, lines counted as
    // unreadable, and whether the end was cut. In the case of a cut line followed by a line end,
    // only "2024-05-01" is left of the first line; the line end closes it, so it counts as
    // unreadable, not as cut, and the next line is still read.
    const struct {
        const char *name;
        std::string bytes;
        std::size_t decisions, unreadable;
        bool cut;
    } cases[] = {
        {"header alone", header, 0, 0, false},
        {"every cut of the last line", "", 1, 0, true}, // filled below
        {"a line cut, then a line end and more lines", header + good.substr(0, 10) + "\n" + other, 1, 1,
         false},
        {"empty lines passed over", header + "\n" + good + "\n\n", 1, 0, false},
        {"three fields", header + "2024-05-01T10:22:33Z\ta\tdoublon\n" + good, 1, 1, false},
        {"five fields", header + "2024-05-01T10:22:33Z\ta\tb\tdoublon\tx\n", 0, 1, false},
        {"unknown decision", header + "2024-05-01T10:22:33Z\ta\tb\tDoublon\n", 0, 1, false},
        {"bad month", header + "2024-13-01T10:22:33Z\ta\tb\tdoublon\n", 0, 1, false},
        {"30 February", header + "2024-02-30T10:22:33Z\ta\tb\tdoublon\n", 0, 1, false},
        {"hour 24", header + "2024-05-01T24:00:00Z\ta\tb\tdoublon\n", 0, 1, false},
        {"time without Z", header + "2024-05-01T10:22:33 \ta\tb\tdoublon\n", 0, 1, false},
        {"empty identifier", header + "2024-05-01T10:22:33Z\t\tb\tdoublon\n", 0, 1, false},
        {"short escape", header + "2024-05-01T10:22:33Z\ta%4\tb\tdoublon\n", 0, 1, false},
        {"bad escape", header + "2024-05-01T10:22:33Z\ta%G0\tb\tdoublon\n", 0, 1, false},
        {"raw byte", header + "2024-05-01T10:22:33Z\ta\xE9\tb\tdoublon\n", 0, 1, false},
        {"raw space", header + "2024-05-01T10:22:33Z\ta b\tb\tdoublon\n", 0, 1, false},
        {"CR line end", header + "2024-05-01T10:22:33Z\ta\tb\tdoublon\r\n", 0, 1, false},
        {"NUL", header + std::string("\0\n", 2) + good, 1, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case without bytes of its own stands for a whole series of inputs, built here from
        // two good lines.
        if (c.bytes.empty()) {
            // A write cut at any byte of the second line: the first line alone, nothing counted.
            for (std::size_t length = 1; length < other.size(); ++length) {
                SCOPED_TRACE(length);
                // The second line has 40 bytes, so the lengths run from 1 to 39. At 39 only the
                // line feed is missing: the text is complete, yet the line must still be dropped,
                // because only its line end proves that it was written whole.
                const std::optional<TJournal> read = ParseJournal(header + good + other.substr(0, length));
                ASSERT_TRUE(read);
                EXPECT_EQ(Replayed(*read), std::vector<std::string>{"a/b=1"});
                EXPECT_EQ(read->unreadableLines, 0u);
                EXPECT_TRUE(read->cutLastLine);
            }
            continue;
        }
        const std::optional<TJournal> read = ParseJournal(c.bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->decisions.size(), c.decisions);
        EXPECT_EQ(read->unreadableLines, c.unreadable);
        EXPECT_EQ(read->cutLastLine, c.cut);
    }
}

TEST(DecisionsJournal, HeaderChecked) {
    const std::string line = JournalLine(Decision("a", "b", TDecision::Duplicate));
    // The flag tells whether the bytes open a journal at all. The header must match to its line
    // feed: the full text without it is refused, and so is a carriage return before it.
    const struct {
        const char *name;
        std::string bytes;
        bool journal;
    } cases[] = {
        {"empty", "", false},
        {"header cut", "vimorel-journal-decisions\t1\tsur-fich", false},
        {"header without its line end", "vimorel-journal-decisions\t1\tsur-fichier", false},
        {"another version", "vimorel-journal-decisions\t2\tsur-fichier\n" + line, false},
        {"unknown base", "vimorel-journal-decisions\t1\tpeut-etre\n" + line, false},
        {"a decisions file", "force;groupe;raisons\n" + line, false},
        {"a line first", line + JournalHeader(true), false},
        {"CR LF", "vimorel-journal-decisions\t1\tsur-fichier\r\n" + line, false},
        {"on top of a file", JournalHeader(true) + line, true},
        {"on none", JournalHeader(false) + line, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the presence of a journal is compared here; the lines after the header are covered
        // by the tests above.
        EXPECT_EQ(ParseJournal(c.bytes).has_value(), c.journal);
    }
}

TEST(DecisionsJournal, ReadFromFile) {
    test::TTempDir dir;
    // An absent file gives an empty result and no exception, unlike the folder at the end, which
    // exists but cannot be read as a file.
    EXPECT_FALSE(ReadJournal(dir.Path() / "absent.journal"));
    const auto path = dir.Write("d.csv.journal",
                                JournalHeader(true) + JournalLine(Decision("a", "b", TDecision::Duplicate)));
    const std::optional<TJournal> read = ReadJournal(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(Replayed(*read), std::vector<std::string>{"a/b=1"});
    EXPECT_THROW(ReadJournal(dir.Path()), TUserError); // a folder
}
