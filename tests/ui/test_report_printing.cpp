// The report as printed: lines behind three spaces, wrapped to the page,
// pages filled from the top.

#include "report_printing.h"
#include "ui_test_support.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

using namespace vimorel;
using namespace vimorel::test;

namespace {

// Checks how the lines of a report become printed pages: their layout into pieces with a top
// position, the choice of pages and copies, and the job itself, written to a PDF file and read
// back. The fields hold a PDF printer, the printing font and the page size, made anew by init for
// each run. Layout tests pass these to LayOutPrintedLines and start no job. Printing tests set the
// file name, range and copies on the printer before they call PrintReport, which takes them from
// there. Reading a PDF back needs the poppler tools; without them that part is skipped.
QFont ReportFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

// All printed lines, page after page.
QStringList Texts(const std::vector<TPrintedPage> &pages) {
    // The borders between pages are lost in this flat list, so tests about page breaks look at the
    // pages themselves.
    QStringList texts;
    for (const TPrintedPage &page : pages)
        for (const TPrintedLine &line : page)
            texts += line.text;
    return texts;
}

// Report lines that fill `pages` pages exactly, each line naming its page: "page 3, ligne 12".
QStringList LinesOfPages(int pages, int perPage) {
    // Pages and lines count from 1: two pages of three lines run from "page 1, ligne 1" to "page
    // 2, ligne 3". The text then tells which page a line was meant for, wherever it is found.
    QStringList lines;
    for (int p = 1; p <= pages; ++p)
        for (int l = 1; l <= perPage; ++l)
            lines += QStringLiteral("page %1, ligne %2").arg(p).arg(l);
    return lines;
}

} // namespace

// Lets a std::vector<int> travel through QTest's data table, as the expected column of
// pagesToPrint.
Q_DECLARE_METATYPE(std::vector<int>)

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
    void pagesToPrint_data();
    void pagesToPrint();
    void selectionIsTheDialogsRangeAndCopies();
    void printsOnlyTheChosenPagesAndCopies_data();
    void printsOnlyTheChosenPagesAndCopies();
    void rangePastTheLastPageIsRefused();
    void cancelledJobStopsAfterThePagePrinted();
    void progressBarIsNamed();

private:
    // The device that all metrics are taken against. Line heights measured for the screen would
    // not match the tops that the layout gives.
    std::unique_ptr<QPrinter> printer_;
    QFont font_;
    // The printable area in the printer's device pixels, the same unit as the tops and text widths
    // compared with it.
    QSizeF page_;
};

// QTest calls this before each test function and each data row, so a range, a copy count or a file
// name set on one printer does not reach the next run.
void TestReportPrinting::init() {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setOutputFormat(QPrinter::PdfFormat);
    font_ = PrintingFont(ReportFont());
    // Read after the output format is set, so that the size belongs to the device as the tests use
    // it.
    page_ = printer_->pageRect(QPrinter::DevicePixel).size();
}

void TestReportPrinting::printsInArialNinePoints() {
    QCOMPARE(font_.family(), QStringLiteral("Arial"));
    // The font went in with 12 pixels; at 96 pixels an inch that is 12 * 72 / 96 = 9 points.
    QCOMPARE(font_.pointSizeF(), 9.0);
}

void TestReportPrinting::noLineGivesNoPage() {
    // No lines must give an empty list of pages, not a list with one empty page in it.
    QVERIFY(LayOutPrintedLines({}, font_, *printer_, page_).empty());
}

void TestReportPrinting::everyLineBehindThreeSpacesFromTheTop() {
    const QStringList lines = {QStringLiteral("DUPONT --- Jean--- "), QString(),
                               QStringLiteral("  déjà indenté")};
    const std::vector<TPrintedPage> pages = LayOutPrintedLines(lines, font_, *printer_, page_);
    QCOMPARE(pages.size(), std::size_t{1});
    // An empty line is kept as three spaces and takes up a line of its own. Spaces that a line
    // brings along add to the indent: two of its own make five.
    QCOMPARE(Texts(pages), (QStringList{QStringLiteral("   DUPONT --- Jean--- "), QStringLiteral("   "),
                                        QStringLiteral("     déjà indenté")}));
    const qreal spacing = QFontMetricsF(font_, printer_.get()).lineSpacing();
    // Line i starts at i times the line spacing, so the first one sits at 0, without a gap above
    // it.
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
    // The cast drops the fraction, since a line that fits only in part belongs on the next page: a
    // height of 100 with a spacing of 15 gives 6 lines, the last ending at 90.
    const auto perPage = static_cast<std::size_t>(page_.height() / spacing);
    // With a single page the loop below would say nothing about page breaks.
    QVERIFY(pages.size() >= 2);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        QCOMPARE(pages[p].front().top, 0.0);
        // The bottom of the last line is checked, not just its top, or a line cut by the page's
        // edge would pass.
        QVERIFY(pages[p].back().top + spacing <= page_.height());
        // The last page is left out, as it holds whatever remains.
        if (p + 1 < pages.size())
            QCOMPARE(pages[p].size(), perPage);
    }
}

void TestReportPrinting::longLineContinuesOnTheNextPrintedLine_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("words") << QStringLiteral("MARTIN --- Jean--- ").repeated(30);
    // A text without a space offers no place to break between words, so it has to be broken inside
    // the word.
    QTest::newRow("one word wider than the page") << QStringLiteral("x").repeated(600);
}

void TestReportPrinting::longLineContinuesOnTheNextPrintedLine() {
    QFETCH(QString, line);
    const std::vector<TPrintedPage> pages = LayOutPrintedLines({line}, font_, *printer_, page_);
    const QStringList pieces = Texts(pages);
    QVERIFY(pieces.size() >= 2);
    // The pieces joined without anything between them must give the line again. This shows that no
    // character is lost at a break and that the indent stands before the first piece only.
    QCOMPARE(pieces.join(QString()), QStringLiteral("   ") + line);
    const QFontMetricsF metrics(font_, printer_.get());
    for (QString piece : pieces) {
        while (piece.endsWith(QLatin1Char(' ')))
            piece.chop(1); // a space at a break takes no room
        QVERIFY2(metrics.horizontalAdvance(piece) <= page_.width(), qPrintable(piece));
    }
}

void TestReportPrinting::wrappedLineReadsBackFromThePdf() {
    // The folder and the PDF in it are removed when this object goes out of scope, so the file is
    // read back inside the same test.
    QTemporaryDir dir;
    printer_->setOutputFileName(dir.filePath(QStringLiteral("rapport.pdf")));
    const QString line = QStringLiteral("Hélène--- ").repeated(40);
    PrintReport({QStringLiteral("début"), line, QStringLiteral("   fin")}, font_, *printer_);
    const std::optional<std::vector<TPdfLine>> printed = PdfLines(printer_->outputFileName());
    if (!printed)
        QSKIP("pdftotext (poppler-utils) is not installed: the printed text cannot be read back");

    QStringList texts = Texts(*printed);
    // The first line, at least two pieces of the long one and the last line. With fewer, the long
    // line was not wrapped and the checks below would look at the wrong entries.
    QVERIFY(texts.size() >= 4);
    QCOMPARE(texts.takeFirst(), QStringLiteral("début"));
    QCOMPARE(texts.takeLast(), QStringLiteral("fin"));
    // The breaks fall at spaces, and the space at a break does not come back from the PDF; one
    // space between the pieces restores it. The long line's own space at its end is lost too,
    // hence trimmed().
    QCOMPARE(texts.join(QLatin1Char(' ')), line.trimmed());
    // Behind three spaces each; the continuation of the long line from the left edge.
    const double indented = PrintedLeft(*printer_, font_, QLatin1String(kPrintIndent));
    // Positions are compared in tenths after rounding: 12.31 and 12.34 both become 123.
    QCOMPARE(qRound(printed->front().left * 10), qRound(indented * 10));
    QCOMPARE(qRound((*printed)[1].left * 10), qRound(indented * 10));
    QCOMPARE(qRound((*printed)[2].left * 10), qRound(PrintedLeft(*printer_, font_, QString()) * 10));
    // The three spaces of the text follow the three of the indent, so this line starts six spaces
    // in.
    QCOMPARE(qRound(printed->back().left * 10),
             qRound(PrintedLeft(*printer_, font_, QStringLiteral("      ")) * 10));
}

void TestReportPrinting::pagesToPrint_data() {
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("fromPage");
    QTest::addColumn<int>("toPage");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<std::vector<int>>("expected");
    // Pages are chosen counting from 1 and returned counting from 0; a range of 0 to 0 stands for
    // the whole report.
    QTest::newRow("all") << 3 << 0 << 0 << 1 << true << std::vector<int>{0, 1, 2};
    QTest::newRow("pages 2 to 3") << 5 << 2 << 3 << 1 << true << std::vector<int>{1, 2};
    QTest::newRow("one page") << 5 << 4 << 4 << 1 << true << std::vector<int>{3};
    // Page 9 does not exist, so the end moves back to page 3 and the result is indices 1 and 2.
    QTest::newRow("range past the end, clamped") << 3 << 2 << 9 << 1 << true << std::vector<int>{1, 2};
    // Only the end is moved back. A start past the last page gives nothing, not the last page.
    QTest::newRow("range starting past the end") << 3 << 4 << 5 << 1 << true << std::vector<int>{};
    QTest::newRow("two copies collated") << 2 << 0 << 0 << 2 << true << std::vector<int>{0, 1, 0, 1};
    // Without collating, each page is repeated before the next one: 0, 0, 1, 1, where the collated
    // row above repeats the whole run.
    QTest::newRow("two copies uncollated") << 2 << 0 << 0 << 2 << false << std::vector<int>{0, 0, 1, 1};
    QTest::newRow("copies of a range") << 4 << 2 << 3 << 3 << true << std::vector<int>{1, 2, 1, 2, 1, 2};
    QTest::newRow("empty report") << 0 << 0 << 0 << 2 << true << std::vector<int>{};
}

void TestReportPrinting::pagesToPrint() {
    QFETCH(int, pageCount);
    QFETCH(int, fromPage);
    QFETCH(int, toPage);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(std::vector<int>, expected);
    // The braces fill the selection by position: first page, last page, copies, collate.
    QCOMPARE(PagesToPrint(pageCount, {fromPage, toPage, copies, collate}), expected);
}

void TestReportPrinting::selectionIsTheDialogsRangeAndCopies() {
    // What the print dialog leaves in the printer; a PDF file makes no copies itself.
    QVERIFY(!printer_->supportsMultipleCopies());
    TPrintSelection all = PrintSelection(*printer_);
    QCOMPARE(all.fromPage, 0);
    QCOMPARE(all.toPage, 0);
    QCOMPARE(all.copies, 1);

    printer_->setPrintRange(QPrinter::PageRange);
    printer_->setFromTo(2, 3);
    printer_->setCopyCount(2);
    printer_->setCollateCopies(false);
    const TPrintSelection chosen = PrintSelection(*printer_);
    QCOMPARE(chosen.fromPage, 2);
    QCOMPARE(chosen.toPage, 3);
    QCOMPARE(chosen.copies, 2);
    QCOMPARE(chosen.collate, false);

    // A range left in the printer counts only while the dialog's choice is a range.
    printer_->setPrintRange(QPrinter::AllPages);
    QCOMPARE(PrintSelection(*printer_).fromPage, 0);
}

void TestReportPrinting::printsOnlyTheChosenPagesAndCopies_data() {
    QTest::addColumn<int>("fromPage");
    QTest::addColumn<int>("toPage");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QStringList>("firstLines");
    QTest::newRow("pages 2 to 3") << 2 << 3 << 1
                                  << QStringList{QStringLiteral("page 2, ligne 1"),
                                                 QStringLiteral("page 3, ligne 1")};
    QTest::newRow("page 4, twice") << 4 << 4 << 2
                                   << QStringList{QStringLiteral("page 4, ligne 1"),
                                                  QStringLiteral("page 4, ligne 1")};
    QTest::newRow("all pages") << 0 << 0 << 1
                               << QStringList{
                                      QStringLiteral("page 1, ligne 1"), QStringLiteral("page 2, ligne 1"),
                                      QStringLiteral("page 3, ligne 1"), QStringLiteral("page 4, ligne 1"),
                                      QStringLiteral("page 5, ligne 1")};
}

// A long report printed to PDF, read back: its pages counted and their first lines.
void TestReportPrinting::printsOnlyTheChosenPagesAndCopies() {
    QFETCH(int, fromPage);
    QFETCH(int, toPage);
    QFETCH(int, copies);
    QFETCH(QStringList, firstLines);
    const int perPage = static_cast<int>(page_.height() / QFontMetricsF(font_, printer_.get()).lineSpacing());
    const QStringList lines = LinesOfPages(5, perPage);
    // Confirms that the count of lines per page above agrees with the layout. If it were off by
    // one, the pages would begin with other lines than the table expects.
    QCOMPARE(LayOutPrintedLines(lines, font_, *printer_, page_).size(), std::size_t{5});

    QTemporaryDir dir;
    printer_->setOutputFileName(dir.filePath(QStringLiteral("rapport.pdf")));
    // A row with 0 leaves the printer at its own setting, which prints all pages.
    if (fromPage > 0) {
        printer_->setPrintRange(QPrinter::PageRange);
        printer_->setFromTo(fromPage, toPage);
    }
    printer_->setCopyCount(copies);
    QVERIFY(PrintReport(lines, font_, *printer_));

    const std::optional<int> pageCount = PdfPageCount(printer_->outputFileName());
    if (!pageCount)
        QSKIP("pdfinfo (poppler-utils) is not installed: the printed pages cannot be counted");
    // The table lists one first line for each printed sheet, so its length is also the expected
    // page count: page 4 printed twice makes 2.
    QCOMPARE(*pageCount, static_cast<int>(firstLines.size()));
    const std::optional<std::vector<TPdfLine>> printed = PdfLines(printer_->outputFileName());
    QVERIFY(printed);
    QStringList firstOfEach;
    // Page numbers in the PDF count from 0, and the size of the list is the page still waited for.
    // The first line of page 0 raises it to 1, so the other lines of that page are passed over
    // until page 1 begins.
    for (const TPdfLine &line : *printed)
        if (line.page == static_cast<int>(firstOfEach.size()))
            firstOfEach += line.text;
    QCOMPARE(firstOfEach, firstLines);
}

void TestReportPrinting::rangePastTheLastPageIsRefused() {
    QTemporaryDir dir;
    printer_->setOutputFileName(dir.filePath(QStringLiteral("rapport.pdf")));
    printer_->setPrintRange(QPrinter::PageRange);
    printer_->setFromTo(3, 4);
    try {
        PrintReport({QStringLiteral("une seule page")}, font_, *printer_);
        // Reached only if PrintReport returned without throwing; QFAIL then leaves the test.
        QFAIL("a range past the report's end printed");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Rien à imprimer : le rapport s'arrête à la page 1."));
    }
    QVERIFY(!QFileInfo::exists(printer_->outputFileName())); // no job started, no blank sheet
}

void TestReportPrinting::cancelledJobStopsAfterThePagePrinted() {
    const int perPage = static_cast<int>(page_.height() / QFontMetricsF(font_, printer_.get()).lineSpacing());
    QTemporaryDir dir;
    printer_->setOutputFileName(dir.filePath(QStringLiteral("rapport.pdf")));
    std::vector<std::pair<int, int>> told;
    const bool finished =
        PrintReport(LinesOfPages(6, perPage), font_, *printer_, [&](int printed, int total) {
            // Called once before the first page and again after each page. The answer decides
            // whether the job goes on: at 2 of 6 the test 2 < 2 is false, so page 3 is not
            // started.
            told.emplace_back(printed, total);
            return printed < 2; // the user cancels while page 2 prints
        });
    // Cancelling is told by the return value, not by an exception.
    QVERIFY(!finished);
    QCOMPARE(told, (std::vector<std::pair<int, int>>{{0, 6}, {1, 6}, {2, 6}}));
    // The job ended cleanly with what was printed (a PDF file cannot be aborted).
    if (const std::optional<int> pageCount = PdfPageCount(printer_->outputFileName()))
        QCOMPARE(*pageCount, 2);
}

void TestReportPrinting::progressBarIsNamed() {
    QWidget window;
    TPrintProgressDialog progress(&window);
    // One page above the limit for printing without progress, so that the dialog and its bar come
    // into being.
    QVERIFY(progress(0, kPagesPrintedWithoutProgress + 1));
    auto *bar = window.findChild<QProgressBar *>();
    QVERIFY(bar);
    QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name),
             QStringLiteral("Progression de l'impression"));
}

QTEST_MAIN(TestReportPrinting)
#include "test_report_printing.moc"
