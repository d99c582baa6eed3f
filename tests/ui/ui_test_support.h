#pragma once
// Helpers of the window tests: dialogs that answer without being shown, a
// watchdog for the tests that show real ones, the test files.

#include "form_dialogs.h"

#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vimorel::test {

// A small test file of tests/data/ui.
QString UiTestFile(const char *name);

// A message box as the window set it up.
struct TShownBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QList<QMessageBox::StandardButton> buttons;
    QStringList buttonTexts; // in the order of `buttons`
};

// Answers the window's dialogs from a script and records its message boxes.
class TScriptedDialogs final : public TFormDialogs {
public:
    // Answers of the open dialog, in order; a null string, or none left: the user cancels.
    std::deque<QString> files;
    // The printer the user chooses; nullptr: the print dialog is cancelled.
    QPrinter *printer = nullptr;
    // When set, the print dialog fails with this text, as without any printer.
    QString printerError;
    // Runs while a box is open (the handler that shows it is still running).
    std::function<void(const TShownBox &)> whileBoxOpen;
    // Runs as the open dialog closes (a real one leaves its place to be repainted).
    std::function<void()> onFileDialogClosed;

    // The buttons that close the message boxes, in order; none left: the box
    // closes as the window left it (no button clicked).
    std::deque<QMessageBox::StandardButton> answers;

    std::vector<TShownBox> boxes;
    // The file each file dialog proposed (its selection as it opened).
    QStringList proposedFiles;
    int fileDialogs = 0;
    // The folder the open dialog showed, each time it opened.
    QStringList fileDialogFolders;
    int printDialogs = 0;

    std::optional<QString> ChooseFile(QFileDialog &dialog) override;
    void ShowMessageBox(QMessageBox &box) override;
    QPrinter *ChoosePrinter(QPrintDialog &dialog) override;
};

// Input as a window system gives it: queued, delivered when the event loop
// next takes the user's input (not while a handler paints its progress).
void QueueClick(QWidget *widget);
void QueueText(QWidget *window, const QString &text);

// Closes every open dialog after a while, so that a test whose dialog is
// never answered fails instead of hanging.
class TDialogWatchdog {
public:
    explicit TDialogWatchdog(int milliseconds = 10000);
    bool Fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

// A line of text in a PDF file, as pdftotext reads it back: its page (from
// 0), the left edge of its first word in points from the page's left edge,
// and its words joined by single spaces. Lines of blanks only have no words
// and are not listed. (pdftotext -layout cannot show leading spaces: it
// places each line relative to the leftmost text of the page.)
struct TPdfLine {
    int page = 0;
    double left = 0;
    QString text;
};
// Nothing when pdftotext (Debian: poppler-utils) is not installed.
std::optional<std::vector<TPdfLine>> PdfLines(const QString &pdfPath);
QStringList Texts(const std::vector<TPdfLine> &lines);
// The number of pages of a PDF file as pdfinfo reads it, -1 when it cannot;
// nothing when pdfinfo (poppler-utils) is not installed.
std::optional<int> PdfPageCount(const QString &pdfPath);

// Where a line printed in `font` after the blanks `leading` shows its first
// letter, in points from the page's left edge.
double PrintedLeft(QPrinter &printer, const QFont &font, const QString &leading);

} // namespace vimorel::test
