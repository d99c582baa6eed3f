// The decisions file read as a user may leave it: cells of any length, lines
// of millions of cells, spaces a keyboard or a spreadsheet puts in for a plain
// one, identifiers a spreadsheet trims to nothing.
#include "decisions/known_pairs.h"
#include "search/pairs/pair_search.h"
#include "support/errors.h"
#include "support/text_codec.h"
#include "test_support.h" // Utf16Le

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib> // malloc, free: the counting allocator
#include <new>
#include <string>
#include <string_view>

using namespace vimorel;

// ---- Every allocation of this program counted, for the memory a read takes ----

namespace {

std::atomic<std::size_t> liveBytes{0}, peakBytes{0};
// Each block begins with its size, in a header that keeps the block aligned.
constexpr std::size_t kSizeHeader = alignof(std::max_align_t);

void *CountedNew(std::size_t size) {
    void *block = std::malloc(size + kSizeHeader);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t *>(block) = size;
    const std::size_t live = liveBytes += size;
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char *>(block) + kSizeHeader;
}

void CountedDelete(void *p) noexcept {
    if (p == nullptr)
        return;
    void *block = static_cast<char *>(p) - kSizeHeader;
    liveBytes -= *static_cast<std::size_t *>(block);
    std::free(block);
}

} // namespace

void *operator new(std::size_t size) {
    return CountedNew(size);
}
void *operator new[](std::size_t size) {
    return CountedNew(size);
}
void operator delete(void *p) noexcept {
    CountedDelete(p);
}
void operator delete[](void *p) noexcept {
    CountedDelete(p);
}
void operator delete(void *p, std::size_t) noexcept {
    CountedDelete(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    CountedDelete(p);
}

namespace {

// The header line of a pair list (Windows-1252, as the reader compares it).
std::string Header() {
    std::string line;
    for (const std::string &header : PairColumnHeaders())
        line += (line.empty() ? "" : ";") + header;
    return line + "\r\n";
}

// A line of a pair list with these identifiers and decision, the other cells empty.
std::string Line(std::string_view id1, std::string_view id2, std::string_view decision) {
    std::string line;
    for (std::size_t c = 0; c < kPairColumnCount; ++c) {
        if (c > 0)
            line += ';';
        line += c == kPairFirstIdentifierColumn    ? id1
                : c == kPairSecondIdentifierColumn ? id2
                : c == kPairDecisionColumn         ? decision
                                                   : std::string_view{};
    }
    return line + "\r\n";
}

// The message the file is refused with, empty when it is read.
std::string Refusal(const std::string &file) {
    try {
        ParseKnownPairs(file, "d.csv");
    } catch (const TUserError &e) {
        return e.what();
    }
    return {};
}

// The UTF-8 of a character below U+FFFF.
std::string Utf8Of(char16_t u) {
    if (u < 0x80)
        return std::string(1, static_cast<char>(u));
    if (u < 0x800)
        return {static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F))};
    return {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)),
            static_cast<char>(0x80 | (u & 0x3F))};
}

// How a message quotes a cell cut short (UTF-8): « start… » (et more).
std::string CutShort(const std::string &start, const std::string &more) {
    return "\xC2\xAB " + start + "\xE2\x80\xA6 \xC2\xBB (et " + more + ")";
}

} // namespace

// A cell quoted in a message shows its first 40 characters and how many more
// it holds, whatever its length: a header of megabytes (a file without a
// separator or a line end), a decision, identifiers. Control bytes are still
// escaped, and a cell of 40 characters shows whole.
TEST(KnownPairs, MessagesQuoteTheStartOfALongCell) {
    const std::string huge(3'000'000, 'x'), start(40, 'x');
    // 2 999 9xx, grouped by no-break spaces.
    const std::string nbsp = "\xC2\xA0";
    const auto millions = [&](const char *units) {
        return "2" + nbsp + "999" + nbsp + units + " caract\xC3\xA8res de plus";
    };
    struct TCase {
        const char *name;
        std::string file;
        std::string message;
    };
    const TCase cases[] = {
        {"a header of three million characters", huge,
         "ligne 1 : colonne \xC2\xAB identifiant 1 \xC2\xBB absente des en-t\xC3\xAAtes ; trouv\xC3\xA9 : " +
             CutShort(start, millions("960"))},
        {"a long unknown decision", Header() + Line("a", "b", "peut-" + huge),
         "cision inconnue " + CutShort("peut-" + start.substr(5), millions("965")) + " (attendu"},
        {"two long identifiers the same, control bytes escaped",
         Header() + Line("\x01" + huge, "\x01" + huge, "doublon"),
         "le m\xC3\xAAme, " + CutShort("\\x01" + start.substr(1), millions("961"))},
        {"one character more", Header() + Line(start + "y", start + "y", "doublon"),
         CutShort(start, "1 caract\xC3\xA8re de plus")},
        {"a letter is one character",
         Header() + Line(start.substr(1) + "\xE9z", start.substr(1) + "\xE9z", "doublon"),
         CutShort(start.substr(1) + "\xC3\xA9", "1 caract\xC3\xA8re de plus")},
        {"forty characters whole", Header() + Line(start, start, "doublon"),
         "le m\xC3\xAAme, \xC2\xAB " + start + " \xC2\xBB"},
        {"contrary decisions on long identifiers",
         Header() + Line(huge, "a", "doublon") + Line("a", huge, "pas un doublon"),
         "pour la paire \xC2\xAB a \xC2\xBB / " + CutShort(start, millions("960"))},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = Refusal(c.file);
        EXPECT_LT(message.size(), 400u);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// A line of two million separators, under the header or as the header: the
// reader keeps its counts and the cells under the pair columns, not a string
// a cell, so the read takes memory near the file's size (each cell a string
// took some 30 times the file); nor is a cell of megabytes copied and folded
// to be compared. Counted by this program's allocator.
TEST(KnownPairs, ALineOfMillionsOfCellsIsReadInMemoryNearTheFilesSize) {
    const std::string separators(2'000'000, ';');
    struct TCase {
        const char *name;
        std::string file;
        bool read;
    };
    const TCase cases[] = {
        {"a blank line", Header() + separators + "\r\n", true},
        {"a decision, then the separators",
         Header() + Line("a", "b", "doublon").substr(0, Line("a", "b", "doublon").size() - 2) + separators +
             "\r\n",
         true},
        {"the header", separators + "\r\n", false},
        // One cell of two million bytes, compared with no header or decision.
        {"a header of one cell", std::string(2'000'000, 'x'), false},
        {"a long decision", Header() + Line("a", "b", std::string(2'000'000, 'x')), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = liveBytes.load();
        peakBytes = before;
        EXPECT_EQ(Refusal(c.file).empty(), c.read);
        EXPECT_LE(peakBytes.load() - before, 3 * c.file.size() + (1 << 20));
    }
}

// U+202F (a French keyboard's narrow space), U+2009 and the other Unicode
// spaces Windows-1252 lacks read as a space in a decision, in UTF-8 with and
// without a mark and in UTF-16, where they were "?" and the decision
// unknown; so does the no-break space, as before.
TEST(KnownPairs, UnicodeSpacesInADecisionReadAsSpaces) {
    for (const char16_t space : {u'\u202F', u'\u2009', u'\u2007', u'\u2002', u'\u200A', u'\u205F', u'\u3000',
                                 u'\u1680', u'\u00A0'}) {
        SCOPED_TRACE(static_cast<int>(space));
        const std::u16string spaced =
            u"pas" + std::u16string(1, space) + u"un" + std::u16string(1, space) + u"doublon";
        std::string utf8;
        for (const char16_t u : spaced)
            utf8 += Utf8Of(u);
        const std::string line = Line("a", "b", "");
        const std::string start = Cp1252ToUtf8(Header()) + line.substr(0, line.size() - 2);
        const std::string files[] = {
            start + utf8 + "\r\n",
            "\xEF\xBB\xBF" + start + utf8 + "\r\n",
            test::Utf16Le(Cp1252ToUtf16(Header() + line.substr(0, line.size() - 2)) + spaced + u"\r\n"),
        };
        for (const std::string &file : files)
            EXPECT_EQ(ParseKnownPairs(file, "d.csv").Decision("a", "b"), TDecision::NotDuplicate);
    }
}

// An identifier of blanks alone is empty once a spreadsheet trims it: refused
// beside a decision as an empty one is, in either column.
TEST(KnownPairs, AnIdentifierOfBlanksIsEmpty) {
    struct TCase {
        const char *name;
        std::string id1, id2;
        const char *column;
    };
    const TCase cases[] = {
        {"empty", "", "b", "identifiant 1"},
        {"two spaces", "  ", "b", "identifiant 1"},
        {"a TAB", "a", "\t", "identifiant 2"},
        {"a no-break space", "\xA0", "b", "identifiant 1"},
        {"quoted spaces", "a", "\" \"", "identifiant 2"},
        {"spaces around quoted spaces", " \"  \" ", "b", "identifiant 1"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message =
            Refusal(Header() + Line("x", "y", "doublon") + Line(c.id1, c.id2, "doublon"));
        EXPECT_TRUE(message.ends_with(", ligne 3 : identifiant vide dans la colonne \xC2\xAB " +
                                      std::string(c.column) + " \xC2\xBB"))
            << message;
    }
    // Without a decision the line is read, and says nothing.
    EXPECT_EQ(Refusal(Header() + Line("  ", "b", "")), "");
}
