// Build-time tool: works out the rank table of the sort keys from the
// tailoring with ICU and writes it as a C++ source defining kRankTable, with
// the tailored collator's image (kTailoringImage).
//   make_rank_table OUTPUT.cpp
// The output is rewritten only when it changes, so that a rebuild of the tool
// recompiles nothing else.
#include "sort/collation_ranks.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vimorel;

void WriteRanks(std::ostream &out, const TRanks &r) {
    out << "{{" << int(r.rank[0]) << ',' << int(r.rank[1]) << ',' << int(r.rank[2]) << ',' << int(r.rank[3])
        << "}," << int(r.size) << '}';
}

std::string Source(const TRankTable &t, const std::vector<std::uint8_t> &image) {
    std::ostringstream out;
    out << "// Generated at build time from the collation tailoring by make_rank_table; do not edit.\n"
           "#include \"sort/collation_ranks.h\"\n"
           "\n"
           "namespace vimorel {\n\n"
           "constinit const TRankTable kRankTable = {\n    {{\n";
    for (std::size_t b = 0; b < t.bytes.size(); ++b) {
        out << "        {";
        WriteRanks(out, t.bytes[b]);
        out << ", " << (t.bytes[b].startsPair ? "true" : "false") << "}, // " << b << '\n';
    }
    out << "    }},\n    {{";
    for (std::size_t b = 0; b < t.single.size(); ++b)
        out << (b % 16 == 0 ? "\n        " : " ") << int(t.single[b]) << ',';
    out << "\n    }},\n    {{\n";
    for (std::size_t i = 0; i < t.pairCount; ++i) {
        out << "        {";
        WriteRanks(out, t.pairs[i]);
        out << ", " << int(t.pairs[i].first) << ", " << int(t.pairs[i].second) << "},\n";
    }
    out << "    }},\n    " << int(t.pairCount) << ",\n};\n\n";
    out << "// Read by ICU as 32-bit words.\n"
           "alignas(16) constinit const std::uint8_t kTailoringImage[] = {";
    for (std::size_t i = 0; i < image.size(); ++i)
        out << (i % 24 == 0 ? "\n    " : " ") << int(image[i]) << ',';
    out << "\n};\nconstinit const std::size_t kTailoringImageSize = " << image.size()
        << ";\n\n} // namespace vimorel\n";
    return out.str();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    try {
        const std::string text = Source(RankTableFromTailoring(), TailoringImageFromRules());
        std::ifstream old(argv[1], std::ios::binary);
        if (old && std::string(std::istreambuf_iterator<char>(old), {}) == text)
            return 0;
        old.close();
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "make_rank_table: cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_rank_table: %s\n", e.what());
        return 1;
    }
}
