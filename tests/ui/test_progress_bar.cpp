// The progress bar driven from a long step, which reports once per row.

#include "progress_bar.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

using namespace vimorel;
using namespace std::chrono_literals;

class TestProgressBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void forwardsOnlyNewPercentages_data();
    void forwardsOnlyNewPercentages();
    void forwardsAtMostOncePerInterval();
    void newMaximumStartsAfresh();
    void showsAndHidesTheBar();
};

// Each position from 0 to maximum is sent once, so the expected count is the number of distinct
// whole percentages among them.
void TestProgressBar::forwardsOnlyNewPercentages_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("forwarded");
    QTest::addColumn<int>("last");
    // Positions 0 .. maximum, one call each, as the import reports its lines.
    QTest::newRow("a million lines") << 1'000'000 << 101 << 1'000'000;
    // All of 0 to 100 occur among the 1235 positions, and 100 only at the very last, because 1233
    // * 100 / 1234 truncates to 99.
    QTest::newRow("maximum not a multiple of 100") << 1234 << 101 << 1234;
    // The eight positions give 0, 14, 28, 42, 57, 71, 85 and 100 percent, so none is dropped.
    QTest::newRow("fewer positions than percentages") << 7 << 8 << 7;
    // The check below takes a maximum of 0 as 100 percent, which keeps it from dividing by zero.
    QTest::newRow("a single line") << 0 << 1 << 0;
}

void TestProgressBar::forwardsOnlyNewPercentages() {
    QFETCH(int, maximum);
    QFETCH(int, forwarded);
    QFETCH(int, last);
    QProgressBar bar;
    // With no interval to wait for, the percentage alone decides what is forwarded.
    TProgressBarDriver driver(bar, 0ms);
    QSignalSpy values(&bar, &QProgressBar::valueChanged);
    driver.SetProgressMaximum(maximum);
    for (int p = 0; p <= maximum; ++p)
        driver.SetProgressPosition(p);
    QCOMPARE(bar.maximum(), maximum);
    QCOMPARE(values.count(), forwarded);
    QCOMPARE(bar.value(), last);
    // Every forwarded position shows another percentage than the one before.
    int shown = -1;
    for (const QList<QVariant> &value : values) {
        const int percent = maximum > 0 ? static_cast<int>(value.front().toLongLong() * 100 / maximum) : 100;
        QVERIFY2(percent > shown, qPrintable(QString::number(value.front().toInt())));
        shown = percent;
    }
}

void TestProgressBar::forwardsAtMostOncePerInterval() {
    QProgressBar bar;
    // An hour cannot pass during the loop, so only the first call, position 0, reaches the bar.
    TProgressBarDriver driver(bar, 1h);
    QSignalSpy values(&bar, &QProgressBar::valueChanged);
    driver.SetProgressMaximum(100);
    for (int p = 0; p <= 100; ++p)
        driver.SetProgressPosition(p);
    QCOMPARE(values.count(), 1);
    QCOMPARE(bar.value(), 0);
}

void TestProgressBar::newMaximumStartsAfresh() {
    QProgressBar bar;
    TProgressBarDriver driver(bar, 0ms);
    driver.SetProgressMaximum(10);
    for (int p = 0; p <= 10; ++p)
        driver.SetProgressPosition(p);
    // The guardian step counts 1 .. N after the import counted 0 .. N - 1.
    driver.SetProgressMaximum(50);
    // 1 of 50 is 2 percent, below the 100 percent the first run ended on; a driver that kept the
    // old percentage would drop this call.
    driver.SetProgressPosition(1);
    QCOMPARE(bar.maximum(), 50);
    QCOMPARE(bar.value(), 1);
    driver.SetProgressPosition(50);
    QCOMPARE(bar.value(), 50);
}

void TestProgressBar::showsAndHidesTheBar() {
    QWidget window;
    auto *bar = new QProgressBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TProgressBarDriver driver(*bar);
    driver.SetProgressVisible(false);
    // isHidden() looks at the bar alone, while isVisible() below also needs its window shown,
    // hence the wait for exposure.
    QVERIFY(bar->isHidden());
    driver.SetProgressVisible(true);
    QVERIFY(bar->isVisible());
}

QTEST_MAIN(TestProgressBar)
#include "test_progress_bar.moc"
