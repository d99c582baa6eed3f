// A text file other than the export read and decoded: by its byte-order mark,
// or as UTF-8 when it is valid UTF-8 with a multi-byte sequence, else left as
// Windows-1252; the Unicode spaces that Windows-1252 lacks read as spaces;
// its bytes otherwise as they are.
#include "decisions/text_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace vimorel;

TEST(TextFile, DecodedByItsByteOrderMark) {
    struct TCase {
        const char *name;
        std::string bytes;
        std::string expected; // Windows-1252
    };
    const TCase cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBFpr\xC3\xA9nom;\xC5\x92il\r\n", "pr\xE9nom;\x8Cil\r\n"},
        {"the mark before ASCII alone", "\xEF\xBB\xBFx;y\r\n", "x;y\r\n"},
        {"UTF-8 without a mark", "pr\xC3\xA9nom", "pr\xE9nom"},
        {"UTF-16 little-endian with its mark", std::string("\xFF\xFEp\0\xE9\0;\0\x52\x01", 10), "p\xE9;\x8C"},
        {"Windows-1252", "pr\xE9nom;\x8Cil", "pr\xE9nom;\x8Cil"},
        {"a UTF-16 big-endian mark, not read", std::string("\xFE\xFF\0x", 4), std::string("\xFE\xFF\0x", 4)},
        {"the Unicode spaces in UTF-8", "pas\xE2\x80\xAFun\xE2\x80\x89mot\xC2\xA0!", "pas un mot\xA0!"},
        {"the Unicode spaces in UTF-16", std::string("\xFF\xFEx\0\x2F\x20y\0\x09\x20z\0", 12), "x y z"},
        {"NUL bytes and line ends kept", std::string("a\0b\r\nc\rd\n", 9), std::string("a\0b\r\nc\rd\n", 9)},
        {"empty", "", ""},
    };
    const test::TTempDir dir;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.bytes, "d.csv").View(), c.expected);
        // A name beyond ASCII, also where narrow paths are in the ANSI code page.
        const auto path = dir.Path() / std::filesystem::path(u8"d\u00E9cisions.csv");
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(ReadTextFile(path).View(), c.expected);
    }
}
