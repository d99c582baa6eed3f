#include "output_formats.h"

#include "support/parallel_for.h"
#include "support/text_codec.h"

#include <algorithm>
#include <charconv> // the count as decimal text
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vimorel::cli {

namespace {

// Rows are written a block at a time, a block per thread, each block made in
// a buffer of its own and the buffers handed over in row order; the bytes of
// a row do not depend on the block it falls in. A block is large enough to
// be worth a thread, small enough that the buffers stay a small part of the
// table's memory.
constexpr std::size_t kRowsPerBlock = 8192;

void WriteRows(const TCellTable &table, TOutputSink &out, TRowAppender append) {
    const auto rows = static_cast<std::size_t>(table.RowCount());
    std::vector<TLineBytes> blocks(static_cast<std::size_t>(ThreadCount()));
    const std::size_t round = kRowsPerBlock * blocks.size();
    for (std::size_t first = 0; first < rows; first += round) {
        const std::size_t count = std::min(round, rows - first);
        const std::size_t slices = SliceCount(count, kRowsPerBlock);
        RunSlices(count, slices, [&](const TSlice &slice) {
            TLineBytes &bytes = blocks[slice.index];
            bytes.Clear();
            for (std::size_t r = first + slice.begin; r < first + slice.end; ++r)
                append(table, static_cast<int>(r), bytes);
        });
        for (std::size_t b = 0; b < slices; ++b)
            out.Append(blocks[b].View());
    }
}

class TStringSink final : public TOutputSink {
public:
    void Append(std::string_view bytes) override { text += bytes; }
    std::string text;
};

} // namespace

void WriteTable(const TCellTable &table, TOutputFormat format, TOutputSink &out) {
    const TOutputFormatEntry &entry = OutputFormat(format);
    if (!entry.listStart.empty())
        out.Append(entry.listStart);
    WriteRows(table, out, entry.appendTableRow);
}

void WriteTableAsJsonLines(const TCellTable &table, TOutputSink &out) {
    WriteTable(table, TOutputFormat::JsonLines, out);
}

std::string TableAsJsonLines(const TCellTable &table) {
    TStringSink sink;
    WriteTableAsJsonLines(table, sink);
    return std::move(sink.text);
}

void WriteTableAsCsv(const TCellTable &table, TOutputSink &out) {
    WriteTable(table, TOutputFormat::Csv, out);
}

std::string TableAsCsv(const TCellTable &table) {
    TStringSink sink;
    WriteTableAsCsv(table, sink);
    return std::move(sink.text);
}

std::string_view TUtf8Converter::Convert(std::string_view text) {
    if (3 * text.size() > capacity_) {
        capacity_ = std::max<std::size_t>(3 * text.size(), 256);
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    const auto &table = Cp1252ToUtf8Table();
    const char *in = text.data();
    const std::size_t n = text.size();
    char *const begin = buffer_.get();
    char *out = begin;
    std::size_t i = 0;
    while (i < n) {
        // Exports are mostly ASCII: eight bytes without a high bit go as they are.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, in + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                std::memcpy(out, in + i, 8);
                out += 8;
                i += 8;
                continue;
            }
        }
        const TUtf8OfByte &utf8 = table[static_cast<unsigned char>(in[i++])];
        std::memcpy(out, utf8.bytes.data(), 3); // the room is there; only `size` bytes count
        out += utf8.size;
    }
    return {begin, static_cast<std::size_t>(out - begin)};
}

void TReportText::Prepare(std::string_view line, std::string &prepared) {
    if (!utf8_) {
        prepared.assign(line);
        return;
    }
    // Into `prepared` itself: the search may prepare lines on several threads.
    prepared.resize(Utf8Bound(line.size()));
    char *const end = WriteUtf8(prepared.data(), line);
    prepared.resize(static_cast<std::size_t>(end - prepared.data()));
}

void TReportText::Append(std::string_view line) {
    out_.Append(line);
    out_.Append("\n");
}

void TReportText::AppendPair(std::string_view first, std::string_view second) {
    out_.Append({first, "\n", second, "\n\n"});
}

// Already the bytes AppendPair writes, pair after pair.
void TReportText::AppendPairs(const TPairTexts &pairs) {
    out_.Append(pairs.Text());
}

void TReportText::WriteCount(int duplicateCount) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, duplicateCount).ptr;
    std::string line(kDuplicateCountCaption);
    line += ' ';
    line.append(digits, end);
    line += '\n';
    out_.Append(line);
}

std::string ReportAsText(const TReport &report, int duplicateCount, bool utf8) {
    TStringSink sink;
    TReportText text(sink, utf8);
    std::string prepared;
    for (const std::string &line : report) {
        text.Prepare(line, prepared);
        text.Append(prepared);
    }
    text.WriteCount(duplicateCount);
    return std::move(sink.text);
}

} // namespace vimorel::cli
