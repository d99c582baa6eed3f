// The batch companion's standard output: its buffer, in-process.
#include "standard_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace vimorel;
using namespace vimorel::cli;

TEST(CliStandardOutput, WritesInOrderOnceTheBufferFillsOrIsFlushed) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // What has reached the file through its descriptor (nothing went through `file` itself).
    const auto written = [file] {
        std::fseek(file, 0, SEEK_END);
        std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::fseek(file, 0, SEEK_SET);
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
        return text;
    };
    int firstWrites = 0;
    {
        TStandardOutput out(fileno(file), [&firstWrites] { ++firstWrites; });
        out.Append("abc");
        out.Append({});
        EXPECT_EQ(written(), "");
        EXPECT_EQ(firstWrites, 0);
        const std::string large(TStandardOutput::kBufferSize + 10, 'x');
        out.Append(large); // what the buffer held goes first, then this piece whole
        EXPECT_EQ(written(), "abc" + large);
        out.Append("fin");
        out.Flush();
        EXPECT_EQ(written(), "abc" + large + "fin");
        EXPECT_EQ(firstWrites, 1);

        // Pieces given together: kept whole in the buffer when they fit in
        // what is left of it, the buffer emptied first when they do not, and
        // written through when they are larger than the buffer itself.
        const std::string most(TStandardOutput::kBufferSize - 4, 'y');
        out.Append({"a", "\n", "bc", "\n\n"});
        EXPECT_EQ(written(), "abc" + large + "fin");
        out.Append({most, "\n"});
        EXPECT_EQ(written(), "abc" + large + "fin" + "a\nbc\n\n");
        out.Append({large, "\n\n", "z"});
        out.Flush();
        EXPECT_EQ(written(), "abc" + large + "fin" + "a\nbc\n\n" + most + "\n" + large + "\n\nz");
    }
    std::fclose(file);
}
