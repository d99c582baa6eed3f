// The grid's model over a table, and the widths fitted to its texts.

#include "column_widths.h"
#include "grid_model.h"
#include "qt_text.h"

#include <QAbstractItemModelTester>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTableView>
#include <QTest>

#include <cmath>

using namespace vimorel;

// Checks the model that a QTableView reads over a TCellTable, then the column widths worked out
// from its texts. The tests write cells straight into the table, with changes of extent held
// between BeginTableChange and EndTableChange or inside a TTableChange scope. Text goes in as
// Windows-1252 bytes and is compared as QString. The width tests take QFontMetricsF as the measure
// of what is right, on a font that first went through GridFont. QTest runs a slot once for each
// row of the _data slot that bears its name.
class TestGridModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheTableExtentAndItsCells();
    void convertsCellsFromWindows1252_data();
    void convertsCellsFromWindows1252();
    void passesTheModelTester();
    void measuresLikeQFontMetrics_data();
    void measuresLikeQFontMetrics();
    void fitsEveryColumnToItsWidestText();
};

void TestGridModel::showsTheTableExtentAndItsCells() {
    TCellTable table;
    TGridModel model(table);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 1);

    model.BeginTableChange();
    table.SetRowCount(3);
    table.SetColCount(2);
    // The table takes column first, the model's index takes row first: the cell written at (1, 2)
    // is read back below as index(2, 1).
    table.SetCells(1, 2, "b");
    table.SetCells(5, 2, "hidden"); // beyond ColCount: kept, not shown
    model.EndTableChange();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("b"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString());
    // Column 5 holds text in the table, but only two columns are shown, so no index may lead to
    // it.
    QVERIFY(!model.index(2, 5).isValid());
    QVERIFY(!model.data(model.index(2, 1), Qt::EditRole).isValid());
    QCOMPARE(model.flags(model.index(2, 1)) & Qt::ItemIsEditable, Qt::ItemFlags());
    // Children of a cell: none.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.columnCount(model.index(0, 0)), 0);
}

void TestGridModel::convertsCellsFromWindows1252_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // A hex escape goes on for as long as hex digits follow; l, n and r are none, so each escape
    // here ends after two digits.
    QTest::newRow("accents") << QByteArray("H\xE9l\xE8ne \xC9ric") << QStringLiteral("Hélène Éric");
    QTest::newRow("euro and oe") << QByteArray("\x80 \x9C") << QStringLiteral("€ œ");
    // 0x81 stands for no character in Windows-1252. It comes out as the control character of the
    // same number, not as a replacement sign.
    QTest::newRow("undefined byte") << QByteArray("\x81") << QStringLiteral("\u0081");
    QTest::newRow("no-break space") << QByteArray("a\xA0:") << QStringLiteral("a\u00A0:");
}

void TestGridModel::convertsCellsFromWindows1252() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    TCellTable table;
    table.SetCells(0, 0, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    TGridModel model(table);
    QCOMPARE(model.data(model.index(0, 0)).toString(), shown);
}

void TestGridModel::passesTheModelTester() {
    TCellTable table;
    TGridModel model(table);
    // Attached before the first change, because the tester judges the signals it sees while it
    // lives; in this mode a broken rule fails the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    {
        const TTableChange change(model);
        table.SetRowCount(1000);
        table.SetColCount(4);
        // Row r gets its text in column r % 4, so row 5 fills column 1 and each of the four
        // columns has text in 250 rows.
        for (int r = 0; r < 1000; ++r)
            table.SetCells(r % 4, r, "x");
    }
    model.CellsChanged();
    {
        const TTableChange change(model);
        table.Clear();
    }
}

void TestGridModel::measuresLikeQFontMetrics_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::newRow("system sans-serif 11 px")
        << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() << 11;
    QTest::newRow("Arial 12 px") << QStringLiteral("Arial") << 12;
}

void TestGridModel::measuresLikeQFontMetrics() {
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFont base(family);
    base.setPixelSize(pixels);
    const QFont font = GridFont(base);
    const TCharAdvances advances(font);
    const QFontMetricsF metrics(font);

    // Names and words of an export (Windows-1252), then every printable byte in
    // runs that overlap, so that each pair of neighbours occurs (kerning and
    // ligatures would show there).
    std::vector<std::string> texts = {"H\xE9l\xE8ne",
                                      "AVAL",
                                      "office",
                                      "Tuteur",
                                      "jean-pierre.martin@example.org",
                                      "8 place de l'\xC9glise",
                                      "L'HA\xDF-LES-ROSES",
                                      "\x80 0601235465 \x9C"};
    std::string printable;
    // The counter is an int, since a char could not reach 0x100. Of the 224 values, six are left
    // out and 218 bytes remain.
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) // controls
            printable += static_cast<char>(b);
    // Runs of 8 start 3 apart, so neighbours share 5 bytes. The last start is 210, and 210 + 8 =
    // 218 reaches the final byte exactly.
    for (std::size_t i = 0; i + 8 <= printable.size(); i += 3)
        texts.push_back(printable.substr(i, 8));
    texts.push_back(printable);

    // Qt's widths are multiples of 1/64 pixel: the sums agree exactly.
    for (const std::string &text : texts) {
        const qreal width = metrics.horizontalAdvance(Cp1252ToQString(text));
        // A width of 10.25 pixels is 656 in 64ths, and Width rounds it up to 11.
        QCOMPARE(advances.Width64(text), qRound64(width * 64));
        QCOMPARE(advances.Width(text), static_cast<int>(std::ceil(width)));
    }
}

void TestGridModel::fitsEveryColumnToItsWidestText() {
    TCellTable table;
    table.SetRowCount(3);
    table.SetColCount(3);
    table.SetCells(0, 0, "0");
    table.SetCells(0, 1, "1");
    table.SetCells(0, 2, "2");
    table.SetCells(1, 0, "Nom");
    table.SetCells(1, 2, "DE LA TOUR");
    // Column 2 holds nothing in any row.
    TGridModel model(table);
    QTableView grid;
    grid.setFont(GridFont(grid.font()));
    grid.setModel(&model);
    // Called once the view has its font and its model, as the widths depend on both.
    FitColumnWidths(grid);
    const QFontMetricsF metrics(grid.font());
    QCOMPARE(grid.columnWidth(0), std::ceil(metrics.horizontalAdvance(QStringLiteral("0"))) + 7);
    QCOMPARE(grid.columnWidth(1), std::ceil(metrics.horizontalAdvance(QStringLiteral("DE LA TOUR"))) + 7);
    // An empty column keeps the bare margin of 7, with no wider minimum.
    QCOMPARE(grid.columnWidth(2), 7);
}

QTEST_MAIN(TestGridModel)
#include "test_grid_model.moc"
