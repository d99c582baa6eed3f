#include "form_dialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QScreen>

namespace vimorel {

std::optional<QString> TQtDialogs::ChooseFile(QFileDialog &dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void TQtDialogs::ShowMessageBox(QMessageBox &box) { box.exec(); }

QPrinter *TQtDialogs::ChoosePrinter(QPrintDialog &dialog) {
    return dialog.exec() == QDialog::Accepted ? dialog.printer() : nullptr;
}

void TMessageBox::showEvent(QShowEvent *event) {
    // The box takes its final size while it is being shown, so it is placed here.
    QMessageBox::showEvent(event);
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace vimorel
