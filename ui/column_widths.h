#pragma once
// Column widths fitted to the grid's texts.
//
// Texts are measured with one advance per Windows-1252 byte, summed per cell:
// a million rows take milliseconds rather than seconds. The sum equals what
// QFontMetricsF measures for the same text when the font neither kerns nor
// shapes (GridFont), which is why the grid itself uses such a font. A width
// is the whole pixels that hold the text: its fractional width rounded up, so
// that no text is cut short in its fitted column.

#include <QFont>

#include <array>
#include <cstdint>
#include <string_view>

class QTableView;

namespace vimorel {

// The font made suitable for measuring by single characters: no kerning, no shaping.
QFont GridFont(QFont font);

// Text widths in a font, from the advances of its 256 single-byte characters.
class TCharAdvances {
public:
    explicit TCharAdvances(const QFont &font);
    // Width of a Windows-1252 text in 1/64 pixels (Qt's own fixed-point unit).
    std::int64_t Width64(std::string_view text) const {
        std::int64_t sum = 0;
        for (const char c : text)
            sum += advances_[static_cast<unsigned char>(c)];
        return sum;
    }
    // No text of n bytes is wider than n times this.
    std::int64_t WidestChar64() const { return widestChar_; }
    // The whole pixels that hold a width.
    static int Pixels(std::int64_t width64) { return static_cast<int>((width64 + 63) / 64); }
    int Width(std::string_view text) const { return Pixels(Width64(text)); }

private:
    std::array<std::int32_t, 256> advances_{};
    std::int64_t widestChar_ = 0;
};

// Margin added to the widest text of each column: what the grid's cells take
// around their text (a grid line and the style's text margins).
inline constexpr int kColumnMargin = 7;

// Every column of the grid's table becomes as wide as its widest text, over
// all rows, in the grid's font, plus kColumnMargin (an all-empty column:
// kColumnMargin). The grid's model must be a TGridModel; other grids are left alone.
void FitColumnWidths(QTableView &grid);

} // namespace vimorel
