#pragma once
// Start-up helpers of the window program.

#include <QString>

#include <optional>

class QLocale;
class QTranslator;
class QWidget;

namespace vimorel {

// The application's title: taskbar entry and caption of every message box.
inline constexpr char kApplicationTitle[] = "Vimorel";

// Loads Qt's own translation (its dialogs and buttons) for the locale from
// the program's resources, else from Qt's translations folder; false when
// neither has it.
bool LoadQtTranslation(QTranslator &translator, const QLocale &locale);

// The folder of the sample exports: "examples" in the program's folder,
// empty when there is none.
QString ExamplesDirectory(const QString &programFolder);

// The file the program was given to open (by the command line, or a file
// dropped on its icon): the first argument after the program's name, as
// given; nothing without one.
std::optional<QString> GivenFile(int argc, char *argv[]);

// Gives the application the project's icon (the window's title bar, the
// taskbar), from the program's resources, in every size it is drawn in.
void SetApplicationIcon();

// Gives the window the whole available area of its screen and shows it
// maximized (without a window manager, maximizing alone leaves it small).
void ShowMaximizedOnScreen(QWidget &window);

// Shows the program's top-level windows made straight from QWidget to
// assistive software as windows (Qt would call them a "client" area, which a
// screen reader does not announce as a window). Called once, after the
// QApplication is made.
void InstallWindowAccessibility();

} // namespace vimorel
