#pragma once
// Printing of the report as plain text: each line behind three spaces, from
// the top left of the printable area, a line wider than the page continued on
// the next printed line, a new page when one is full.

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

class QPaintDevice;
class QPrinter;

namespace vimorel {

// Put in front of every printed line.
inline constexpr char kPrintIndent[] = "   ";

// The printing font: the report area's family, its pixel height taken at
// 96 dots per inch and kept in points (12 pixels give 9 points).
QFont PrintingFont(const QFont &reportFont);

// One printed line: its top on the page and its text, in the page's device pixels.
struct TPrintedLine {
    qreal top = 0;
    QString text;
};
using TPrintedPage = std::vector<TPrintedLine>;

// The pages that printing `lines` in `font` on `device`, whose printable area
// is `pageSize`, gives: no page for no line.
std::vector<TPrintedPage> LayOutPrintedLines(const QStringList &lines, const QFont &font, QPaintDevice &device,
                                             const QSizeF &pageSize);

// Prints the lines as one job on the printer, which is started and ended
// even for no line. Throws TUserError (French) when the printer refuses the job.
void PrintReport(const QStringList &lines, const QFont &font, QPrinter &printer);

} // namespace vimorel
