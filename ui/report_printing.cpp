#include "report_printing.h"

#include "support/errors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

namespace vimorel {

namespace {

[[noreturn]] void FailPrinting(const QPrinter &printer) {
    const QString target = !printer.outputFileName().isEmpty()
                               ? QStringLiteral("dans le fichier « %1 »").arg(printer.outputFileName())
                               : QStringLiteral("sur l'imprimante « %1 »").arg(printer.printerName());
    throw TUserError(QStringLiteral("Impossible d'imprimer le rapport %1 : l'impression a été refusée.")
                         .arg(target)
                         .toStdString());
}

} // namespace

QFont PrintingFont(const QFont &reportFont) {
    QFont font(reportFont);
    constexpr qreal kPointsPerInch = 72, kScreenDotsPerInch = 96;
    const qreal pixels = reportFont.pixelSize() > 0 ? reportFont.pixelSize() : 12;
    font.setPointSizeF(pixels * kPointsPerInch / kScreenDotsPerInch);
    return font;
}

std::vector<TPrintedPage> LayOutPrintedLines(const QStringList &lines, const QFont &font, QPaintDevice &device,
                                             const QSizeF &pageSize) {
    const qreal lineHeight = QFontMetricsF(font, &device).lineSpacing();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    std::vector<TPrintedPage> pages;
    qreal top = 0;
    for (const QString &line : lines) {
        const QString text = QLatin1String(kPrintIndent) + line;
        QTextLayout layout(text, font, &device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
            piece.setLineWidth(pageSize.width());
            if (pages.empty() || (top > 0 && top + lineHeight > pageSize.height())) {
                pages.emplace_back();
                top = 0;
            }
            pages.back().push_back({top, text.mid(piece.textStart(), piece.textLength())});
            top += lineHeight;
        }
        layout.endLayout();
    }
    return pages;
}

void PrintReport(const QStringList &lines, const QFont &font, QPrinter &printer) {
    QPainter painter;
    if (!painter.begin(&printer))
        FailPrinting(printer);
    painter.setFont(font);
    const qreal ascent = QFontMetricsF(font, &printer).ascent();
    const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();

    bool first = true;
    for (const TPrintedPage &printed : LayOutPrintedLines(lines, font, printer, page)) {
        if (!first && !printer.newPage())
            FailPrinting(printer);
        first = false;
        for (const TPrintedLine &line : printed)
            painter.drawText(QPointF(0, line.top + ascent), line.text);
    }
    if (!painter.end())
        FailPrinting(printer);
}

} // namespace vimorel
