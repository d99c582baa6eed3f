#include "form_dialogs.h"

#include "application.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QScreen>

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
    return dialog.exec() == QDialog::Accepted ? dialog.printer() : nullptr;
}

void TMessageBox::showEvent(QShowEvent *event) {
    // The box takes its final size while it is being shown, so it is placed here.
    QMessageBox::showEvent(event);
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

bool RunShowingFailure(const std::function<void()> &handler, TFormDialogs &dialogs, QWidget *parent) {
    QString failure;
    try {
        handler();
        return true;
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("Mémoire insuffisante pour terminer l'opération.");
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    TMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), failure, QMessageBox::Ok,
                    parent);
    dialogs.ShowMessageBox(box);
    return false;
}

} // namespace vimorel
