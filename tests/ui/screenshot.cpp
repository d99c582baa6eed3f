// Takes the picture of the window for the documentation: the sample export
// loaded and searched, the whole screen grabbed, then checks that the screen
// shows the window with its caption and the grid as the grid draws itself.
// The picture is written to OUT.png when every check passes, else to
// OUT.png.failed.png (under Wine's desktop the exit status is lost).
// Run it on a display, for example a virtual one:
//   xvfb-run -s "-screen 0 1280x800x24" build/tests/ui/vimorel_screenshot docs/screenshot.png
// The Windows build under Wine, in a desktop of Wine's own for the title bar
// (build.sh test does this in build-windows/):
//   wine64 explorer /desktop=vimorel,1280x800 vimorel_screenshot.exe OUT.png EXPORT.csv
#include "application.h"
#include "ui_test_support.h"
#include "unit1.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <cstdio>

#ifdef _WIN32
#include "support/windows_api.h"
#endif

namespace {

// The caption the window system holds for the window (and draws in its title bar).
QString NativeCaption(QWidget &window) {
#ifdef _WIN32
    wchar_t text[256] = {};
    GetWindowTextW(reinterpret_cast<HWND>(window.winId()), text, 256);
    return QString::fromWCharArray(text);
#else
    return window.windowHandle()->title();
#endif
}

// The share of the pixels of `drawn` that the screen shows the same at `topLeft`.
double ShareOnScreen(const QImage &screen, const QImage &drawn, QPoint topLeft) {
    const QImage a = screen.convertToFormat(QImage::Format_RGB32),
                 b = drawn.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            same += a.valid(topLeft.x() + x, topLeft.y() + y) &&
                    a.pixel(topLeft.x() + x, topLeft.y() + y) == b.pixel(x, y);
    return b.isNull() ? 0 : double(same) / (qint64(b.width()) * b.height());
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    vimorel::SetApplicationIcon();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [EXPORT.csv]\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString file = argc > 2
                             ? QString::fromLocal8Bit(argv[2])
                             : QStringLiteral(VIMOREL_SOURCE_DIR "/examples/ENT-Identifiants-exemple.csv");

    auto dialogs = std::make_unique<vimorel::test::TScriptedDialogs>();
    dialogs->files.push_back(file);
    vimorel::test::TScriptedDialogs &script = *dialogs;
    vimorel::TForm1 form(std::move(dialogs));
    vimorel::ShowMaximizedOnScreen(form);
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    for (const char *button : {"SpeedButton1", "SpeedButton2"})
        form.findChild<QPushButton *>(QLatin1String(button))->click();
    for (const vimorel::test::TShownBox &box : script.boxes)
        std::fprintf(stderr, "message: %s\n", qPrintable(box.text));
    QTest::qWait(500); // let the window settle and paint
    const QPixmap shot = form.screen()->grabWindow(0);

    int status = script.boxes.empty() ? 0 : 1;
    const QString caption = NativeCaption(form);
    if (caption != form.windowTitle()) {
        std::fprintf(stderr, "the window's caption reads \"%s\", not \"%s\"\n", qPrintable(caption),
                     qPrintable(form.windowTitle()));
        status = 1;
    }
#ifdef _WIN32
    // The title bar's icon is the program's, not the system's default.
    if (!SendMessageW(reinterpret_cast<HWND>(form.winId()), WM_GETICON, ICON_SMALL, 0)) {
        std::fprintf(stderr, "the window has no icon of its own\n");
        status = 1;
    }
#endif
    // With a window manager (or Wine's desktop), a title bar above the window, on the screen.
    const QRect screen = form.screen()->geometry();
    if (form.frameGeometry().top() < form.geometry().top() && form.geometry().top() <= screen.top()) {
        std::fprintf(stderr, "the window's title bar is off the screen\n");
        status = 1;
    }
    auto *grid = form.findChild<QTableView *>(QStringLiteral("StringGrid1"));
    QWidget *cells = grid->viewport();
    const double shown = ShareOnScreen(shot.toImage(), cells->grab().toImage(),
                                       cells->mapToGlobal(QPoint(0, 0)) - screen.topLeft());
    std::fprintf(stderr, "grid of %d rows, %.0f %% of its pixels on the screen as drawn\n",
                 grid->model()->rowCount(), shown * 100);
    if (grid->model()->rowCount() < 2 || shown < 0.9) {
        std::fprintf(stderr, "the screen does not show the loaded grid\n");
        status = 1;
    }
    const QString written = status == 0 ? output : output + QStringLiteral(".failed.png");
    if (shot.isNull() || !shot.save(written)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(written));
        return 1;
    }
    return status;
}
