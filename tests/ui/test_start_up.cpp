// What the program sets up before its window opens, and the real dialogs
// that stand behind the window's seams.

#include "application.h"
#include "unit1.h"
#include "ui_test_support.h"

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTest>
#include <QTranslator>

using namespace vimorel;
using namespace vimorel::test;

// Checks what is set up before the main window is used (Qt's French texts, the report's font, the
// examples folder, the maximized window, the roles told to assistive software) and then TQtDialogs
// with real dialogs. A dialog blocks its caller, so its answer is prepared beforehand: a timer of
// zero length fires once the dialog's event loop runs, and queues accept or reject. The dialog
// tests also require that their TDialogWatchdog has not fired. Several checks depend on the
// machine's fonts, translations and screen.
class TestStartUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void frenchQtTranslationIsInstalled();
    void arialHasAMetricCompatibleFont();
    void examplesFolderIsFound();
    void windowFillsTheScreenMaximized();
    void windowsAreWindowsToAssistiveSoftware();
    void messageBoxOpensCentredOnTheScreen();
    void fileDialogGivesTheChosenFileOrNothing();
    void cancelledPrintDialogGivesNoPrinter();
};

void TestStartUp::frenchQtTranslationIsInstalled() {
    QTranslator translator;
    QVERIFY2(LoadQtTranslation(translator, QLocale(QLocale::French)),
             "qtbase_fr not found in Qt's translations folder (Debian: qt6-translations-l10n)");
    // Loading alone changes nothing: translate() asks only translators that are installed.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Voir dans :"));
    // Taken out again, so that the tests after this one meet Qt's texts as they were.
    QCoreApplication::removeTranslator(&translator);
}

void TestStartUp::arialHasAMetricCompatibleFont() {
    // The report's font; Liberation Sans (Debian: fonts-liberation) has Arial's metrics.
    const QString family = QFontInfo(QFont(QStringLiteral("Arial"))).family();
    QVERIFY2(family == QStringLiteral("Arial") || family == QStringLiteral("Liberation Sans"), qPrintable(family));
}

void TestStartUp::examplesFolderIsFound() {
    const QString found = ExamplesDirectory();
    // With no examples in the source tree or beside the program, the answer must be an empty
    // string, and there is no folder to check further.
    if (!QDir(QStringLiteral(VIMOREL_SOURCE_DIR "/examples")).exists() &&
        !QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/examples")).exists()) {
        QCOMPARE(found, QString());
        return;
    }
    QVERIFY(QDir(found).exists());
    QCOMPARE(QDir(found).dirName(), QStringLiteral("examples"));
}

void TestStartUp::windowFillsTheScreenMaximized() {
    QWidget window;
    ShowMaximizedOnScreen(window);
    // The window system applies the maximized state, so size and state are read only after the
    // window is on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.isMaximized());
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(window.frameGeometry().width() >= available.width() - 1, qPrintable(QString::number(window.width())));
    QVERIFY(window.frameGeometry().height() >= available.height() - 1);
}

void TestStartUp::windowsAreWindowsToAssistiveSoftware() {
    InstallWindowAccessibility();
    TForm1 form;
    QDialog dialog(&form);
    const auto role = [](QObject *object) { return QAccessible::queryAccessibleInterface(object)->role(); };
    QCOMPARE(role(&form), QAccessible::Window);
    QCOMPARE(QAccessible::queryAccessibleInterface(&form)->text(QAccessible::Name), form.windowTitle());
    QCOMPARE(role(&dialog), QAccessible::Dialog);
    QCOMPARE(role(form.findChild<QWidget *>(QStringLiteral("StringGrid1"))), QAccessible::Table);
    TForm1 inside;
    // The role must follow from being a window, not from the class. As form becomes the parent, it
    // would delete this stack object with its children; inside is declared later and so is
    // destroyed first.
    inside.setParent(&form, Qt::Widget); // the same class, not a window
    QCOMPARE(role(&inside), QAccessible::Client);
}

void TestStartUp::messageBoxOpensCentredOnTheScreen() {
    QWidget window;
    // The window's middle is near (100, 75). A box centred on its parent instead of the screen
    // would end up there and fail the check.
    window.setGeometry(0, 0, 200, 150); // off the screen's centre
    window.show();
    TMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vimorel"), QStringLiteral("table csv  ?  , il faut :  ou ;"),
                    QMessageBox::Ok, &window);
    const TDialogWatchdog watchdog;
    QPoint centre;
    QTimer::singleShot(0, &box, [&] {
        centre = box.frameGeometry().center();
        // Queued, so that this function has returned before the dialog closes.
        QMetaObject::invokeMethod(&box, &QDialog::accept, Qt::QueuedConnection);
    });
    TQtDialogs().ShowMessageBox(box);
    QVERIFY(!watchdog.Fired());
    const QPoint expected = window.screen()->availableGeometry().center();
    QVERIFY2((centre - expected).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

void TestStartUp::fileDialogGivesTheChosenFileOrNothing() {
    QFileDialog dialog;
    // Qt's own dialog is made of widgets, which selectFile and accept can drive alike on each
    // system.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QStringLiteral(VIMOREL_UI_TEST_DATA));
    const QString file = UiTestFile("liste-classe.csv");
    const TDialogWatchdog watchdog;

    QTimer::singleShot(0, &dialog, [&] {
        dialog.selectFile(file);
        QMetaObject::invokeMethod(&dialog, &QDialog::accept, Qt::QueuedConnection);
    });
    const std::optional<QString> chosen = TQtDialogs().ChooseFile(dialog);
    QVERIFY(chosen);
    // Canonical paths are compared, as the same file may be reached through a link or a
    // differently written path.
    QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(file).canonicalFilePath());

    QTimer::singleShot(0, &dialog, [&] { QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection); });
    // The same dialog again, after a file was chosen in it: a cancel must give nothing, not the
    // earlier choice.
    QCOMPARE(TQtDialogs().ChooseFile(dialog), std::nullopt);
    QVERIFY(!watchdog.Fired());
}

void TestStartUp::cancelledPrintDialogGivesNoPrinter() {
    QPrinter printer;
    QPrintDialog dialog(&printer);
    const TDialogWatchdog watchdog;
    QTimer::singleShot(0, &dialog, [&] { QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection); });
    QCOMPARE(TQtDialogs().ChoosePrinter(dialog), nullptr);
    QVERIFY(!watchdog.Fired());
}

QTEST_MAIN(TestStartUp)
#include "test_start_up.moc"
