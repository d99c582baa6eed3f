// The decisions journal's reader on arbitrary bytes: it never fails and
// counts every line it reads or skips; and what the writer wrote (decisions
// drawn from the input, any byte in their identifiers) comes back the same,
// replayed in order, however the last line is cut.
#include "decisions/decisions_journal.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace vimorel;

namespace {

using fuzz::Check;

bool Same(const TJournalDecision &a, const TJournalDecision &b) {
    return a.identifier1 == b.identifier1 && a.identifier2 == b.identifier2 && a.decision == b.decision &&
           a.time == b.time;
}

// The bytes as they are: the reader accepts them, and its counts add up.
void ReadAnyBytes(std::string_view bytes) {
    const std::optional<TJournal> journal = ParseJournal(bytes);
    if (!journal)
        return;
    const std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) - 1;
    Check(journal->decisions.size() + journal->unreadableLines <= lines,
          "a decision or a skip per line at most");
    Check(journal->cutLastLine == (bytes.back() != '\n'), "a cut last line is told");
    for (const TJournalDecision &d : journal->decisions) {
        Check(!d.identifier1.empty() && !d.identifier2.empty(), "no empty identifier");
        Check(ParseJournal(JournalHeader(false) + JournalLine(d))->decisions.size() == 1,
              "a decision read is written again");
    }
}

// Decisions drawn from the input, written, read back: the same, replayed.
void WriteThenRead(FuzzedDataProvider &data) {
    const bool onTop = data.ConsumeBool();
    std::vector<TJournalDecision> written;
    const std::size_t count = data.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t i = 0; i < count && data.remaining_bytes() > 0; ++i) {
        TJournalDecision d;
        // Few short identifiers, so that pairs come again.
        d.identifier1 = data.ConsumeRandomLengthString(8);
        d.identifier2 = data.ConsumeRandomLengthString(8);
        if (d.identifier1.empty() || d.identifier2.empty())
            continue;
        d.decision = static_cast<TDecision>(data.ConsumeIntegralInRange<int>(0, 2));
        // Years 0 to 9999.
        constexpr std::int64_t kFirst = -62167219200, kLast = 253402300799;
        d.time = std::chrono::sys_seconds(std::chrono::seconds(data.ConsumeIntegralInRange(kFirst, kLast)));
        written.push_back(std::move(d));
    }
    std::string bytes = JournalHeader(onTop);
    std::vector<std::size_t> lineEnds; // after each line
    for (const TJournalDecision &d : written) {
        bytes += JournalLine(d);
        lineEnds.push_back(bytes.size());
    }

    // The replay done plainly: the last decision of each pair, the pairs in their first order.
    std::vector<TJournalDecision> expected;
    std::map<std::pair<std::string, std::string>, std::size_t> places;
    auto replay = [&](std::size_t lines) {
        expected.clear();
        places.clear();
        for (std::size_t i = 0; i < lines; ++i) {
            const TJournalDecision &d = written[i];
            const auto key = std::minmax(d.identifier1, d.identifier2);
            const auto [place, added] = places.try_emplace({key.first, key.second}, expected.size());
            if (added)
                expected.push_back(d);
            else
                expected[place->second] = d;
        }
    };
    auto check = [&](std::string_view journalBytes, std::size_t lines, bool cut) {
        const std::optional<TJournal> read = ParseJournal(journalBytes);
        Check(read.has_value(), "the writer's journal is a journal");
        Check(read->onTopOfFile == onTop, "the header's base comes back");
        Check(read->unreadableLines == 0, "every line written is read");
        Check(read->cutLastLine == cut, "a cut last line is told, a whole one is not");
        replay(lines);
        Check(read->decisions.size() == expected.size(), "one decision per pair");
        for (std::size_t i = 0; i < expected.size(); ++i)
            Check(Same(read->decisions[i], expected[i]), "each pair's last decision, in order");
    };
    check(bytes, written.size(), false);
    // Cut anywhere in the last line: the lines before it, nothing skipped.
    if (!written.empty()) {
        const std::size_t lastStart =
            written.size() > 1 ? lineEnds[written.size() - 2] : JournalHeader(onTop).size();
        const std::size_t cut =
            lastStart + data.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - lastStart - 1);
        check(std::string_view(bytes).substr(0, cut), written.size() - 1, cut > lastStart);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(bytes), size);
    ReadAnyBytes(input);
    // The same bytes behind a header, so that their lines are read too.
    ReadAnyBytes(JournalHeader(true) + std::string(input));
    FuzzedDataProvider data(bytes, size);
    WriteThenRead(data);
    return 0;
}
