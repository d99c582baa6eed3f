// What the program carries in its resources: its icon, and on Windows the
// qt.conf that keeps the static Qt away from the build machine's folders.

#include "application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTest>
#include <QWidget>

using namespace vimorel;

class TestResources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowHasTheApplicationIconInEverySize();
    void qtLooksBesideTheProgramOnWindows();
};

void TestResources::windowHasTheApplicationIconInEverySize() {
    SetApplicationIcon();
    QWidget window;
    const QIcon icon = window.windowIcon();
    QVERIFY(!icon.isNull());
    for (const int size : {16, 24, 32, 48, 256}) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The tile's centre is drawn, opaque; its corner is rounded off, transparent.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

void TestResources::qtLooksBesideTheProgramOnWindows() {
#ifdef Q_OS_WIN
    QCOMPARE(QLibraryInfo::path(QLibraryInfo::PrefixPath), QCoreApplication::applicationDirPath());
    QCOMPARE(QLibraryInfo::path(QLibraryInfo::PluginsPath),
             QCoreApplication::applicationDirPath() + "/plugins");
#else
    QSKIP("Qt is the system's own, its folders its own");
#endif
}

QTEST_MAIN(TestResources)
#include "test_resources.moc"
