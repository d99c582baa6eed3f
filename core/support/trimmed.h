#pragma once
// A text without the blanks at its two ends. Each caller names its set of
// blanks: what counts as one differs with where the text comes from.

#include <string_view>

namespace vimorel {

// Space and TAB: what a cell of the export may carry around a value that
// the load keeps as it is.
inline constexpr std::string_view kSpaceAndTab = " \t";
// Space, TAB and Windows-1252's no-break space (0xA0): what a spreadsheet
// may leave around a header or a decision typed into it.
inline constexpr std::string_view kSpaceTabAndNoBreakSpace = " \t\xA0";

// `text` without the bytes of `blanks` at its start and its end; empty when
// it holds nothing else. Compared byte by byte, not through find_first_not_of:
// the wider search trims every evidence cell, and a named set of two or three
// bytes then costs a few compares, not a call a byte.
constexpr std::string_view Trimmed(std::string_view text, std::string_view blanks) {
    const auto blank = [blanks](char c) {
        for (const char b : blanks)
            if (c == b)
                return true;
        return false;
    };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Errors: none.

} // namespace vimorel
