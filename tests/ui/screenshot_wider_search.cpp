// Takes the picture of the wider search's window for the documentation: the
// sample export loaded, « Recherche élargie » pressed, the first pair marked
// « doublon » and the pair KALIN / KÄLIN selected, the window grabbed from
// the screen. Run it on a display, for example a virtual one:
//   xvfb-run -s "-screen 0 1280x800x24" build/tests/ui/vimorel_screenshot_wider_search
//   docs/screenshot-recherche-elargie.png
// The Windows build under Wine, in a desktop of Wine's own for the title bar:
//   wine64 explorer /desktop=vimorel,1280x800 vimorel_screenshot_wider_search.exe OUT.png EXPORT.csv
#include "application.h"
#include "pair_list_model.h"
#include "ui_test_support.h"
#include "unit1.h"
#include "wider_search_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [EXPORT.csv]\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString given = argc > 2
                              ? QString::fromLocal8Bit(argv[2])
                              : QStringLiteral(VIMOREL_SOURCE_DIR "/examples/ENT-Identifiants-exemple.csv");
    // A copy, so that the decision's journal goes beside it and not into the clone.
    QTemporaryDir folder;
    const QString file = folder.filePath(QFileInfo(given).fileName());
    if (!folder.isValid() || !QFile::copy(given, file)) {
        std::fprintf(stderr, "could not copy %s\n", qPrintable(given));
        return 1;
    }

    auto dialogs = std::make_unique<vimorel::test::TScriptedDialogs>();
    dialogs->files.push_back(file);
    vimorel::test::TScriptedDialogs &script = *dialogs;
    vimorel::TForm1 form(std::move(dialogs));
    vimorel::ShowMaximizedOnScreen(form);
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    for (const char *button : {"SpeedButton1", "SpeedButton5"})
        form.findChild<QPushButton *>(QLatin1String(button))->click();
    vimorel::TWiderSearchWindow &window = *form.WiderSearch();
    window.setGeometry(30, 50, 1180, 700);
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto *list = window.findChild<QTableView *>(QStringLiteral("PairList"));
    window.Decide(vimorel::TDecision::Duplicate); // the first pair, then the next is selected
    list->setCurrentIndex(list->model()->index(3, 0));
    for (const vimorel::test::TShownBox &box : script.boxes)
        std::fprintf(stderr, "message: %s\n", qPrintable(box.text));
    QTest::qWait(500); // let the window settle and paint
    const QRect frame = window.frameGeometry();
    const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const int status = script.boxes.empty() && list->model()->rowCount() > 0 ? 0 : 1;
    std::fprintf(stderr, "%d pairs listed\n", list->model()->rowCount());
    const QString written = status == 0 ? output : output + QStringLiteral(".failed.png");
    if (shot.isNull() || !shot.save(written)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(written));
        return 1;
    }
    window.hide(); // its decision is not to be asked about
    return status;
}
