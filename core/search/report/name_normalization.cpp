#include "search/report/name_normalization.h"

#include <array>

namespace vimorel {

namespace {

// Byte-to-byte replacement of the first step; every byte not listed maps to itself.
constexpr std::array<char, 256> kReplacement = [] {
    std::array<char, 256> map{};
    for (int b = 0; b < 256; ++b)
        map[static_cast<std::size_t>(b)] = static_cast<char>(b);
    constexpr struct {
        unsigned char from;
        char to;
    } kPairs[] = {
        {232, 'e'}, // è
        {233, 'e'}, // é
        {224, 'a'}, // à
        {231, 'c'}, // ç
        {226, 'a'}, // â
        {235, 'e'}, // ë
        {249, 'u'}, // ù
        {244, 'o'}, // ô
        {238, 'i'}, // î
        {239, 'i'}, // ï
        {'_', ' '}, {'"', ' '},
    };
    for (const auto &p : kPairs)
        map[p.from] = p.to;
    return map;
}();

// Positions 1 to 3 may hold a space that stays (a particle such as "Le "); the
// first space after them ends the name.
constexpr std::size_t kLastKeptSpacePosition = 3;

std::size_t CutLength(std::string_view text) {
    const std::size_t beforeHyphen = text.find('-');
    const std::string_view kept = text.substr(0, beforeHyphen);
    const std::size_t space = kept.find(' ', kLastKeptSpacePosition);
    return space == std::string_view::npos ? kept.size() : space;
}

// Collapses `text` in place; see CollapseRepeats.
void CollapseRepeatsInPlace(std::string &text) {
    const std::size_t n = text.size();
    if (n <= 1)
        return;
    std::size_t out = 1;
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (text[i] != text[i - 1]) // compares with the input, not with what was kept
            text[out++] = text[i];
    text.resize(out);
}

} // namespace

void NormalizeNameInto(std::string_view name, std::string &out) {
    // The replacement changes no "-" and adds spaces only where the cut and the
    // removal of spaces treat them like any other space, so the four steps run
    // in one pass over the replaced bytes, written straight into room for them
    // all.
    out.resize(name.size());
    char *const begin = out.data();
    char *o = begin;
    std::size_t position = 0; // 0-based position in the replaced text
    std::size_t kept = 0;     // bytes kept by the cut and the removal of spaces
    char previous = 0;        // the last of them
    bool previousWritten = false;
    for (const char raw : name) {
        const char c = kReplacement[static_cast<unsigned char>(raw)];
        if (c == '-')
            break;
        if (c == ' ') {
            if (position >= kLastKeptSpacePosition)
                break;
        } else {
            // CollapseRepeats: the first byte, then each one unlike the one before it...
            previousWritten = kept == 0 || c != previous;
            if (previousWritten)
                *o++ = c;
            previous = c;
            ++kept;
        }
        ++position;
    }
    // ... but never the last of two or more.
    if (kept > 1 && previousWritten)
        --o;
    out.resize(static_cast<std::size_t>(o - begin));
}

std::string NormalizeName(std::string_view name) {
    std::string key;
    NormalizeNameInto(name, key);
    return key;
}

std::string CutAtHyphenAndSpace(std::string_view text) {
    return std::string(text.substr(0, CutLength(text)));
}

std::string RemoveSpaces(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text)
        if (c != ' ')
            kept.push_back(c);
    return kept;
}

std::string CollapseRepeats(std::string_view text) {
    std::string collapsed(text);
    CollapseRepeatsInPlace(collapsed);
    return collapsed;
}

} // namespace vimorel
