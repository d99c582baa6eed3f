// What the program sets up before its window opens, and the real dialogs
// that stand behind the window's seams.

#include "application.h"
#include "support/errors.h"
#include "ui_test_support.h"
#include "unit1.h"

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace vimorel;
using namespace vimorel::test;

// Checks what the program prepares before its window opens, then drives TQtDialogs with real Qt
// dialogs. Each slot builds its own widgets and does not rely on what another slot left behind. A
// dialog call does not return until its dialog closes, so the slots that expect one to open queue
// the closing action on a zero timer first and make the call afterwards. A TDialogWatchdog lives
// across those calls and is asked at the end whether it fired.
class TestStartUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void frenchQtTranslationIsInstalled();
    void arialHasAMetricCompatibleFont();
    void examplesFolderIsBesideTheProgram();
    void givenFileIsTheFirstArgument_data();
    void givenFileIsTheFirstArgument();
    void windowFillsTheScreenMaximized();
    void windowsAreWindowsToAssistiveSoftware();
    void messageBoxOpensCentredOnTheScreen();
    void fileDialogGivesTheChosenFileOrNothing();
    void cancelledPrintDialogGivesNoPrinter();
    void printDialogWithoutPrinterSaysWhy();
};

void TestStartUp::frenchQtTranslationIsInstalled() {
    QTranslator translator;
    QVERIFY2(LoadQtTranslation(translator, QLocale(QLocale::French)),
             "qtbase_fr not found in Qt's translations folder (Debian: qt6-translations-l10n)");
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // translate() gives the source text back when nothing matches, so a translator that is
    // installed but lacks the entry shows here as "Cancel". The two lookups use different
    // contexts.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Voir dans :"));
    // The slots after this one run in the same application and would otherwise start with this
    // translator's French texts.
    QCoreApplication::removeTranslator(&translator);
}

void TestStartUp::arialHasAMetricCompatibleFont() {
    // The report's font; Liberation Sans (Debian: fonts-liberation) has Arial's metrics.
    const QString family = QFontInfo(QFont(QStringLiteral("Arial"))).family();
    // QFontInfo names the font really matched, whereas QFont would only repeat the "Arial" asked
    // for.
    QVERIFY2(family == QStringLiteral("Arial") || family == QStringLiteral("Liberation Sans"),
             qPrintable(family));
}

void TestStartUp::examplesFolderIsBesideTheProgram() {
    QTemporaryDir program;
    // The folder exists but has no "examples" in it yet, so the answer must be empty; after mkdir
    // the same call must give the path.
    QCOMPARE(ExamplesDirectory(program.path()), QString());
    QVERIFY(QDir(program.path()).mkdir(QStringLiteral("examples")));
    QCOMPARE(ExamplesDirectory(program.path()),
             QDir(program.path()).absoluteFilePath(QStringLiteral("examples")));
    // Nowhere else: not the folder the tests were built from.
    QCOMPARE(ExamplesDirectory(QString()), QString());
}

void TestStartUp::givenFileIsTheFirstArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("given");
    // A null QString, not merely an empty one: the test reads isNull() as "no file expected".
    QTest::newRow("none") << QStringList{QStringLiteral("vimorel")} << QString();
    QTest::newRow("one") << QStringList{QStringLiteral("vimorel"),
                                        QStringLiteral("dossier/ENT-Identifiants-é.csv")}
                         << QStringLiteral("dossier/ENT-Identifiants-é.csv");
    QTest::newRow("several") << QStringList{QStringLiteral("vimorel"), QStringLiteral("a.csv"),
                                            QStringLiteral("b.csv")}
                             << QStringLiteral("a.csv");
}

void TestStartUp::givenFileIsTheFirstArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, given);
    // Owns the characters argv points to, so it must outlive the GivenFile call.
    std::vector<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : bytes)
        argv.push_back(word.data());
    // As in main's argv, a null pointer ends the array and is not counted: the row "several"
    // passes 3 with four entries.
    argv.push_back(nullptr);
    const std::optional<QString> found = GivenFile(static_cast<int>(bytes.size()), argv.data());
    QCOMPARE(found.value_or(QString()), given);
    // value_or above makes "no value" and an empty string look alike; this tells them apart.
    QCOMPARE(found.has_value(), !given.isNull());
}

void TestStartUp::windowFillsTheScreenMaximized() {
    QWidget window;
    ShowMaximizedOnScreen(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.isMaximized());
    const QRect available = window.screen()->availableGeometry();
    // The frame may be larger than the available area, or one pixel short: on 1280 pixels, 1279
    // still passes.
    QVERIFY2(window.frameGeometry().width() >= available.width() - 1,
             qPrintable(QString::number(window.width())));
    QVERIFY(window.frameGeometry().height() >= available.height() - 1);
}

void TestStartUp::windowsAreWindowsToAssistiveSoftware() {
    // Comes before any query, because Qt keeps the interface it first makes for an object.
    InstallWindowAccessibility();
    TForm1 form;
    QDialog dialog(&form);
    const auto role = [](QObject *object) { return QAccessible::queryAccessibleInterface(object)->role(); };
    QCOMPARE(role(&form), QAccessible::Window);
    QCOMPARE(QAccessible::queryAccessibleInterface(&form)->text(QAccessible::Name), form.windowTitle());
    QCOMPARE(role(&dialog), QAccessible::Dialog);
    QCOMPARE(role(form.findChild<QWidget *>(QStringLiteral("StringGrid1"))), QAccessible::Table);
    // Declared after form, so destroyed before it and gone from its children by then. In the
    // opposite order form would delete an object that lives on the stack. The same holds for
    // dialog.
    TForm1 inside;
    inside.setParent(&form, Qt::Widget); // the same class, not a window
    QCOMPARE(role(&inside), QAccessible::Client);
}

void TestStartUp::messageBoxOpensCentredOnTheScreen() {
    QWidget window;
    // The window's centre is near (100, 75), so a box centred on its parent instead of the screen
    // would miss the expected point.
    window.setGeometry(0, 0, 200, 150); // off the screen's centre
    window.show();
    TMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vimorel"),
                    QStringLiteral("table csv  ?  , il faut :  ou ;"), QMessageBox::Ok, &window);
    const TDialogWatchdog watchdog;
    QPoint centre;
    QTimer::singleShot(0, &box, [&] {
        centre = box.frameGeometry().center();
        // Queued, so the box closes in a later turn of the event loop, once its centre has been
        // read.
        QMetaObject::invokeMethod(&box, &QDialog::accept, Qt::QueuedConnection);
    });
    TQtDialogs().ShowMessageBox(box);
    QVERIFY(!watchdog.Fired());
    const QPoint expected = window.screen()->availableGeometry().center();
    // The two offsets are added: 1 and 1 pass, 2 and 1 do not.
    QVERIFY2((centre - expected).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

void TestStartUp::fileDialogGivesTheChosenFileOrNothing() {
    QFileDialog dialog;
    // selectFile and accept must act on Qt's own widgets, and this option has to be set before the
    // dialog's other properties.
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
    // Canonical paths, so that two spellings of the same file compare equal.
    QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(file).canonicalFilePath());

    // The same dialog again, with a file already chosen once: the empty result must come from the
    // rejection, not from a lack of selection.
    QTimer::singleShot(0, &dialog,
                       [&] { QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection); });
    QCOMPARE(TQtDialogs().ChooseFile(dialog), std::nullopt);
    QVERIFY(!watchdog.Fired());
}

void TestStartUp::cancelledPrintDialogGivesNoPrinter() {
#ifdef Q_OS_WIN
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("no printer, no dialog to cancel: see printDialogWithoutPrinterSaysWhy");
#endif
    QPrinter printer;
    QPrintDialog dialog(&printer);
    const TDialogWatchdog watchdog;
    QTimer::singleShot(0, &dialog,
                       [&] { QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection); });
    QCOMPARE(TQtDialogs().ChoosePrinter(dialog), nullptr);
    QVERIFY(!watchdog.Fired());
}

void TestStartUp::printDialogWithoutPrinterSaysWhy() {
#ifdef Q_OS_WIN
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("a printer is installed");
    QPrinter printer;
    QPrintDialog dialog(&printer);
    const TDialogWatchdog watchdog;
    // Stays empty if nothing is thrown, and the check on the words below then fails.
    QString text;
    try {
        // No timer is queued to close a dialog here: the call is expected to end by throwing.
        TQtDialogs().ChoosePrinter(dialog);
    } catch (const TUserError &e) {
        text = QString::fromUtf8(e.what());
    }
    QVERIFY(!watchdog.Fired()); // no dialog was left open
    // Windows' own text for "no printer" (Wine has none: then the same words in French).
    QVERIFY2(text.contains(QStringLiteral("imprimante"), Qt::CaseInsensitive) ||
                 text.contains(QStringLiteral("printer"), Qt::CaseInsensitive),
             qPrintable(text));
    qInfo("%s", qPrintable(text));
#else
    QSKIP("Qt's own dialog offers printing to a PDF file without a printer");
#endif
}

// Supplies main with a QApplication and runs the slots in the order declared. The .moc is included
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestStartUp)
#include "test_application.moc"
