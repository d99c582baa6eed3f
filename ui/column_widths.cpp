#include "column_widths.h"

#include "grid_model.h"
#include "support/text_codec.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vimorel {

QFont GridFont(QFont font) {
    font.setKerning(false);
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

TCharAdvances::TCharAdvances(const QFont &font) {
    const QFontMetricsF metrics(font);
    const std::array<char16_t, 256> &unicode = Cp1252ToUnicodeTable();
    for (std::size_t b = 0; b < advances_.size(); ++b) {
        // Qt's advances are multiples of 1/64 pixel: the products are exact.
        const qreal advance = metrics.horizontalAdvance(QString(QChar(unicode[b])));
        advances_[b] = static_cast<std::int32_t>(std::lround(advance * 64));
        widestChar_ = std::max<std::int64_t>(widestChar_, advances_[b]);
    }
}

void FitColumnWidths(QTableView &grid) {
    const auto *model = qobject_cast<const TGridModel *>(grid.model());
    if (!model)
        return;
    const TCellTable &table = model->Table();
    const TCharAdvances advances(grid.font());

    // Row by row: the cells of one row lie together in the table. A text too
    // short to beat the column's widest so far is not measured at all, which
    // spares most cells of a long table.
    const int cols = table.ColCount();
    const std::int64_t widestChar = advances.WidestChar64();
    std::vector<std::int64_t> widest(static_cast<std::size_t>(cols), 0);
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < cols; ++c) {
            const std::string_view text = table.Cells(c, r);
            std::int64_t &w = widest[static_cast<std::size_t>(c)];
            if (static_cast<std::int64_t>(text.size()) * widestChar > w)
                w = std::max(w, advances.Width64(text));
        }

    // An all-empty column is narrower than a header's usual minimum.
    grid.horizontalHeader()->setMinimumSectionSize(0);
    for (int c = 0; c < cols; ++c)
        grid.setColumnWidth(c, TCharAdvances::Pixels(widest[static_cast<std::size_t>(c)]) + kColumnMargin);
}

} // namespace vimorel
