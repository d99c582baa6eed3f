#include "ui_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <cmath>

namespace vimorel::test {

QString UiTestFile(const char *name) { return QStringLiteral(VIMOREL_UI_TEST_DATA "/") + QLatin1String(name); }

std::optional<QString> TScriptedDialogs::ChooseFile(QFileDialog &) {
    ++fileDialogs;
    if (files.empty())
        return std::nullopt;
    const QString answer = files.front();
    files.pop_front();
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

void TScriptedDialogs::ShowMessageBox(QMessageBox &box) {
    TShownBox shown{box.icon(), box.windowTitle(), box.text(), {}};
    for (QAbstractButton *button : box.buttons())
        shown.buttons.push_back(box.standardButton(button));
    boxes.push_back(shown);
    if (whileBoxOpen)
        whileBoxOpen(shown);
}

QPrinter *TScriptedDialogs::ChoosePrinter(QPrintDialog &) {
    ++printDialogs;
    return printer;
}

TDialogWatchdog::TDialogWatchdog(int milliseconds) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        fired_ = true;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                dialog->reject();
    });
    timer_.start(milliseconds);
}

std::optional<std::vector<TPdfLine>> PdfLines(const QString &pdfPath) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(tool, {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath,
                         QStringLiteral("-")});
    std::vector<TPdfLine> lines;
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return lines;

    // <page ...><word xMin=".." yMin=".." ...>text</word>...</page>: words of one line share their yMin.
    QXmlStreamReader xml(process.readAllStandardOutput());
    int page = -1;
    double lineTop = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
            lineTop = -1;
        } else if (xml.name() == QLatin1String("word")) {
            const double left = xml.attributes().value(QLatin1String("xMin")).toDouble();
            const double top = xml.attributes().value(QLatin1String("yMin")).toDouble();
            const QString word = xml.readElementText();
            if (lineTop >= 0 && std::abs(top - lineTop) < 0.01 && !lines.empty())
                lines.back().text += QLatin1Char(' ') + word;
            else
                lines.push_back({page, left, word});
            lineTop = top;
        }
    }
    return lines;
}

QStringList Texts(const std::vector<TPdfLine> &lines) {
    QStringList texts;
    for (const TPdfLine &line : lines)
        texts += line.text;
    return texts;
}

double PrintedLeft(QPrinter &printer, const QFont &font, const QString &leading) {
    constexpr double kPointsPerInch = 72;
    return printer.pageRect(QPrinter::Point).left() +
           QFontMetricsF(font, &printer).horizontalAdvance(leading) * kPointsPerInch / printer.resolution();
}

} // namespace vimorel::test
