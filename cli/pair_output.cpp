#include "pair_output.h"

namespace vimorel::cli {

namespace {

// Builds each line in Windows-1252 and writes it converted, as the table's writers do.
class TLineWriter {
public:
    TLineWriter(TTableFormat format, TOutputSink &out) : format_(format), out_(out) {
        if (format_ == TTableFormat::Csv) {
            out_.Append(kUtf8ByteOrderMark);
            Write(PairColumnHeaders());
        }
    }

    template <typename TCells> void Write(const TCells &cells) {
        const auto &headers = PairColumnHeaders();
        line_.clear();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (format_ == TTableFormat::Csv) {
                if (i > 0)
                    line_ += ';';
                AppendCsvCell(line_, cells[i]);
            } else {
                line_ += i == 0 ? '{' : ',';
                AppendJsonString(line_, headers[i]);
                line_ += ':';
                AppendJsonString(line_, cells[i]);
            }
        }
        line_ += format_ == TTableFormat::Csv ? "\r\n" : "}\n";
        out_.Append(converter_.Convert(line_));
    }

private:
    TTableFormat format_;
    TOutputSink &out_;
    std::string line_;
    TUtf8Converter converter_;
};

} // namespace

TPairCounts WritePairs(const TCellTable &table, const std::vector<TPair> &pairs, const TKnownPairs &known,
                       TWeakestStrength weakest, TTableFormat format, TOutputSink &out) {
    TPairCounts counts{};
    TLineWriter writer(format, out);
    TPairLineScratch scratch;
    for (const TPair &pair : pairs) {
        if (static_cast<int>(pair.strength) > static_cast<int>(weakest))
            continue;
        std::string_view decision;
        if (known.Size() > 0) {
            const TDecision decided = known.Decision(ShownCell(table, column::kIdentifier, pair.first),
                                                     ShownCell(table, column::kIdentifier, pair.second));
            if (decided == TDecision::NotDuplicate)
                continue;
            if (decided == TDecision::Duplicate)
                decision = kDecisionDuplicate;
        }
        writer.Write(PairLineCells(table, pair, decision, scratch));
        ++counts[static_cast<std::size_t>(pair.strength)];
    }
    return counts;
}

std::string PairCountsText(const TPairCounts &counts) {
    std::string text = "Paires :";
    for (std::size_t s = 0; s < counts.size(); ++s) {
        text += s == 0 ? " " : ", ";
        text += std::to_string(counts[s]);
        text += ' ';
        text += StrengthText(static_cast<TPairStrength>(s));
    }
    return text;
}

} // namespace vimorel::cli
