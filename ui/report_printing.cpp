/*
 * Turns the report's lines into pages and paints them as one print job. The whole report is laid
 * out before the job starts, so the range can be checked and the number of pages told to the
 * progress callback. PrintSelection and PagesToPrint reduce the printer's settings to a list of
 * page indexes, which PrintReport walks. TPrintProgressDialog can serve as that callback: its
 * result decides after each page whether the job goes on.
 */
#include "report_printing.h"

#include "application.h"
#include "progress_bar.h"
#include "support/errors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTextLayout>

#include <algorithm>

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
    // A font sized in points reports a pixel size of -1; 12 pixels then stand in, which give 9
    // points.
    const qreal pixels = reportFont.pixelSize() > 0 ? reportFont.pixelSize() : 12;
    font.setPointSizeF(pixels * kPointsPerInch / kScreenDotsPerInch);
    return font;
}

std::vector<TPrintedPage> LayOutPrintedLines(const QStringList &lines, const QFont &font,
                                             QPaintDevice &device, const QSizeF &pageSize) {
    const qreal lineHeight = QFontMetricsF(font, &device).lineSpacing();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    std::vector<TPrintedPage> pages;
    qreal top = 0;
    for (const QString &line : lines) {
        // The indent is wrapped with the text: it takes up width on the first piece, and the
        // pieces that continue the line start without it.
        const QString text = QLatin1String(kPrintIndent) + line;
        QTextLayout layout(text, font, &device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
            // The width decides where the piece breaks, so it must be set before textLength is
            // read and before the next piece is created.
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

TPrintSelection PrintSelection(QPrinter &printer) {
    TPrintSelection selection;
    if (printer.printRange() == QPrinter::PageRange) {
        selection.fromPage = printer.fromPage();
        selection.toPage = printer.toPage();
    }
    // Copies the printer makes itself must not be repeated here: 3 asked for would come out as 9.
    selection.copies = printer.supportsMultipleCopies() ? 1 : std::max(printer.copyCount(), 1);
    selection.collate = printer.collateCopies();
    return selection;
}

std::vector<int> PagesToPrint(int pageCount, const TPrintSelection &selection) {
    const int first = std::max(selection.fromPage, 1) - 1;
    const int last = selection.toPage > 0 ? std::min(selection.toPage, pageCount) - 1 : pageCount - 1;
    std::vector<int> pages;
    // One of the two copy loops runs once, depending on collation. Pages 2 to 3 in two copies give
    // 1, 2, 1, 2 when collated, else 1, 1, 2, 2. A range that starts past the end gives an empty
    // list.
    for (int copy = 0; copy < (selection.collate ? selection.copies : 1); ++copy)
        for (int page = first; page <= last; ++page)
            for (int again = 0; again < (selection.collate ? 1 : selection.copies); ++again)
                pages.push_back(page);
    return pages;
}

bool PrintReport(const QStringList &lines, const QFont &font, QPrinter &printer,
                 const TPrintProgress &progress) {
    const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();
    const std::vector<TPrintedPage> laidOut = LayOutPrintedLines(lines, font, printer, page);
    const TPrintSelection selection = PrintSelection(printer);
    const std::vector<int> pages = PagesToPrint(static_cast<int>(laidOut.size()), selection);
    // An empty report also has no pages to print but passes, and its job is begun and ended
    // without text. Only a range that misses an existing report is refused, before the job starts.
    if (pages.empty() && !laidOut.empty())
        throw TUserError(QStringLiteral("Rien à imprimer : le rapport s'arrête à la page %1.")
                             .arg(laidOut.size())
                             .toStdString());
    const int total = static_cast<int>(pages.size());
    if (progress && !progress(0, total))
        return false;

    QPainter painter;
    if (!painter.begin(&printer))
        FailPrinting(printer);
    painter.setFont(font);
    // drawText places the baseline, not the top, so the ascent is added to each line's top. It is
    // measured on the printer, as the layout was.
    const qreal ascent = QFontMetricsF(font, &printer).ascent();
    for (int i = 0; i < total; ++i) {
        // begin() already opened the first page, so a new one is asked for only between pages.
        if (i > 0 && !printer.newPage())
            FailPrinting(printer);
        for (const TPrintedLine &line : laidOut[pages[i]])
            painter.drawText(QPointF(0, line.top + ascent), line.text);
        if (progress && !progress(i + 1, total)) {
            printer.abort(); // most platforms cannot: the job then ends with the pages printed so far
            painter.end();
            return false;
        }
    }
    if (!painter.end())
        FailPrinting(printer);
    return true;
}

TPrintProgressDialog::TPrintProgressDialog(QWidget *parent) : parent_(parent) {}

// Defined here because unique_ptr needs the complete QProgressDialog to delete it, and the header
// only declares that class.
TPrintProgressDialog::~TPrintProgressDialog() = default;

bool TPrintProgressDialog::operator()(int printed, int total) {
    if (total <= kPagesPrintedWithoutProgress)
        return true;
    if (!dialog_) {
        DiscardPendingInput(); // a key pressed meanwhile would cancel the job it has not seen
        dialog_ = std::make_unique<QProgressDialog>(parent_);
        dialog_->setObjectName(QStringLiteral("PrintProgress"));
        dialog_->setWindowTitle(QString::fromUtf8(kApplicationTitle));
        dialog_->setCancelButtonText(QStringLiteral("Annuler"));
        dialog_->setWindowModality(Qt::WindowModal);
        // Without this, QProgressDialog would wait to see whether the job takes long before
        // showing itself.
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false); // closed with this object, so that the last page shows
        dialog_->setRange(0, total);
        if (auto *bar = dialog_->findChild<QProgressBar *>())
            bar->setAccessibleName(QStringLiteral("Progression de l'impression"));
    }
    dialog_->setLabelText(QStringLiteral("Impression du rapport : page %1 sur %2").arg(printed).arg(total));
    // The label is set first so that it is painted with the new value, and wasCanceled is read
    // afterwards to catch a click handled during this call.
    dialog_->setValue(printed); // a modal dialog processes the events here: its button works
    return !dialog_->wasCanceled();
}

} // namespace vimorel
