#include "application.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

namespace vimorel {

bool LoadQtTranslation(QTranslator &translator, const QLocale &locale) {
    // Linked in where Qt's translations folder is not on the user's machine (Windows).
    for (const QString &dir : {QStringLiteral(":/translations"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
            return true;
    return false;
}

QString ExamplesDirectory() {
    const QString candidates[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/examples"),
        QStringLiteral(VIMOREL_SOURCE_DIR "/examples"),
    };
    for (const QString &dir : candidates)
        if (QDir(dir).exists())
            return QDir::cleanPath(dir);
    return {};
}

void SetApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/vimorel-%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
}

void ShowMaximizedOnScreen(QWidget &window) {
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
}

} // namespace vimorel
