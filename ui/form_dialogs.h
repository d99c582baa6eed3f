#pragma once
// The dialogs through which the window talks with its user: the file to
// load, message boxes, the printer. The window prepares each dialog; an
// implementation of TFormDialogs shows it. TQtDialogs shows the real ones;
// tests put their own in its place to choose, cancel and record.

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace vimorel {

class TFormDialogs {
public:
    virtual ~TFormDialogs() = default;
    // Shows the open dialog; the chosen file, or nothing when the user cancels.
    virtual std::optional<QString> ChooseFile(QFileDialog &dialog) = 0;
    // Shows a message box until the user closes it.
    virtual void ShowMessageBox(QMessageBox &box) = 0;
    // Shows the print dialog; the printer to print on, or nullptr when the user
    // cancels. Throws TUserError (the platform's text) when there is no printer to choose.
    virtual QPrinter *ChoosePrinter(QPrintDialog &dialog) = 0;
};

class TQtDialogs final : public TFormDialogs {
public:
    std::optional<QString> ChooseFile(QFileDialog &dialog) override;
    void ShowMessageBox(QMessageBox &box) override;
    QPrinter *ChoosePrinter(QPrintDialog &dialog) override;
};

// A message box that opens centred on its screen rather than over its parent.
class TMessageBox final : public QMessageBox {
    Q_OBJECT
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override;
};

// The one way a handler's failure reaches the user, and the window goes on:
// runs `handler`; when it throws, shows an error box over `parent` through
// `dialogs` ("Mémoire insuffisante pour terminer l'opération." when memory ran
// out, else the exception's own text, UTF-8) and gives false.
bool RunShowingFailure(const std::function<void()> &handler, TFormDialogs &dialogs, QWidget *parent);

} // namespace vimorel
