#include "column_widths.h"

#include "grid_model.h"
#include "text_codec.h"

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
    }
}

void FitColumnWidths(QTableView &grid) {
    const auto *model = qobject_cast<const TGridModel *>(grid.model());
    if (!model)
        return;
    const TCellTable &table = model->Table();
    const TCharAdvances advances(grid.font());

    // Row by row: the cells of one row lie together in the table.
    const int cols = table.ColCount();
    std::vector<std::int64_t> widest(static_cast<std::size_t>(cols), 0);
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < cols; ++c)
            widest[static_cast<std::size_t>(c)] =
                std::max(widest[static_cast<std::size_t>(c)], advances.Width64(table.Cells(c, r)));

    // An all-empty column is narrower than a header's usual minimum.
    grid.horizontalHeader()->setMinimumSectionSize(0);
    for (int c = 0; c < cols; ++c)
        grid.setColumnWidth(c, TCharAdvances::Pixels(widest[static_cast<std::size_t>(c)]) + kColumnMargin);
}

} // namespace vimorel
