/*
 * Turns decisions into journal text and journal bytes back into decisions. Writing builds a line
 * from a time, two escaped identifiers and a word; reading checks the header, cuts the rest at
 * each LF and keeps a line only when its four fields all parse. Escaping keeps tabs and line ends
 * out of the identifiers, which lets the reader split the raw bytes first and decode afterwards.
 * Both directions share the header texts, DecisionWord and Plain, so a change to one of them
 * alters what is written and also which existing journals can still be read.
 */
#include "decisions/decisions_journal.h"

#include "load/read_whole_file.h"
#include "search/pairs/pair_search.h" // the decision words

#include <array>
#include <map>
#include <system_error>
#include <utility>

namespace vimorel {

namespace {

// Compared whole by ParseJournal, tabs and version digit included: after a change to either text,
// journals that begin with the former one give nothing.
constexpr std::string_view kHeaderOnTop = "vimorel-journal-decisions\t1\tsur-fichier";
constexpr std::string_view kHeaderOnNone = "vimorel-journal-decisions\t1\tsans-fichier";
constexpr std::string_view kDecisionNone = "aucune";
constexpr char kHex[] = "0123456789ABCDEF";

std::string_view DecisionWord(TDecision decision) {
    switch (decision) {
    case TDecision::Duplicate:
        return kDecisionDuplicate;
    case TDecision::NotDuplicate:
        return kDecisionNotDuplicate;
    case TDecision::None:
        break;
    }
    return kDecisionNone;
}

// Compares with what DecisionWord writes, byte for byte: case and accents count here, whereas the
// decisions file is read more loosely.
std::optional<TDecision> DecisionOfWord(std::string_view word) {
    for (const TDecision decision : {TDecision::None, TDecision::Duplicate, TDecision::NotDuplicate})
        if (word == DecisionWord(decision))
            return decision;
    return std::nullopt;
}

bool Plain(unsigned char byte) {
    return byte > ' ' && byte < 0x7F && byte != '%';
}

void AppendEscaped(std::string &out, std::string_view identifier) {
    for (const char c : identifier) {
        // The shifts below need the unsigned value: 0xE9 gives the indexes 14 and 9, hence %E9,
        // where a negative char would index before kHex.
        const auto byte = static_cast<unsigned char>(c);
        if (Plain(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Strict on raw bytes: a space or an accented letter that AppendEscaped would have escaped rejects
// the field. Lower-case hex digits are accepted, though never written.
std::optional<std::string> Unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (Plain(byte)) {
            out += field[i];
            continue;
        }
        // Two characters must follow the '%': "%4" at the end of a field is refused before the
        // reads at i + 1 and i + 2.
        if (byte != '%' || i + 2 >= field.size())
            return std::nullopt;
        const int high = HexValue(field[i + 1]), low = HexValue(field[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// Fills from the right with leading zeros: 7 on 2 digits gives "07". `digits` must not exceed 4,
// the size of the buffer, and higher digits of a longer value are dropped.
void AppendDigits(std::string &out, unsigned value, int digits) {
    char text[4];
    for (int d = digits - 1; d >= 0; --d) {
        text[d] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(text, static_cast<std::size_t>(digits));
}

// YYYY-MM-DDTHH:MM:SSZ
constexpr std::size_t kTimeLength = 20;

void AppendTime(std::string &out, std::chrono::sys_seconds time) {
    using namespace std::chrono;
    // Rounds down, not towards zero, so the clock part is never negative: one second before 1970
    // gives 1969-12-31 and 23:59:59.
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<seconds> clock(time - day);
    AppendDigits(out, static_cast<unsigned>(static_cast<int>(date.year())), 4);
    out += '-';
    AppendDigits(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    AppendDigits(out, static_cast<unsigned>(date.day()), 2);
    out += 'T';
    AppendDigits(out, static_cast<unsigned>(clock.hours().count()), 2);
    out += ':';
    AppendDigits(out, static_cast<unsigned>(clock.minutes().count()), 2);
    out += ':';
    AppendDigits(out, static_cast<unsigned>(clock.seconds().count()), 2);
    out += 'Z';
}

std::optional<std::chrono::sys_seconds> TimeOf(std::string_view text) {
    using namespace std::chrono;
    if (text.size() != kTimeLength)
        return std::nullopt;
    constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
    // A '0' in the shape accepts any digit and other characters must match exactly, so number()
    // below only meets digits.
    for (std::size_t i = 0; i < kTimeLength; ++i)
        if (kShape[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != kShape[i])
            return std::nullopt;
    auto number = [&](std::size_t from, std::size_t length) {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                              day(static_cast<unsigned>(number(8, 2)))};
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    // Must come before the conversion to sys_days, which would turn 2023-02-30 into 2 March
    // instead of refusing it.
    if (!date.ok() || h > 23 || m > 59 || s > 59)
        return std::nullopt;
    return sys_days(date) + hours(h) + minutes(m) + seconds(s);
}

std::optional<TJournalDecision> DecisionOfLine(std::string_view line) {
    std::array<std::string_view, 4> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        // Tested before the store: a fifth field ends the reading here instead of being written
        // past the array.
        if (count == fields.size())
            return std::nullopt;
        fields[count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    if (count != fields.size())
        return std::nullopt;
    const std::optional<std::chrono::sys_seconds> time = TimeOf(fields[0]);
    std::optional<std::string> identifier1 = Unescaped(fields[1]), identifier2 = Unescaped(fields[2]);
    const std::optional<TDecision> decision = DecisionOfWord(fields[3]);
    if (!time || !identifier1 || !identifier2 || !decision)
        return std::nullopt;
    return TJournalDecision{std::move(*identifier1), std::move(*identifier2), *decision, *time};
}

} // namespace

std::string JournalHeader(bool onTopOfFile) {
    return std::string(onTopOfFile ? kHeaderOnTop : kHeaderOnNone) + '\n';
}

// The identifiers "A 1" and "B%2" are written A%201 and B%252. An empty identifier would give a
// line that DecisionOfLine refuses.
std::string JournalLine(const TJournalDecision &decision) {
    std::string line;
    AppendTime(line, decision.time);
    line += '\t';
    AppendEscaped(line, decision.identifier1);
    line += '\t';
    AppendEscaped(line, decision.identifier2);
    line += '\t';
    line += DecisionWord(decision.decision);
    line += '\n';
    return line;
}

std::optional<TJournal> ParseJournal(std::string_view bytes) {
    const std::size_t headerEnd = bytes.find('\n');
    // Even a complete header text is refused while its line end is lacking.
    if (headerEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view header = bytes.substr(0, headerEnd);
    if (header != kHeaderOnTop && header != kHeaderOnNone)
        return std::nullopt;
    TJournal journal;
    journal.onTopOfFile = header == kHeaderOnTop;
    // The pair, smaller identifier first, and its place among the decisions.
    std::map<std::pair<std::string, std::string>, std::size_t, std::less<>> places;
    std::size_t start = headerEnd + 1;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
        if (end == start)
            continue; // a writer that failed ends its line before the next
        std::optional<TJournalDecision> decision = DecisionOfLine(bytes.substr(start, end - start));
        if (!decision) {
            ++journal.unreadableLines;
            continue;
        }
        // The key copies the identifiers, since the decision itself is moved into the list below.
        auto key = decision->identifier1 < decision->identifier2
                       ? std::pair(decision->identifier1, decision->identifier2)
                       : std::pair(decision->identifier2, decision->identifier1);
        // The size is taken before push_back, so it is the index the new decision will get. A
        // later line replaces in place: A/B « doublon », C/D « doublon », then B/A « aucune »
        // leave two decisions, the first now B/A « aucune ». A cleared decision thus stays in the
        // list.
        const auto [place, added] = places.try_emplace(std::move(key), journal.decisions.size());
        if (added)
            journal.decisions.push_back(std::move(*decision));
        else
            journal.decisions[place->second] = std::move(*decision);
    }
    // The loop leaves `start` just past the last LF, which equals the size when nothing was cut.
    journal.cutLastLine = start < bytes.size();
    return journal;
}

std::optional<TJournal> ReadJournal(const std::filesystem::path &path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    const TByteBuffer bytes = ReadWholeFile(path);
    // The result holds its own strings, so it outlives the buffer read here.
    return ParseJournal(bytes.View());
}

} // namespace vimorel
