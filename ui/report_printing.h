#pragma once
// Printing of the report as plain text: each line behind three spaces, from
// the top left of the printable area, a line wider than the page continued on
// the next printed line, a new page when one is full.

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPaintDevice;
class QPrinter;
class QProgressDialog;
class QWidget;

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
std::vector<TPrintedPage> LayOutPrintedLines(const QStringList &lines, const QFont &font,
                                             QPaintDevice &device, const QSizeF &pageSize);

// What the print dialog asked for: pages `fromPage` to `toPage` (from 1; 0
// and 0 for all), and the copies the application must make itself, page
// after page within each copy when collated.
struct TPrintSelection {
    int fromPage = 0;
    int toPage = 0;
    int copies = 1;
    bool collate = true;
};
// The printer's range and copies; the copies its print system makes itself count as one.
TPrintSelection PrintSelection(QPrinter &printer);

// The pages a job prints, in order, as indexes (from 0) of a report of
// `pageCount` pages: the range clamped to the report, repeated per copy.
std::vector<int> PagesToPrint(int pageCount, const TPrintSelection &selection);

// Told before the first page (0 printed) and after each one, with the job's
// number of pages; returning false cancels the job.
using TPrintProgress = std::function<bool(int printed, int total)>;

// Prints the lines as one job on the printer, the pages and copies it was set
// to, the job started and ended even for no line. A cancelled job is aborted
// where the platform can, else ended after its last page printed; false then.
// Throws TUserError (French) when the printer refuses the job or the range
// starts past the report's last page.
bool PrintReport(const QStringList &lines, const QFont &font, QPrinter &printer,
                 const TPrintProgress &progress = {});

// A job of more than this many pages shows its progress.
inline constexpr int kPagesPrintedWithoutProgress = 3;

// The progress of a long job: a window-modal dialog in French, over `parent`,
// whose "Annuler" cancels the job. Shown from the first page of a job of more
// than kPagesPrintedWithoutProgress pages; never for a shorter one.
class TPrintProgressDialog {
public:
    explicit TPrintProgressDialog(QWidget *parent);
    ~TPrintProgressDialog();
    bool operator()(int printed, int total);

private:
    QWidget *parent_;
    std::unique_ptr<QProgressDialog> dialog_;
};

} // namespace vimorel
