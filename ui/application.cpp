#include "application.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QAccessibleWidget>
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
