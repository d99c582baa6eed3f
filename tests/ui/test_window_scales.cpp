// The window's controls at the display scale the test runs at (set per run
// by CTest, see CMakeLists.txt): none overlaps or touches another or leaves
// its panel, in each state that shows them. On Windows the form's "MS Sans
// Serif" is drawn from fixed bitmaps: its captions do not grow in proportion
// with the scale, and outgrow their places.

#include "ui_test_support.h"
#include "unit1.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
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

} // namespace

class TestWindowScales : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noControlOverlapsAnother_data();
    void noControlOverlapsAnother();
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
    qInfo("device pixel ratio %g, logical dots per inch %g, font %s",
          form.devicePixelRatioF(), form.screen()->logicalDotsPerInch(), qPrintable(form.font().family()));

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

QTEST_MAIN(TestWindowScales)
#include "test_window_scales.moc"
