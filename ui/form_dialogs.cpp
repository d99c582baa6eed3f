#include "form_dialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScreen>

#ifdef _WIN32
#include "support/errors.h"
#include "support/windows_api.h"

#include <string>
#endif

namespace vimorel {

std::optional<QString> TQtDialogs::ChooseFile(QFileDialog &dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void TQtDialogs::ShowMessageBox(QMessageBox &box) { box.exec(); }

#ifdef _WIN32
namespace {

// The system's text for a Windows error, in its user's language; `missing`
// where the system has none (Wine lacks some).
std::string WindowsMessage(DWORD code, const char *missing) {
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                            FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed()
                             : QString::fromUtf8(missing);
    LocalFree(text);
    return message.toStdString();
}

} // namespace
#endif

QPrinter *TQtDialogs::ChoosePrinter(QPrintDialog &dialog) {
#ifdef _WIN32
    // Without a printer Windows' dialog gives nothing back, as if cancelled.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        throw TUserError(WindowsMessage(ERROR_PRINTER_NOT_FOUND, "Aucune imprimante n'a été trouvée."));
#endif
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
