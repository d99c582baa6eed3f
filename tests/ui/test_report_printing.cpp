// The report as printed: lines behind three spaces, wrapped to the page,
// pages filled from the top.

#include "report_printing.h"
#include "ui_test_support.h"

#include <QFontMetricsF>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace vimorel;
using namespace vimorel::test;

namespace {

QFont ReportFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

// All printed lines, page after page.
QStringList Texts(const std::vector<TPrintedPage> &pages) {
    QStringList texts;
    for (const TPrintedPage &page : pages)
        for (const TPrintedLine &line : page)
            texts += line.text;
    return texts;
}

} // namespace

class TestReportPrinting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void printsInArialNinePoints();
    void noLineGivesNoPage();
    void everyLineBehindThreeSpacesFromTheTop();
    void fullPageStartsANewOne();
    void longLineContinuesOnTheNextPrintedLine_data();
    void longLineContinuesOnTheNextPrintedLine();
    void wrappedLineReadsBackFromThePdf();

private:
    std::unique_ptr<QPrinter> printer_;
    QFont font_;
    QSizeF page_;
};

void TestReportPrinting::init() {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setOutputFormat(QPrinter::PdfFormat);
    font_ = PrintingFont(ReportFont());
    page_ = printer_->pageRect(QPrinter::DevicePixel).size();
}

void TestReportPrinting::printsInArialNinePoints() {
    QCOMPARE(font_.family(), QStringLiteral("Arial"));
    QCOMPARE(font_.pointSizeF(), 9.0);
}

void TestReportPrinting::noLineGivesNoPage() {
    QVERIFY(LayOutPrintedLines({}, font_, *printer_, page_).empty());
}

void TestReportPrinting::everyLineBehindThreeSpacesFromTheTop() {
    const QStringList lines = {QStringLiteral("DUPONT --- Jean--- "), QString(), QStringLiteral("  déjà indenté")};
    const std::vector<TPrintedPage> pages = LayOutPrintedLines(lines, font_, *printer_, page_);
    QCOMPARE(pages.size(), std::size_t{1});
    QCOMPARE(Texts(pages), (QStringList{QStringLiteral("   DUPONT --- Jean--- "), QStringLiteral("   "),
                                        QStringLiteral("     déjà indenté")}));
    const qreal spacing = QFontMetricsF(font_, printer_.get()).lineSpacing();
    for (std::size_t i = 0; i < pages[0].size(); ++i)
        QCOMPARE(pages[0][i].top, static_cast<qreal>(i) * spacing);
}

void TestReportPrinting::fullPageStartsANewOne() {
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines += i % 3 == 2 ? QString() : QStringLiteral("ligne %1").arg(i);
    const std::vector<TPrintedPage> pages = LayOutPrintedLines(lines, font_, *printer_, page_);

    QStringList expected;
    for (const QString &line : lines)
        expected += QStringLiteral("   ") + line;
    QCOMPARE(Texts(pages), expected);
    const qreal spacing = QFontMetricsF(font_, printer_.get()).lineSpacing();
    const auto perPage = static_cast<std::size_t>(page_.height() / spacing);
    QVERIFY(pages.size() >= 2);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        QCOMPARE(pages[p].front().top, 0.0);
        QVERIFY(pages[p].back().top + spacing <= page_.height());
        if (p + 1 < pages.size())
            QCOMPARE(pages[p].size(), perPage);
    }
}

void TestReportPrinting::longLineContinuesOnTheNextPrintedLine_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("words") << QStringLiteral("MARTIN --- Jean--- ").repeated(30);
    QTest::newRow("one word wider than the page") << QStringLiteral("x").repeated(600);
}

void TestReportPrinting::longLineContinuesOnTheNextPrintedLine() {
    QFETCH(QString, line);
    const std::vector<TPrintedPage> pages = LayOutPrintedLines({line}, font_, *printer_, page_);
    const QStringList pieces = Texts(pages);
    QVERIFY(pieces.size() >= 2);
    QCOMPARE(pieces.join(QString()), QStringLiteral("   ") + line);
    const QFontMetricsF metrics(font_, printer_.get());
    for (QString piece : pieces) {
        while (piece.endsWith(QLatin1Char(' ')))
            piece.chop(1); // a space at a break takes no room
        QVERIFY2(metrics.horizontalAdvance(piece) <= page_.width(), qPrintable(piece));
    }
}

void TestReportPrinting::wrappedLineReadsBackFromThePdf() {
    QTemporaryDir dir;
    printer_->setOutputFileName(dir.filePath(QStringLiteral("rapport.pdf")));
    const QString line = QStringLiteral("Hélène--- ").repeated(40);
    PrintReport({QStringLiteral("début"), line, QStringLiteral("   fin")}, font_, *printer_);
    const std::optional<std::vector<TPdfLine>> printed = PdfLines(printer_->outputFileName());
    if (!printed)
        QSKIP("pdftotext (poppler-utils) is not installed: the printed text cannot be read back");

    QStringList texts = Texts(*printed);
    QVERIFY(texts.size() >= 4);
    QCOMPARE(texts.takeFirst(), QStringLiteral("début"));
    QCOMPARE(texts.takeLast(), QStringLiteral("fin"));
    QCOMPARE(texts.join(QLatin1Char(' ')), line.trimmed());
    // Behind three spaces each; the continuation of the long line from the left edge.
    const double indented = PrintedLeft(*printer_, font_, QLatin1String(kPrintIndent));
    QCOMPARE(qRound(printed->front().left * 10), qRound(indented * 10));
    QCOMPARE(qRound((*printed)[1].left * 10), qRound(indented * 10));
    QCOMPARE(qRound((*printed)[2].left * 10), qRound(PrintedLeft(*printer_, font_, QString()) * 10));
    QCOMPARE(qRound(printed->back().left * 10), qRound(PrintedLeft(*printer_, font_, QStringLiteral("      ")) * 10));
}

QTEST_MAIN(TestReportPrinting)
#include "test_report_printing.moc"
