#pragma once
// The tool's main window: loads an export into the grid, searches it for
// possible duplicates and prints or copies the report; its last button opens
// the wider search's window (wider_search_window.h).
//
// The handlers run to their end on the window's thread. One that fails
// throws; the button that ran it shows the error's French message in a
// message box, and the window goes on.

#include "export_layout.h"
#include "form_dialogs.h"
#include "search/report/duplicate_search.h"
#include "support/messages.h"
#include "table/cell_table.h"

#include <QPrinter>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPrintDialog;
class QProgressBar;
class QPushButton;
class QTableView;

namespace vimorel {

class TGridModel;
class TProgressBarDriver;
class TWiderSearchWindow;

class TForm1 final : public QWidget, private TMessages {
    Q_OBJECT
public:
    // Without dialogs, the window shows the real ones. The open dialog first
    // shows the "examples" folder of `programFolder` (empty: the running
    // program's folder), when there is one.
    explicit TForm1(std::unique_ptr<TFormDialogs> dialogs = nullptr, QWidget *parent = nullptr,
                    const QString &programFolder = {});
    ~TForm1() override;

    // Load: choose a file, import it, keep an identifiers export's guardian
    // rows, drop repeated identifiers, number, fit the columns, sort by last name.
    void SpeedButton1Click();
    // The same load with the file given (on the command line, or dropped on
    // the window) in place of the dialog's; its error shown as the button's.
    // Nothing while another handler runs.
    void LoadGivenFile(const QString &path);
    // Search: fill the report with the possible duplicates and show their number.
    void SpeedButton2Click();
    // Print the report's current lines on a printer the user chooses.
    void SpeedButton3Click();
    // Copy the whole report to the clipboard, lines separated by CR LF.
    void SpeedButton4Click();
    // The wider search: its window in front, its list made on the table as
    // the last load left it (again only after another load).
    void SpeedButton5Click();

    const TCellTable &MainTable() const { return table_; }
    int DuplicateCount() const { return duplicateCount_; }

    // The report's current lines, the user's edits included; none when it is empty.
    QStringList ReportLines() const;

    // The wider search's window, once its button has been pressed; else nullptr.
    TWiderSearchWindow *WiderSearch() const { return widerSearch_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Unsaved decisions of the wider search are asked about before the program ends.
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowMessage(std::string_view text) override;
    void RunHandler(const std::function<void()> &handler);
    void LoadFile(const std::optional<QString> &chosen);
    void ConnectButton(QPushButton *button, void (TForm1::*handler)());
    void ArrangeControls();
    void SetStage(const char *text);
    void RepaintNow();
    void HideStage();

    // The main table, shown by the grid; the search's name keys (never shown)
    // and its last result.
    TCellTable table_;
    TCellTable nameTable_;
    TReport report_;
    int duplicateCount_ = 0;

    std::unique_ptr<TFormDialogs> dialogs_;
    // Where the open dialog opens: the sample exports' folder until a file is
    // chosen, then that file's folder.
    QString examplesFolder_;
    QString lastFolder_;
    bool handlerRunning_ = false;
    QPrinter printer_;

    QFrame *Panel1;
    QPushButton *SpeedButton1;
    QLabel *Label1;
    QProgressBar *ProgressBar1;
    QFrame *Panel2;
    QTableView *StringGrid1;
    QFrame *Panel3;
    QPushButton *SpeedButton2;
    QPushButton *SpeedButton3;
    QPushButton *SpeedButton4;
    QPushButton *SpeedButton5;
    QLabel *Label3;
    QLabel *Label2;
    QPlainTextEdit *Memo2;
    QFileDialog *OpenDialog1;
    QPrintDialog *PrintDialog1;

    TGridModel *model_;
    int stageLabelWidth_;
    std::unique_ptr<TProgressBarDriver> progress_;
    TWiderSearchWindow *widerSearch_ = nullptr;
    QString exportPath_; // the last file chosen, named in the decisions file's proposed name
};

} // namespace vimorel
