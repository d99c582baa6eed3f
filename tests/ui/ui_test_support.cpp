/*
 * Answers the application's file, message and print dialogs from scripted queues, recording what
 * each was asked, and reads printed PDFs back for the tests. A test fills the queues before it
 * triggers the dialogs; entries are used in order, one per dialog. Clicks and text can also be
 * queued as window-system events, which take effect once an event loop runs, while a watchdog
 * rejects dialogs left open too long. PDF contents come from external tools run through one
 * helper, whose output is parsed into lines or a page count.
 */
#include "ui_test_support.h"

#include "support/errors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QXmlStreamReader>

#include <cmath>

// Qt's queue of window-system events, which a platform fills as input comes
// and the event loop empties: the two entry points the tests queue input
// through, declared as Qt exports them (their header is among Qt's private ones).
class QWindowSystemInterface {
public:
    // Only a tag for the template argument, so the declaration is enough.
    class AsynchronousDelivery;
    // These signatures must match Qt's exactly: the linker finds the exported functions by their
    // full parameter types.
    template <typename Delivery>
    static bool handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                 Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                 Qt::KeyboardModifiers mods, Qt::MouseEventSource source);
    template <typename Delivery>
    static bool handleKeyEvent(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                               const QString &text, bool autorep, ushort count);
};

#ifdef _WIN32
#include "support/windows_api.h"
#endif

namespace vimorel::test {

QString UiTestFile(const char *name) {
    return QStringLiteral(VIMOREL_UI_TEST_DATA "/") + QLatin1String(name);
}

// An exhausted queue and a null entry both count as cancelling. The dialog is only inspected, not
// run.
std::optional<QString> TScriptedDialogs::ChooseFile(QFileDialog &dialog) {
    ++fileDialogs;
    // With nothing selected, value(0) gives an empty string, so this list stays in step with the
    // folders and the count.
    proposedFiles += dialog.selectedFiles().value(0);
    fileDialogFolders += dialog.directory().absolutePath();
    // Called before the queue is looked at, so the hook can still push the file that this very
    // call returns.
    if (onFileDialogClosed)
        onFileDialogClosed();
    if (files.empty())
        return std::nullopt;
    const QString answer = files.front();
    files.pop_front();
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

// Records the box, lets the test look at the application behind it, then clicks the scripted
// button.
void TScriptedDialogs::ShowMessageBox(QMessageBox &box) {
    TShownBox shown{box.icon(), box.windowTitle(), box.text(), {}, {}};
    for (QAbstractButton *button : box.buttons()) {
        shown.buttons.push_back(box.standardButton(button));
        shown.buttonTexts.push_back(button->text());
    }
    boxes.push_back(shown);
    // The hook receives the local copy: if it causes another box, boxes may reallocate without
    // invalidating this reference.
    if (whileBoxOpen)
        whileBoxOpen(shown);
    // An answer is used up even when the box lacks that button, and then nothing is clicked. With
    // no answers left, the box is only recorded.
    if (!answers.empty()) {
        if (QAbstractButton *button = box.button(answers.front()))
            button->click();
        answers.pop_front();
    }
}

QPrinter *TScriptedDialogs::ChoosePrinter(QPrintDialog &) {
    ++printDialogs;
    if (!printerError.isNull())
        throw TUserError(printerError.toStdString());
    return printer;
}

// The widget's top-level window must already have its native window, or windowHandle() is null.
// Since the click waits in the queue, it can be prepared before a call that blocks in its own
// event loop.
void QueueClick(QWidget *widget) {
    QWindow *window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    using TQueue = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleMouseEvent<TQueue>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                     QEvent::MouseButtonPress, Qt::NoModifier,
                                                     Qt::MouseEventNotSynthesized);
    // The state holds the buttons still down after the event: the left one for the press, none for
    // the release.
    QWindowSystemInterface::handleMouseEvent<TQueue>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                     QEvent::MouseButtonRelease, Qt::NoModifier,
                                                     Qt::MouseEventNotSynthesized);
}

// Takes a widget with a native window of its own. The key code stays unknown, so the characters
// arrive through the event's text alone.
void QueueText(QWidget *window, const QString &text) {
    using TQueue = QWindowSystemInterface::AsynchronousDelivery;
    for (const QChar c : text)
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<TQueue>(window->windowHandle(), type, Qt::Key_unknown,
                                                           Qt::NoModifier, QString(c), false, 1);
}

// The timer fires only while an event loop runs, which includes a modal dialog's own. It fires
// once: a dialog opened after that is not closed.
TDialogWatchdog::TDialogWatchdog(int milliseconds) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Set before the rejections, so code that they set going already sees it.
        fired_ = true;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                dialog->reject();
    });
    timer_.start(milliseconds);
}

namespace {

// The tool found when the tests were built (under Wine, the host's through
// drive Z:), else the one on the PATH; empty when there is neither.
QString PdfTool(const char *builtWith, const char *name) {
    // A path recorded at build time may no longer exist, hence the check before it is preferred to
    // the PATH.
    if (*builtWith && QFileInfo::exists(QString::fromUtf8(builtWith)))
        return QString::fromUtf8(builtWith);
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// The host's own form of a path: under Wine, that of a Windows path.
QString HostPath(const QString &path) {
#ifdef _WIN32
    using TUnixName = char *(__cdecl *)(const wchar_t *);
    const auto unixName = reinterpret_cast<TUnixName>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    // Only Wine's kernel32 exports this function; on Windows itself the path is returned
    // unchanged.
    if (!unixName)
        return path;
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    char *name = unixName(native.c_str());
    if (!name)
        return path;
    const QString result = QString::fromUtf8(name);
    // Wine allocates the name on the process heap and leaves freeing it to the caller; result
    // already holds a copy.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
#else
    return path;
#endif
}

#ifdef _WIN32
// Within single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
QString ShellWord(const QString &word) {
    QString quoted = word;
    return QLatin1Char('\'') + quoted.replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}
#endif

// A tool's standard output, or nothing when it failed or took more than 30 s;
// paths among the arguments in the host's form.
std::optional<QByteArray> ToolOutput(const QString &tool, const QStringList &arguments) {
#ifdef _WIN32
    // Under Wine a host program starts, but neither a pipe nor a handle to
    // wait on reaches it: the host's shell writes its output, then its exit
    // status, to files.
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("output")),
                  status = dir.filePath(QStringLiteral("status"));
    QStringList words{ShellWord(HostPath(tool))};
    for (const QString &argument : arguments)
        words += ShellWord(argument);
    // The status is written under another name and then renamed, so the loop below, which waits
    // for the file to exist, cannot read it half written.
    const QString script =
        words.join(QLatin1Char(' ')) + QStringLiteral(" >%1; echo $? >%2.part; mv %2.part %2")
                                           .arg(ShellWord(HostPath(output)), ShellWord(HostPath(status)));
    // CreateProcessW may modify its command line, so it needs a writable buffer.
    std::wstring command = L"Z:\\bin\\sh -c \"" + script.toStdWString() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &started))
        return std::nullopt;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(status) && !deadline.hasExpired())
        QThread::msleep(20);
    // After a timeout there is no status file, so the open fails and the result is empty. The trim
    // removes echo's newline.
    QFile statusFile(status), outputFile(output);
    if (!statusFile.open(QIODevice::ReadOnly) || statusFile.readAll().trimmed() != "0" ||
        !outputFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    return outputFile.readAll();
#else
    QProcess process;
    process.start(tool, arguments);
    // waitForFinished also returns false when the tool could not be started. The exit code means
    // something only after a normal exit.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
#endif
}

#ifndef VIMOREL_PDFTOTEXT
// An empty path sends PdfTool straight to the PATH.
#define VIMOREL_PDFTOTEXT ""
#endif
#ifndef VIMOREL_PDFINFO
#define VIMOREL_PDFINFO ""
#endif

} // namespace

// No value means that there is no tool; an empty list means that it failed or found no words.
// Pages count from 0, and a line's left is that of its first word.
std::optional<std::vector<TPdfLine>> PdfLines(const QString &pdfPath) {
    const QString tool = PdfTool(VIMOREL_PDFTOTEXT, "pdftotext");
    if (tool.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> output =
        ToolOutput(tool, {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                          HostPath(pdfPath), QStringLiteral("-")});
    std::vector<TPdfLine> lines;
    if (!output)
        return lines;

    // <page ...><word xMin=".." yMin=".." ...>text</word>...</page>: words of one line share their yMin.
    QXmlStreamReader xml(*output);
    int page = -1;
    double lineTop = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
            // A negative top keeps a page's first word from joining the previous page's last line,
            // even at the same height.
            lineTop = -1;
        } else if (xml.name() == QLatin1String("word")) {
            const double left = xml.attributes().value(QLatin1String("xMin")).toDouble();
            const double top = xml.attributes().value(QLatin1String("yMin")).toDouble();
            // Reading the text moves the reader on to the end tag, so the attributes must be taken
            // first.
            const QString word = xml.readElementText();
            // Compared with the word just before: tops of 72.000 and 72.004 make one line, 72.000
            // and 84.000 two.
            if (lineTop >= 0 && std::abs(top - lineTop) < 0.01 && !lines.empty())
                lines.back().text += QLatin1Char(' ') + word;
            else
                lines.push_back({page, left, word});
            lineTop = top;
        }
    }
    return lines;
}

// No value means that there is no tool; -1 means that it failed or printed no page count.
std::optional<int> PdfPageCount(const QString &pdfPath) {
    const QString tool = PdfTool(VIMOREL_PDFINFO, "pdfinfo");
    if (tool.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> output = ToolOutput(tool, {HostPath(pdfPath)});
    if (!output)
        return -1;
    // "Pages:          2"
    for (const QByteArray &line : output->split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

QStringList Texts(const std::vector<TPdfLine> &lines) {
    QStringList texts;
    for (const TPdfLine &line : lines)
        texts += line.text;
    return texts;
}

// Where text following the given leading string starts, in points from the page's left edge, the
// unit of TPdfLine's left. The advance is in printer dots: with the printable area starting at 36
// points, 600 dots at 1200 per inch add 600 * 72 / 1200 = 36, giving 72.
double PrintedLeft(QPrinter &printer, const QFont &font, const QString &leading) {
    constexpr double kPointsPerInch = 72;
    return printer.pageRect(QPrinter::Point).left() +
           QFontMetricsF(font, &printer).horizontalAdvance(leading) * kPointsPerInch / printer.resolution();
}

} // namespace vimorel::test
