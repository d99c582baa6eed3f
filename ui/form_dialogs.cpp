#include "form_dialogs.h"

#include "application.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScreen>

#ifdef _WIN32
#include "support/errors.h"
#include "support/system_message_win.h"
#include "support/windows_api.h" // ERROR_PRINTER_NOT_FOUND
#endif
#include <exception>
#include <new> // std::bad_alloc

namespace vimorel {

std::optional<QString> TQtDialogs::ChooseFile(QFileDialog &dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void TQtDialogs::ShowMessageBox(QMessageBox &box) {
    box.exec();
}

QPrinter *TQtDialogs::ChoosePrinter(QPrintDialog &dialog) {
#ifdef _WIN32
    // Without a printer Windows' dialog gives nothing back, as if cancelled.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        throw TUserError(WindowsSystemMessage(ERROR_PRINTER_NOT_FOUND, "Aucune imprimante n'a été trouvée."));
#endif
    return dialog.exec() == QDialog::Accepted ? dialog.printer() : nullptr;
}

void TMessageBox::showEvent(QShowEvent *event) {
    // The box takes its final size while it is being shown, so it is placed here.
    QMessageBox::showEvent(event);
    // The frame includes the title bar and borders, and move() places the frame's corner, so the
    // window is centred as a whole.
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

bool RunShowingFailure(const std::function<void()> &handler, TFormDialogs &dialogs, QWidget *parent) {
    QString failure;
    // bad_alloc derives from std::exception, so its handler must come first.
    try {
        handler();
        return true;
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("Mémoire insuffisante pour terminer l'opération.");
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The handler's stack is already unwound here: its scope guards have run before the box opens.
    TMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), failure, QMessageBox::Ok,
                    parent);
    dialogs.ShowMessageBox(box);
    return false;
}

} // namespace vimorel
