// The windows' controls at the display scale the test runs at (set per run
// by CTest, see CMakeLists.txt): none overlaps or touches another or leaves
// its panel, in each state that shows them. On Windows the form's "MS Sans
// Serif" is drawn from fixed bitmaps: its captions do not grow in proportion
// with the scale, and outgrow their places.

#include "ui_test_support.h"
#include "unit1.h"
#include "wider_search_window.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitterHandle>
#include <QTest>

#include <memory>

using namespace vimorel;
using namespace vimorel::test;

namespace {

// The visible controls of the window's panels that overlap, touch or stick
// out, as text; empty when there are none. The stage label and the progress
// bar are side by side by design.
// The wider search's button, added right of the report bar's own, runs past
// the bar's end in a window narrower than the bar needs (the form's design
// width, a screen too small for the scale; the window opens maximized):
// there it must only keep clear of the others.
QStringList Collisions(const QWidget &form) {
    QStringList found;
    for (const char *panelName : {"Panel1", "Panel3"}) {
        const auto *panel = form.findChild<QWidget *>(QLatin1String(panelName));
        QList<const QWidget *> shown;
        for (const QObject *child : panel->children())
            if (const auto *control = qobject_cast<const QWidget *>(child); control && control->isVisible())
                shown += control;
        const auto describe = [](const QWidget *w) {
            const QRect g = w->geometry();
            return QStringLiteral("%1 (%2..%3, %4..%5)")
                .arg(w->objectName())
                .arg(g.left())
                .arg(g.right())
                .arg(g.top())
                .arg(g.bottom());
        };
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const bool mayStickOut = shown[i]->objectName() == QStringLiteral("SpeedButton5");
            if (!mayStickOut && !panel->rect().contains(shown[i]->geometry()))
                found += describe(shown[i]) + QStringLiteral(" out of ") + QLatin1String(panelName);
            for (qsizetype j = i + 1; j < shown.size(); ++j) {
                const QString pair = shown[i]->objectName() + shown[j]->objectName();
                const int margin = pair == QStringLiteral("Label1ProgressBar1") ||
                                           pair == QStringLiteral("ProgressBar1Label1")
                                       ? 0
                                       : 1;
                if (shown[i]->geometry().adjusted(-margin, 0, margin, 0).intersects(shown[j]->geometry()))
                    found += describe(shown[i]) + QStringLiteral(" and ") + describe(shown[j]);
            }
        }
    }
    return found;
}

// A control by its class and its name (a label without one, by its text) and its place.
QString Described(const QWidget *w) {
    const QRect g = w->geometry();
    const auto *label = qobject_cast<const QLabel *>(w);
    return QStringLiteral("%1 %2 (%3..%4, %5..%6)")
        .arg(QLatin1String(w->metaObject()->className()),
             w->objectName().isEmpty() && label ? label->text() : w->objectName())
        .arg(g.left())
        .arg(g.right())
        .arg(g.top())
        .arg(g.bottom());
}

// The same for a window made of layouts, walked down its whole tree: within
// each parent, no two visible children overlap or touch, and each lies inside
// its parent. What Qt makes inside a scrolled view (its viewport, scroll bars,
// header), a line edit or a combo box is its own, and a splitter's handle lies
// between its panes by design: not walked.
void CollectCollisions(const QWidget &parent, QStringList &found) {
    if (qobject_cast<const QAbstractScrollArea *>(&parent) || qobject_cast<const QLineEdit *>(&parent) ||
        qobject_cast<const QComboBox *>(&parent))
        return;
    QList<const QWidget *> shown;
    for (const QObject *child : parent.children())
        if (const auto *control = qobject_cast<const QWidget *>(child);
            control && !control->isWindow() && control->isVisible() &&
            !qobject_cast<const QSplitterHandle *>(control))
            shown += control;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (!parent.rect().contains(shown[i]->geometry()))
            found += Described(shown[i]) + QStringLiteral(" out of ") + Described(&parent);
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().adjusted(-1, -1, 1, 1).intersects(shown[j]->geometry()))
                found += Described(shown[i]) + QStringLiteral(" and ") + Described(shown[j]);
        CollectCollisions(*shown[i], found);
    }
}

} // namespace

class TestWindowScales : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noControlOverlapsAnother_data();
    void noControlOverlapsAnother();
    void widerSearchControlsKeepApart_data();
    void widerSearchControlsKeepApart();
};

void TestWindowScales::noControlOverlapsAnother_data() {
    QTest::addColumn<int>("width");
    // The form's design width, and a wider window (a screen may not hold it at a large scale).
    QTest::newRow("design width") << 908;
    QTest::newRow("1280 wide") << 1280;
}

void TestWindowScales::noControlOverlapsAnother() {
    QFETCH(int, width);
    auto owned = std::make_unique<TScriptedDialogs>();
    TScriptedDialogs &dialogs = *owned;
    TForm1 form(std::move(owned));
    form.resize(width, 588);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    qInfo("device pixel ratio %g, logical dots per inch %g, font %s", form.devicePixelRatioF(),
          form.screen()->logicalDotsPerInch(), qPrintable(form.font().family()));

    // Loading: the stage and the progress beside the load button.
    QStringList whileLoading;
    dialogs.whileBoxOpen = [&](const TShownBox &) { whileLoading = Collisions(form); };
    dialogs.files.push_back(UiTestFile("liste-sans-separateur.csv"));
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    QCOMPARE(dialogs.boxes.size(), std::size_t{1});
    QVERIFY2(form.findChild<QWidget *>(QStringLiteral("Label1"))->isHidden(), "the load did not end");
    QVERIFY2(whileLoading.isEmpty(), qPrintable(whileLoading.join(QStringLiteral("; "))));

    // Searched: every control of the report bar, the count a long one.
    dialogs.whileBoxOpen = nullptr;
    dialogs.files.push_back(UiTestFile("ENT-Identifiants-petit.csv"));
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("1"));
    const QStringList searched = Collisions(form);
    QVERIFY2(searched.isEmpty(), qPrintable(searched.join(QStringLiteral("; "))));
}

void TestWindowScales::widerSearchControlsKeepApart_data() {
    QTest::addColumn<QSize>("size");
    // An empty size: the window's own.
    QTest::newRow("default size") << QSize();
    QTest::newRow("800 by 500") << QSize(800, 500);
}

void TestWindowScales::widerSearchControlsKeepApart() {
    QFETCH(QSize, size);
    auto owned = std::make_unique<TScriptedDialogs>();
    TScriptedDialogs &dialogs = *owned;
    TForm1 form(std::move(owned));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    dialogs.files.push_back(UiTestFile("ENT-Identifiants-petit.csv"));
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("SpeedButton5")), Qt::LeftButton);
    TWiderSearchWindow *window = form.WiderSearch();
    QVERIFY(window && window->isVisible());
    if (size.isValid())
        window->resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The layouts place the controls as the window's events are handled.
    QCoreApplication::processEvents();
    qInfo("wider search's window %dx%d", window->width(), window->height());
    // The count filled in: the bar's longest text.
    QVERIFY(
        window->findChild<QLabel *>(QStringLiteral("PairCount"))->text().contains(QStringLiteral("paires")));

    QStringList found;
    CollectCollisions(*window, found);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestWindowScales)
#include "test_window_scales.moc"
