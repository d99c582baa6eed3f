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
// it holds nothing else.
constexpr std::string_view Trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// Errors: none.

} // namespace vimorel
