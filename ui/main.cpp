// The window program: one window, in French, until it is closed.

#include "application.h"
#include "unit1.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[]) {
    // The program reads no command line: Qt sees the program's name only.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QString::fromUtf8(vimorel::kApplicationTitle));
    // No display name: Qt would append it to the window's caption, which must read as it is.

    // Qt's dialogs and buttons in French, whatever the process locale says.
    const QLocale french(QLocale::French);
    QLocale::setDefault(french);
    QTranslator qtTranslation;
    if (vimorel::LoadQtTranslation(qtTranslation, french))
        QApplication::installTranslator(&qtTranslation);
    else
        qWarning("Traduction française de Qt introuvable (paquet qt6-translations-l10n) : dialogues en anglais.");

    vimorel::InstallWindowAccessibility();
    vimorel::TForm1 form;
    vimorel::ShowMaximizedOnScreen(form);
    return QApplication::exec();
}
