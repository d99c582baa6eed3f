// The window program: one window, in French, until it is closed.

#include "application.h"
#include "unit1.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <optional>

int main(int argc, char *argv[]) {
    // Of the command line the program reads the file to open alone: Qt sees
    // the program's name only.
    const std::optional<QString> given = vimorel::GivenFile(argc, argv);
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QString::fromUtf8(vimorel::kApplicationTitle));
    // No display name: Qt would append it to the window's caption, which must read as it is.
    vimorel::SetApplicationIcon();

    // Qt's dialogs and buttons in French, whatever the process locale says.
    const QLocale french(QLocale::French);
    QLocale::setDefault(french);
    QTranslator qtTranslation;
    if (vimorel::LoadQtTranslation(qtTranslation, french))
        QApplication::installTranslator(&qtTranslation);
    else
        qWarning(
            "Traduction française de Qt introuvable (paquet qt6-translations-l10n) : dialogues en anglais.");

    vimorel::InstallWindowAccessibility();
    vimorel::TForm1 form;
    vimorel::ShowMaximizedOnScreen(form);
    if (given) // once the window is on the screen, as if the user had chosen the file
        QTimer::singleShot(0, &form, [&form, &given] { form.LoadGivenFile(*given); });
    return QApplication::exec();
}
