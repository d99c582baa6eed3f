#include "application.h"

#include <QAccessibleWidget>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

#ifdef _WIN32
#include "support/windows_api.h"

#include <shellapi.h>
#endif

namespace vimorel {

bool LoadQtTranslation(QTranslator &translator, const QLocale &locale) {
    // Linked in where Qt's translations folder is not on the user's machine (Windows).
    for (const QString &dir :
         {QStringLiteral(":/translations"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
            return true;
    return false;
}

QString ExamplesDirectory(const QString &programFolder) {
    const QString dir = QDir::cleanPath(programFolder + QStringLiteral("/examples"));
    return !programFolder.isEmpty() && QDir(dir).exists() ? dir : QString();
}

std::optional<QString> GivenFile(int argc, char *argv[]) {
    if (argc < 2)
        return std::nullopt;
#ifdef _WIN32
    // The C runtime's arguments are in the ANSI code page: the wide command
    // line has every name.
    int count = 0;
    LPWSTR *words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::optional<QString> file;
    if (words && count >= 2)
        file = QString::fromWCharArray(words[1]);
    LocalFree(words);
    if (file)
        return file;
#endif
    return QFile::decodeName(argv[1]);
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

namespace {

QAccessibleInterface *WindowAccessible(const QString &className, QObject *object) {
    // Asked once per class up the object's hierarchy: answered for the program's
    // own classes made straight from QWidget (Qt's, such as QDialog, have their roles).
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()) ||
        !className.startsWith(QLatin1String("vimorel::")) ||
        object->metaObject()->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    return widget->isWindow() ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

} // namespace

void InstallWindowAccessibility() {
    QAccessible::installFactory(WindowAccessible);
}

} // namespace vimorel
