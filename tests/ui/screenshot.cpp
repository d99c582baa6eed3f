// Takes the picture of the window for the documentation: the sample export
// loaded and searched, the whole screen grabbed. Run it on a display, for
// example a virtual one:
//   xvfb-run -s "-screen 0 1280x800x24" build/tests/ui/vimorel_screenshot docs/screenshot.png
#include "application.h"
#include "ui_test_support.h"
#include "unit1.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [EXPORT.csv]\n", argv[0]);
        return 2;
    }
    QApplication::setApplicationDisplayName(QString::fromUtf8(vimorel::kApplicationTitle));
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString file = argc > 2 ? QString::fromLocal8Bit(argv[2])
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
    QTest::qWait(300); // let the window settle and paint
    const QPixmap shot = form.screen()->grabWindow(0);
    if (shot.isNull() || !shot.save(output)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(output));
        return 1;
    }
    return script.boxes.empty() ? 0 : 1;
}
