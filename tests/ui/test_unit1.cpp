// The main window driven as its user drives it: buttons clicked, dialogs
// answered by a script, results read from the controls.

#include "column_widths.h"
#include "load/file_import.h"
#include "report_printing.h"
#include "ui_test_support.h"
#include "unit1.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

#include <cmath>
#include <memory>

using namespace vimorel;
using namespace vimorel::test;

namespace {

// The printer the user chose: a PDF file at `path`.
void ToPdfFile(QPrinter &printer, const QString &path) {
    // The format is set outright, so the tests need no printer on the machine.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

// The lines a search of the small identifiers export reports.
const QStringList kExportReport = {
    QStringLiteral("MARTIN --- Jean--- MARTIN--- Léa--- lea.martin--- B1--- Rennes--- 1 rue de la Gare"),
    QStringLiteral(
        "MARTIN --- Jean-Pierre--- MARTIN--- Hugo--- hugo.martin--- B3--- Vitré--- 8 place de l'Église"),
    QString(),
};

// Records what a widget showed each time it was painted.
class TPaintRecorder final : public QObject {
public:
    // The recorder puts itself in the widget's event path, and Qt takes it out again when the
    // recorder is destroyed, so it can be a local variable. The function is called at each paint
    // and not here; whatever it captures by reference has to outlive the recorder.
    TPaintRecorder(QWidget *widget, std::function<QString()> what) : what_(std::move(what)) {
        widget->installEventFilter(this);
    }
    // One entry for each paint event, so the same text often stands several times in a row.
    QStringList shown;
    // The texts in order, a repeated one counted once.
    QStringList Distinct() const {
        // Only neighbours are compared: A, A, B, A becomes A, B, A. A stage that came back later
        // would therefore show up as an extra entry.
        QStringList result;
        for (const QString &text : shown)
            if (result.isEmpty() || result.back() != text)
                result.push_back(text);
        return result;
    }

protected:
    // Runs before the widget handles the event. The result is false so that the widget still
    // paints itself; true would swallow the event and leave the widget blank.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            shown.push_back(what_());
        return false;
    }

private:
    std::function<QString()> what_;
};

} // namespace

// Runs a real TForm1 whose dialogs are answered by TScriptedDialogs. A test first leaves an answer
// there (a path, a printer, an error), then clicks: SpeedButton1 loads, SpeedButton2 searches,
// SpeedButton3 prints, SpeedButton4 copies. Hooks of the script run while a box is open or as the
// file dialog closes, which lets a test look at the window or act on it in the middle of a load.
// Results are read through State, Extent, Cell and Report.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controlsHaveTheirFormNamesAndSettings();
    void layoutStacksPanelsAndReport();
    void startState();
    void cancelAtStartSortsTheEmptyTable();
    void loadedExportShowsGuardiansSorted();
    void loadingShowsStageAndProgressOnScreen();
    void stagesArePaintedInOrder();
    void windowIsRepaintedBeforeAndDuringTheLoad();
    void separatorWarningIsAPlainBoxAndTheLoadGoesOn();
    void otherFileGetsNoPupilColumnsAndSecondLoadStartsEmpty();
    void columnsAreFittedToTheirWidestText();
    void failedLoadShowsErrorAndHidesStage_data();
    void failedLoadShowsErrorAndHidesStage();
    void failedLoadAfterSearchKeepsReportAndButtons();
    void searchShowsReportAndCount_data();
    void searchShowsReportAndCount();
    void searchedBackToLoaded_data();
    void searchedBackToLoaded();
    void disabledSearchButtonDoesNothing();
    void printsEveryLineBehindThreeSpaces();
    void printsLongReportOverSeveralPages();
    void printsEmptyReportAsAJob();
    void printsTheChosenPagesOfALongReport();
    void longJobShowsItsProgressAndCanBeCancelled();
    void cancelledPrintDialogPrintsNothing();
    void refusedPrintJobShowsError();
    void copiesReportWithCrLfAndLeavesItSelected();
    void gridModelStaysConsistentThroughLoads();
    void openDialogShowsTheExamplesThenTheLastFolder();
    void givenFileLoadsAsTheButtonDoes();
    void givenFileFailsAsTheButtonDoes_data();
    void givenFileFailsAsTheButtonDoes();
    void droppedFileLoads_data();
    void droppedFileLoads();
    void dropDuringALoadIsRefused();
    void inputDuringALoadIsDropped_data();
    void inputDuringALoadIsDropped();
    void printingWithoutPrinterShowsWhy();

private:
    // findChild gives null both for an unknown name and for a widget of another type. qFatal then
    // ends the whole test program, so callers use the result without a check.
    template <class T> T *Control(const char *name) const {
        T *control = form_->findChild<T *>(QLatin1String(name));
        if (!control)
            qFatal("no control %s", name);
        return control;
    }
    // The click is handled before this returns. A load or a print job, with its dialogs, has
    // therefore run when the next line of the test reads the window.
    void Click(const char *button) { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); }
    // The path is queued before the click, because the file dialog opens inside the click and
    // takes its answer there.
    void Load(const QString &path) {
        dialogs_->files.push_back(path);
        Click("SpeedButton1");
    }
    // An empty string in the queue stands for a cancelled file dialog.
    void CancelLoad() {
        dialogs_->files.push_back(QString());
        Click("SpeedButton1");
    }
    // Takes column first, as the table does, and turns the pair round for the model, whose index
    // wants the row first.
    QString Cell(int col, int row) const {
        const QAbstractItemModel *model = Control<QTableView>("StringGrid1")->model();
        return model->data(model->index(row, col)).toString();
    }
    // Columns come first: "19 x 5" means 19 columns and 5 rows, the header row counted.
    QString Extent() const {
        const QAbstractItemModel *model = Control<QTableView>("StringGrid1")->model();
        return QStringLiteral("%1 x %2").arg(model->columnCount()).arg(model->rowCount());
    }
    QStringList Report() const { return form_->ReportLines(); }
    // What the user sees of the states: the controls shown in the two bars,
    // whether the search can be started, the count and the report.
    QString State() const;
    void TypeIntoReport(const QString &text);

    // Borrowed: the form owns the script. The pointer is good only while form_ lives, which is why
    // cleanup clears it.
    TScriptedDialogs *dialogs_ = nullptr;
    std::unique_ptr<TForm1> form_;
};

QString TestMainWindow::State() const {
    QStringList shown;
    // The names are tried in this fixed order, so the text does not depend on where the controls
    // lie. Only visible ones are named; a control that is hidden is simply missing from the
    // string.
    for (const char *name : {"SpeedButton1", "Label1", "ProgressBar1", "SpeedButton2", "SpeedButton3",
                             "SpeedButton4", "Label3", "Label2"})
        if (Control<QWidget>(name)->isVisible())
            shown += QLatin1String(name);
    QString state = shown.join(QLatin1Char(' '));
    // Whether the search can be used is told only while its button is shown. After a cancelled
    // first load the whole text is "SpeedButton1 SpeedButton2 Label2; search usable; count «   »;
    // report empty".
    if (auto *search = Control<QPushButton>("SpeedButton2"); search->isVisible())
        state +=
            search->isEnabled() ? QStringLiteral("; search usable") : QStringLiteral("; search disabled");
    state += QStringLiteral("; count «%1»").arg(Control<QLabel>("Label2")->text());
    const qsizetype lines = Report().size();
    state += lines == 0 ? QStringLiteral("; report empty") : QStringLiteral("; report %1 lines").arg(lines);
    return state;
}

void TestMainWindow::TypeIntoReport(const QString &text) {
    auto *memo = Control<QPlainTextEdit>("Memo2");
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    // Return is pressed only when there is text already; in an empty report it would leave a blank
    // first line. After a search the report ends with the empty line behind a pair, and the typed
    // text goes on a line below that one.
    if (!memo->document()->isEmpty())
        QTest::keyClick(memo, Qt::Key_Return);
    // Key by key with its text: keyClicks knows only ASCII keys.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void TestMainWindow::init() {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    // Taken before the move, after which the local unique_ptr is empty. The object itself stays
    // where it is, so the pointer remains good.
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TForm1>(std::move(dialogs));
    form_->show();
    // Tests that record painting or grab the screen need a window that is already on it; waiting
    // here gives them all the same start.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestMainWindow::cleanup() {
    // A new form for each test and data row: no table, report or remembered folder passes from one
    // run to the next.
    form_.reset();
    dialogs_ = nullptr;
}

void TestMainWindow::controlsHaveTheirFormNamesAndSettings() {
    QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Recherche des doublons dans l'ENT"));
    QCOMPARE(form_->font().pixelSize(), 11);

    const struct {
        const char *name;
        const char *caption;
        QRect geometry;
    } buttons[] = {
        {"SpeedButton1", "Charger le fichier des identifants ENT", {408, 11, 185, 22}},
        {"SpeedButton2", "Recherche des doublons", {360, 11, 129, 22}},
        {"SpeedButton3", "Imprimer", {544, 8, 113, 22}},
        {"SpeedButton4", "Copier les doublons", {696, 8, 113, 22}},
    };
    // At their place and size, wider only where the font needs it for the caption.
    for (const auto &b : buttons) {
        auto *button = Control<QPushButton>(b.name);
        QCOMPARE(button->text(), QString::fromUtf8(b.caption));
        QCOMPARE(button->pos(), b.geometry.topLeft());
        QCOMPARE(button->height(), b.geometry.height());
        QCOMPARE(button->width(), std::max(b.geometry.width(), button->sizeHint().width()));
        // The buttons take no keyboard focus, so a click on one leaves the focus where it was, for
        // instance in the report.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    // Control searches the whole tree below the form and would find the button under a wrong panel
    // as well, so the parent is checked by itself.
    QCOMPARE(Control<QPushButton>("SpeedButton1")->parent()->objectName(), QStringLiteral("Panel1"));
    QCOMPARE(Control<QPushButton>("SpeedButton4")->parent()->objectName(), QStringLiteral("Panel3"));

    auto *label3 = Control<QLabel>("Label3");
    QCOMPARE(label3->text(), QStringLiteral("Nombre de doublons possibles :"));
    QCOMPARE(label3->pos(), QPoint(112, 16));
    QCOMPARE(label3->height(), 13);
    QCOMPARE(label3->width(), std::max(150, label3->sizeHint().width()));
    auto *label2 = Control<QLabel>("Label2");
    // Three spaces are the count before any search; State shows them as «   ».
    QCOMPARE(label2->text(), QStringLiteral("   "));
    // QRect::right() is the last pixel inside, left + width - 1. At its normal width of 150 the
    // caption ends at 112 + 150 - 1 = 261, and 261 + 3 = 264 is the place asked for. A wider font
    // pushes the count to the right instead of letting the caption cover it.
    QCOMPARE(label2->pos(), QPoint(std::max(264, label3->geometry().right() + 3), 16));
    QCOMPARE(Control<QLabel>("Label1")->alignment(), Qt::AlignCenter);

    auto *bar = Control<QProgressBar>("ProgressBar1");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);

    auto *grid = Control<QTableView>("StringGrid1");
    QVERIFY(grid->horizontalHeader()->isHidden());
    QVERIFY(grid->verticalHeader()->isHidden());
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable));
    QCOMPARE(Extent(), QStringLiteral("1 x 1"));

    auto *memo = Control<QPlainTextEdit>("Memo2");
    QCOMPARE(memo->font().family(), QStringLiteral("Arial"));
    QCOMPARE(memo->font().pixelSize(), 12);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!memo->isReadOnly());

    auto *open = Control<QFileDialog>("OpenDialog1");
    QCOMPARE(open->nameFilters(), QStringList{QStringLiteral("csv (*.csv)")});
    QCOMPARE(open->defaultSuffix(), QStringLiteral("csv"));
    QCOMPARE(open->fileMode(), QFileDialog::ExistingFile);
    // Qt's own dialog in French, except on Windows, whose own speaks its user's language.
#ifdef Q_OS_WIN
    QVERIFY(!open->testOption(QFileDialog::DontUseNativeDialog));
#else
    QVERIFY(open->testOption(QFileDialog::DontUseNativeDialog));
#endif
    QVERIFY(Control<QPrintDialog>("PrintDialog1")->printer());
}

void TestMainWindow::layoutStacksPanelsAndReport() {
    // The two panels and the grid's panel have fixed heights, 41 + 289 + 41 = 371. The report
    // takes the rest, here 700 - 371 = 329.
    form_->resize(1000, 700);
    QCOMPARE(Control<QWidget>("Panel1")->geometry(), QRect(0, 0, 1000, 41));
    QCOMPARE(Control<QWidget>("Panel2")->geometry(), QRect(0, 41, 1000, 289));
    QCOMPARE(Control<QWidget>("Panel3")->geometry(), QRect(0, 330, 1000, 41));
    QCOMPARE(Control<QWidget>("Memo2")->geometry(), QRect(0, 371, 1000, 700 - 371));

    // At the right of Panel1, inside its border: the progress bar, the stage label left of it.
    const QRect inner = Control<QWidget>("Panel1")->contentsRect();
    const QRect bar = Control<QWidget>("ProgressBar1")->geometry();
    const QRect stage = Control<QWidget>("Label1")->geometry();
    QCOMPARE(bar.right(), inner.right());
    QCOMPARE(bar.width(), 150);
    QCOMPARE(bar.height(), inner.height());
    // right() is the last pixel inside the label, so right() + 1 equals the bar's left edge
    // exactly when the two touch without a gap.
    QCOMPARE(stage.right() + 1, bar.left());
    // 123 wide, or as wide as the longest stage text in a wider font.
    auto *label = Control<QLabel>("Label1");
    // The label is as wide as the widest of the three stage texts from the start, so it keeps its
    // width as the stage changes.
    int widest = 123;
    for (const char *text : {kStageLoading, kStageGuardians, kStageSorting})
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(QString::fromUtf8(text)));
    QCOMPARE(stage.width(), widest);
    QCOMPARE(Control<QWidget>("StringGrid1")->geometry(), Control<QWidget>("Panel2")->contentsRect());
}

void TestMainWindow::startState() {
    QCOMPARE(State(), QStringLiteral("SpeedButton1 Label2; count «   »; report empty"));
}

void TestMainWindow::cancelAtStartSortsTheEmptyTable() {
    CancelLoad();
    QCOMPARE(dialogs_->fileDialogs, 1);
    // Cancelling goes on to the sort even with nothing loaded, so the search button appears and
    // can be used on a table of one empty cell.
    QCOMPARE(State(),
             QStringLiteral("SpeedButton1 SpeedButton2 Label2; search usable; count «   »; report empty"));
    QCOMPARE(Extent(), QStringLiteral("1 x 1"));
    QCOMPARE(Cell(0, 0), QString());
    QVERIFY(dialogs_->boxes.empty());
}

void TestMainWindow::loadedExportShowsGuardiansSorted() {
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    QVERIFY(dialogs_->boxes.empty());
    QCOMPARE(State(),
             QStringLiteral("SpeedButton1 SpeedButton2 Label2; search usable; count «   »; report empty"));

    // Fifteen fields, the row number in front, the three pupil columns behind.
    QCOMPARE(Extent(), QStringLiteral("19 x 5"));
    QCOMPARE(Cell(16, 0), QStringLiteral("Nom eleve"));
    QCOMPARE(Cell(17, 0), QStringLiteral("Prénom eleve"));
    QCOMPARE(Cell(18, 0), QStringLiteral("UID eleve"));
    QCOMPARE(Cell(5, 0), QStringLiteral("Prénom"));
    // The row numbers follow the sorted order, with the header as row 0. The rows are not ordered
    // by identifier: jeanpierre.martin comes after marie.martin.
    const QStringList numbers = {"0", "1", "2", "3", "4"};
    const QStringList identifiers = {"Identifiant", "helene.dupont", "jean.martin", "marie.martin",
                                     "jeanpierre.martin"};
    for (int r = 0; r < 5; ++r) {
        QCOMPARE(Cell(0, r), numbers[r]);
        QCOMPARE(Cell(2, r), identifiers[r]);
    }
    QCOMPARE(Cell(5, 1), QStringLiteral("Hélène"));
    QCOMPARE(Cell(17, 1), QStringLiteral("Zoé"));
    QCOMPARE(Cell(14, 4), QStringLiteral("8 place de l'Église"));
    QCOMPARE(Cell(7, 1), QStringLiteral(" ")); // the sort fills the empty cells of data rows
}

void TestMainWindow::loadingShowsStageAndProgressOnScreen() {
    // The warning box opens in the middle of the import: the window is loading.
    QString loadingState;
    bool labelOnScreen = false;
    // Runs inside Load while the box is open. It only notes what it sees and the checks follow
    // after the load, because a failing QCOMPARE in here would leave just this function and not
    // the test.
    dialogs_->whileBoxOpen = [&](const TShownBox &) {
        loadingState = State() + QStringLiteral("; stage «%1»").arg(Control<QLabel>("Label1")->text());
        // What the screen holds, against the same area drawn afresh.
        auto *label = Control<QLabel>("Label1");
        // grabWindow and grab both count from the form's corner, so the label's place in its panel
        // is translated first.
        const QRect area(label->mapTo(form_.get(), QPoint(0, 0)), label->size());
        const QImage onScreen =
            form_->screen()
                ->grabWindow(form_->winId(), area.x(), area.y(), area.width(), area.height())
                .toImage();
        // grab() paints the area anew, while grabWindow reads the pixels that are there. The two
        // agree only if the label had really been painted by then.
        const QImage drawn = form_->grab(area).toImage();
        // Both images are brought to one format first, since images with different formats do not
        // compare equal even when they look the same.
        labelOnScreen =
            onScreen.convertToFormat(QImage::Format_RGB32) == drawn.convertToFormat(QImage::Format_RGB32);
    };
    Load(UiTestFile("liste-sans-separateur.csv"));
    QCOMPARE(loadingState,
             QStringLiteral("SpeedButton1 Label1 ProgressBar1 Label2; count «   »; report empty; "
                            "stage «Chargement du fichier, ...»"));
    QVERIFY2(labelOnScreen, "the stage label was not painted while the load ran");
}

void TestMainWindow::stagesArePaintedInOrder() {
    auto *label = Control<QLabel>("Label1");
    auto *bar = Control<QProgressBar>("ProgressBar1");
    // The recorders are attached before the load and read after it, since the stages are gone
    // again by the time Load returns.
    TPaintRecorder stages(label, [label] { return label->text(); });
    // A progress bar that starts at 0 reports -1 after a reset, which is why -1 is allowed below.
    TPaintRecorder progress(bar, [bar] { return QString::number(bar->value()); });
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    QCOMPARE(stages.Distinct(),
             (QStringList{QString::fromUtf8(kStageLoading), QString::fromUtf8(kStageGuardians),
                          QString::fromUtf8(kStageSorting)}));
    QVERIFY2(!progress.shown.isEmpty(), "the progress bar was never painted during the load");
    // An empty bar (-1) or a position of one of the two steps (11 lines, 11 rows).
    for (const QString &value : progress.shown)
        QVERIFY2(value.toInt() >= -1 && value.toInt() <= 11, qPrintable(value));
}

void TestMainWindow::windowIsRepaintedBeforeAndDuringTheLoad() {
    auto *label = Control<QLabel>("Label1");
    QStringList events;
    // A panel as witness of the window's painting.
    TPaintRecorder panel(Control<QFrame>("Panel3"), [&] {
        // The stage label is visible only during a load, so it tells whether this painting came
        // before or after the load had started to show itself.
        const QString painted =
            label->isVisible() ? QStringLiteral("painted while loading") : QStringLiteral("painted");
        // Repeated paintings count once, or the number of paint events would decide the result.
        if (events.isEmpty() || events.back() != painted)
            events += painted;
        return painted;
    });
    // Each dialog leaves its place to be repainted as it closes, a while
    // after it opened; the warning box opens in the middle of the import.
    const auto leavePlaceToRepaint = [&] {
        // update() only asks for a repaint. The panel is painted when the window next handles its
        // events, so a load that never did so would leave no entry here.
        form_->update();
        QTest::qSleep(50); // the user reads the dialog; the window does not run meanwhile
    };
    dialogs_->onFileDialogClosed = [&] {
        // Paintings from before the choice are dropped, so the sequence starts at the closing of
        // the file dialog.
        events.clear();
        leavePlaceToRepaint();
        events += QStringLiteral("file chosen");
    };
    dialogs_->whileBoxOpen = [&](const TShownBox &) {
        leavePlaceToRepaint();
        events += QStringLiteral("importing");
    };
    Load(UiTestFile("liste-sans-separateur.csv"));
    // Before the load starts (the stage not shown yet), as it starts, and after the box.
    QCOMPARE(events.mid(0, 5),
             (QStringList{QStringLiteral("file chosen"), QStringLiteral("painted"),
                          QStringLiteral("painted while loading"), QStringLiteral("importing"),
                          QStringLiteral("painted while loading")}));
}

void TestMainWindow::separatorWarningIsAPlainBoxAndTheLoadGoesOn() {
    Load(UiTestFile("liste-sans-separateur.csv"));
    QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
    const TShownBox &box = dialogs_->boxes.front();
    QCOMPARE(box.title, QStringLiteral("Vimorel"));
    // The warning is passed with its length, so nothing depends on a null behind its last byte.
    QCOMPARE(box.text, QString::fromUtf8(kSeparatorWarning.data(), kSeparatorWarning.size()));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    // One field per line, in a column the grid does not show (and the sort
    // drops); the data rows all have the same, empty, identifier: one stays.
    QCOMPARE(State(),
             QStringLiteral("SpeedButton1 SpeedButton2 Label2; search usable; count «   »; report empty"));
    // One column, the row number, and two rows: the header and the one data row left after the
    // repeated empty identifiers are dropped.
    QCOMPARE(Extent(), QStringLiteral("1 x 2"));
    QCOMPARE(Cell(0, 0), QStringLiteral("0"));
    QCOMPARE(Cell(0, 1), QStringLiteral("1"));
}

void TestMainWindow::otherFileGetsNoPupilColumnsAndSecondLoadStartsEmpty() {
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    // The second file is narrower and shorter than the first one, so anything left over from the
    // first load would show.
    Load(UiTestFile("liste-classe.csv"));
    // Five separators a line; the repeated identifier has gone, the rest is sorted.
    QCOMPARE(Extent(), QStringLiteral("7 x 4"));
    const QStringList lastNames = {"Nom", "BERNARD", "DURAND", "LEROY"};
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(Cell(0, r), QString::number(r));
        QCOMPARE(Cell(6, r), lastNames[r]);
    }
    // Columns 7 to 18 are no longer shown, so the model cannot be asked for them. They are read
    // from the table itself, where the first file's texts would still lie if the second load had
    // not emptied them.
    for (int c = 7; c < 19; ++c)
        QCOMPARE(form_->MainTable().Cells(c, 1), "");
}

void TestMainWindow::columnsAreFittedToTheirWidestText() {
    auto *grid = Control<QTableView>("StringGrid1");
    const QFontMetricsF metrics(grid->font());
    // The files are loaded one after the other into the same grid, so the second round also shows
    // that widths are fitted again and do not stay at those of the first.
    for (const char *file : {"ENT-Identifiants-petit.csv", "liste-classe.csv"}) {
        Load(UiTestFile(file));
        const QAbstractItemModel *model = grid->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            // Widths are fitted before the sort puts a space into the empty cells.
            qreal widest = 0;
            // The comparison passes over cells that hold a single space. Counting them would make
            // the expected width of an empty column one space wider than what was fitted.
            for (int r = 0; r < model->rowCount(); ++r)
                if (const QString text = Cell(c, r); text != QStringLiteral(" "))
                    widest = std::max(widest, metrics.horizontalAdvance(text));
            QCOMPARE(grid->columnWidth(c), static_cast<int>(std::ceil(widest)) + kColumnMargin);
        }
    }
    // Column 3 of the class list is empty in every row, its header included.
    QCOMPARE(grid->columnWidth(3), 7);
    // What a cell takes around its text (grid line, text margins on both sides)
    // fits in the margin, so that no fitted text is cut short.
    const int textMargin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    QVERIFY2((grid->showGrid() ? 1 : 0) + 2 * textMargin <= kColumnMargin,
             qPrintable(QString::number(textMargin)));
}

void TestMainWindow::failedLoadShowsErrorAndHidesStage_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent-dir/ENT-Identifiants-absent.csv");
    // The folder exists but cannot be read as a file, so this row fails for another reason than
    // the missing file.
    QTest::newRow("folder") << QStringLiteral(VIMOREL_UI_TEST_DATA);
}

void TestMainWindow::failedLoadShowsErrorAndHidesStage() {
    QFETCH(QString, path);
    Load(path);
    QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
    const TShownBox &box = dialogs_->boxes.front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Vimorel"));
    // The path as the system writes it (on Windows with backslashes).
    QVERIFY2(box.text.startsWith(QStringLiteral("Impossible")) &&
                 box.text.contains(QDir::toNativeSeparators(path)),
             qPrintable(box.text));
    // The steps after the error did not run: no search offered; the stage is hidden again.
    QCOMPARE(State(), QStringLiteral("SpeedButton1 Label2; count «   »; report empty"));
    // The grid is back at, or still at, the one empty cell it starts with, so nothing of a failed
    // load is shown.
    QCOMPARE(Extent(), QStringLiteral("1 x 1"));

    // The window goes on.
    Load(UiTestFile("liste-classe.csv"));
    QCOMPARE(Extent(), QStringLiteral("7 x 4"));
}

void TestMainWindow::failedLoadAfterSearchKeepsReportAndButtons() {
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    Click("SpeedButton2");
    // Kept to compare with after the failed load. An error has to leave the report, the count and
    // the disabled search as they were, while a cancelled dialog empties the report, as
    // searchedBackToLoaded shows.
    const QString searched = State();
    Load(QStringLiteral("/nonexistent-dir/absent.csv"));
    QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
    QCOMPARE(State(), searched);
    QCOMPARE(Report(), kExportReport);
}

void TestMainWindow::searchShowsReportAndCount_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<QString>("state");
    QTest::newRow("identifiers export")
        << UiTestFile("ENT-Identifiants-petit.csv") << kExportReport
        << QStringLiteral(
               "SpeedButton1 SpeedButton2 SpeedButton3 SpeedButton4 Label3 Label2; search disabled; "
               "count «1»; report 3 lines");
    // A search without a result still leads to the searched state: the count is 0 and the print
    // and copy buttons appear.
    QTest::newRow("no pair") << UiTestFile("liste-classe.csv") << QStringList()
                             << QStringLiteral(
                                    "SpeedButton1 SpeedButton2 SpeedButton3 SpeedButton4 Label3 Label2; "
                                    "search disabled; count «0»; report empty");
}

void TestMainWindow::searchShowsReportAndCount() {
    QFETCH(QString, file);
    QFETCH(QStringList, report);
    QFETCH(QString, state);
    Load(file);
    Click("SpeedButton2");
    QVERIFY(dialogs_->boxes.empty());
    QCOMPARE(Report(), report);
    QCOMPARE(State(), state);
    // A pair takes three lines, one for each guardian and an empty one, so 3 lines make 1 pair and
    // an empty report makes 0.
    QCOMPARE(form_->DuplicateCount(), static_cast<int>(report.size() / 3));
}

void TestMainWindow::searchedBackToLoaded_data() {
    QTest::addColumn<bool>("chooseFile");
    QTest::newRow("file chosen") << true;
    QTest::newRow("dialog cancelled") << false;
}

void TestMainWindow::searchedBackToLoaded() {
    QFETCH(bool, chooseFile);
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    Click("SpeedButton2");
    if (chooseFile)
        Load(UiTestFile("ENT-Identifiants-petit.csv"));
    else
        CancelLoad();
    // The report is emptied; the count and its caption stay.
    QCOMPARE(State(), QStringLiteral(
                          "SpeedButton1 SpeedButton2 Label3 Label2; search usable; count «1»; report empty"));
    QCOMPARE(Extent(), QStringLiteral("19 x 5"));
    // The search can run again on the same data and has to give the same report, neither doubled
    // nor empty.
    Click("SpeedButton2");
    QCOMPARE(Report(), kExportReport);
}

void TestMainWindow::disabledSearchButtonDoesNothing() {
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    Click("SpeedButton2");
    // The typed line is the witness: had the second click started a search, the report would have
    // been written anew without it.
    TypeIntoReport(QStringLiteral("vu"));
    Click("SpeedButton2");
    QCOMPARE(Report(), kExportReport + QStringList{QStringLiteral("vu")});
}

void TestMainWindow::printsEveryLineBehindThreeSpaces() {
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    Click("SpeedButton2");
    // Text added by hand shows that the print takes what stands in the report now, not what the
    // search once found.
    TypeIntoReport(QStringLiteral("Vérifié par la vie scolaire"));

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    ToPdfFile(printer, dir.filePath(QStringLiteral("rapport.pdf")));
    // The scripted print dialog hands this printer to the form. It is only lent; the test keeps it
    // and reads the file name from it afterwards.
    dialogs_->printer = &printer;
    Click("SpeedButton3");
    QCOMPARE(dialogs_->printDialogs, 1);
    QVERIFY(dialogs_->boxes.empty());
    QVERIFY(QFileInfo::exists(printer.outputFileName()));

    const std::optional<std::vector<TPdfLine>> printed = PdfLines(printer.outputFileName());
    if (!printed)
        QSKIP("pdftotext (poppler-utils) is not installed: the printed text cannot be read back");
    // The empty line between pairs prints as three spaces, which leave no word in the PDF.
    QCOMPARE(Texts(*printed), (QStringList{kExportReport[0], kExportReport[1],
                                           QStringLiteral("Vérifié par la vie scolaire")}));
    const double left =
        PrintedLeft(printer, PrintingFont(Control<QPlainTextEdit>("Memo2")->font()), kPrintIndent);
    for (const TPdfLine &line : *printed) {
        QCOMPARE(line.page, 0);
        // Positions come back from the PDF with rounding, so they are compared with a tolerance of
        // 0.1 and not for equality.
        QVERIFY2(std::abs(line.left - left) < 0.1,
                 qPrintable(QStringLiteral("%1 at %2, not %3").arg(line.text).arg(line.left).arg(left)));
    }
}

void TestMainWindow::printsLongReportOverSeveralPages() {
    QStringList typed;
    for (int i = 1; i <= 100; ++i)
        typed += QStringLiteral("ligne %1").arg(i);
    // The text is set directly, without a load or a search, as printing depends only on what the
    // report holds.
    Control<QPlainTextEdit>("Memo2")->setPlainText(typed.join(QLatin1Char('\n')));

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    ToPdfFile(printer, dir.filePath(QStringLiteral("rapport.pdf")));
    dialogs_->printer = &printer;
    Click("SpeedButton3");
    QVERIFY(dialogs_->boxes.empty());

    const std::optional<std::vector<TPdfLine>> printed = PdfLines(printer.outputFileName());
    if (!printed)
        QSKIP("pdftotext (poppler-utils) is not installed: the printed text cannot be read back");
    QCOMPARE(Texts(*printed), typed);
    // Pages count from 0 here, so a last line on page 1 or later means that at least two pages
    // were printed.
    QVERIFY2(printed->back().page >= 1, "100 lines in 9 points fit on no single page");
    const double left =
        PrintedLeft(printer, PrintingFont(Control<QPlainTextEdit>("Memo2")->font()), kPrintIndent);
    for (const TPdfLine &line : *printed)
        QVERIFY2(std::abs(line.left - left) < 0.1, qPrintable(line.text));
}

void TestMainWindow::printsEmptyReportAsAJob() {
    CancelLoad();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    ToPdfFile(printer, dir.filePath(QStringLiteral("vide.pdf")));
    dialogs_->printer = &printer;
    Click("SpeedButton3");
    QVERIFY(dialogs_->boxes.empty());
    // QFileInfo gives a size of 0 for a missing file too, so this one check covers both that the
    // job wrote its file and that the file is not empty.
    QVERIFY(QFileInfo(printer.outputFileName()).size() > 0);
    // An extra check where pdftotext is present. Without it the test still stands on the file's
    // size, so it is not skipped.
    if (const std::optional<std::vector<TPdfLine>> printed = PdfLines(printer.outputFileName()))
        QCOMPARE(Texts(*printed), QStringList());
}

// Report lines enough for `pages` pages of the printer, each naming its page.
static QString LinesOfPages(QPrinter &printer, const QFont &reportFont, int pages) {
    // The font goes through PrintingFont and is measured on the printer, as for the print itself.
    // Counting with the screen font would give another number of lines per page and shift the page
    // names in the text.
    const QFont font = PrintingFont(reportFont);
    // The fraction is dropped, because a line that fits only in part goes to the next page.
    const int perPage = static_cast<int>(printer.pageRect(QPrinter::DevicePixel).height() /
                                         QFontMetricsF(font, &printer).lineSpacing());
    QStringList lines;
    for (int p = 1; p <= pages; ++p)
        for (int l = 1; l <= perPage; ++l)
            lines += QStringLiteral("page %1, ligne %2").arg(p).arg(l);
    return lines.join(QLatin1Char('\n'));
}

void TestMainWindow::printsTheChosenPagesOfALongReport() {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    ToPdfFile(printer, dir.filePath(QStringLiteral("rapport.pdf")));
    auto *memo = Control<QPlainTextEdit>("Memo2");
    memo->setPlainText(LinesOfPages(printer, memo->font(), 6));
    // "Pages 2 à 3" in the print dialog.
    printer.setPrintRange(QPrinter::PageRange);
    // Has an effect only because the print range was set to PageRange; from and to count from 1.
    printer.setFromTo(2, 3);
    dialogs_->printer = &printer;
    Click("SpeedButton3");
    QVERIFY(dialogs_->boxes.empty());

    const std::optional<int> pages = PdfPageCount(printer.outputFileName());
    if (!pages)
        QSKIP("pdfinfo (poppler-utils) is not installed: the printed pages cannot be counted");
    QCOMPARE(*pages, 2);
    const std::optional<std::vector<TPdfLine>> printed = PdfLines(printer.outputFileName());
    QVERIFY(printed && !printed->empty());
    QCOMPARE(printed->front().text, QStringLiteral("page 2, ligne 1"));
    // Only the part before the comma is compared, as the number of the last line depends on how
    // many lines fit the page.
    QCOMPARE(printed->back().text.section(QLatin1Char(','), 0, 0), QStringLiteral("page 3"));
}

void TestMainWindow::longJobShowsItsProgressAndCanBeCancelled() {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    ToPdfFile(printer, dir.filePath(QStringLiteral("rapport.pdf")));
    auto *memo = Control<QPlainTextEdit>("Memo2");
    // Eight pages make the job long enough for the progress dialog to come up and for a cancel to
    // leave pages unprinted.
    memo->setPlainText(LinesOfPages(printer, memo->font(), 8));
    dialogs_->printer = &printer;

    // The user reads the dialog, then clicks its button.
    QString seen;
    QTimer user;
    // Click below does not return before the job has ended, so the user's part has to come from a
    // timer. It fires when the job lets events through, and that is also how the cancel gets in.
    connect(&user, &QTimer::timeout, [&] {
        // The dialog may not exist yet, or exist without being shown; in both cases the timer
        // simply tries again a millisecond later.
        auto *progress = form_->findChild<QProgressDialog *>(QStringLiteral("PrintProgress"));
        if (!progress || !progress->isVisible())
            return;
        // Stopped before the click, so that a further timeout cannot find the dialog and press the
        // button a second time.
        user.stop();
        auto *cancel = progress->findChild<QPushButton *>();
        seen =
            QStringLiteral("%1 | %2 | %3 | %4")
                .arg(progress->windowTitle(), progress->labelText().section(QLatin1Char(':'), 0, 0).trimmed(),
                     cancel ? cancel->text() : QString())
                .arg(progress->isModal() ? QStringLiteral("modal") : QStringLiteral("not modal"));
        // If the dialog had no button, seen would lack its caption and the comparison below would
        // fail, instead of the test crashing here.
        if (cancel)
            cancel->click();
    });
    user.start(1);
    Click("SpeedButton3");
    QCOMPARE(seen, QStringLiteral("Vimorel | Impression du rapport | Annuler | modal"));
    QVERIFY(dialogs_->boxes.empty()); // a cancelled job is no error
    // The dialog must be gone from the form, not merely hidden, or a later job would find an old
    // one among its children.
    QVERIFY(!form_->findChild<QProgressDialog *>());
    if (const std::optional<int> pages = PdfPageCount(printer.outputFileName())) {
        // At least one page came out before the cancel, and fewer than all 8, so the job really
        // stopped on the way.
        QVERIFY2(*pages >= 1 && *pages < 8, qPrintable(QString::number(*pages)));
    }
}

void TestMainWindow::cancelledPrintDialogPrintsNothing() {
    // No printer stands for a cancelled print dialog: it was opened once, and neither a job nor an
    // error box follows.
    dialogs_->printer = nullptr;
    Click("SpeedButton3");
    QCOMPARE(dialogs_->printDialogs, 1);
    QVERIFY(dialogs_->boxes.empty());
}

void TestMainWindow::refusedPrintJobShowsError() {
    QPrinter printer(QPrinter::HighResolution);
    // The folder does not exist, so the file cannot be created and the job is refused as it
    // starts.
    ToPdfFile(printer, QStringLiteral("/nonexistent-dir/rapport.pdf"));
    dialogs_->printer = &printer;
    Click("SpeedButton3");
    QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
    QCOMPARE(dialogs_->boxes.front().icon, QMessageBox::Critical);
    QCOMPARE(dialogs_->boxes.front().title, QStringLiteral("Vimorel"));
    QVERIFY2(dialogs_->boxes.front().text.startsWith(QStringLiteral("Impossible d'imprimer")),
             qPrintable(dialogs_->boxes.front().text));
}

void TestMainWindow::copiesReportWithCrLfAndLeavesItSelected() {
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    Click("SpeedButton2");
    // Holds a no-break space, which QPlainTextEdit's toPlainText() would turn into an ordinary
    // one. The comparison with the clipboard fails if the copy takes that way.
    const QString typed = QStringLiteral("Vérifié\u00A0: oui");
    TypeIntoReport(typed);
    // Emptied first, so that text left by something else cannot pass for the result.
    QGuiApplication::clipboard()->clear();
    Click("SpeedButton4");

    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringList(kExportReport + QStringList{typed}).join(QStringLiteral("\r\n")));
    const QTextCursor cursor = Control<QPlainTextEdit>("Memo2")->textCursor();
    QCOMPARE(cursor.selectionStart(), 0);
    // characterCount() includes the separator that ends the last paragraph, and no cursor can
    // stand behind it. The end of the text is therefore one less.
    QCOMPARE(cursor.selectionEnd(), Control<QPlainTextEdit>("Memo2")->document()->characterCount() - 1);
}

void TestMainWindow::gridModelStaysConsistentThroughLoads() {
    QAbstractItemModelTester tester(Control<QTableView>("StringGrid1")->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The order takes the model through a cancelled dialog, a wide file, a search, a narrower
    // file, a failed load and a file with the warning box, so that it grows, shrinks and meets an
    // error under the tester's eyes.
    CancelLoad();
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    Click("SpeedButton2");
    Load(UiTestFile("liste-classe.csv"));
    Load(QStringLiteral("/nonexistent-dir/absent.csv"));
    Load(UiTestFile("liste-sans-separateur.csv"));
}

void TestMainWindow::openDialogShowsTheExamplesThenTheLastFolder() {
    QTemporaryDir program;
    // The form gets the path of program as the program's folder, so the examples folder made here
    // is the one it should find.
    QVERIFY(QDir(program.path()).mkdir(QStringLiteral("examples")));
    const QString examples = QDir(program.path()).absoluteFilePath(QStringLiteral("examples"));
    auto dialogs = std::make_unique<TScriptedDialogs>();
    // A reference taken before the move. The script lives on inside the form, so it can still be
    // filled and read here.
    TScriptedDialogs &answers = *dialogs;
    TForm1 form(std::move(dialogs), nullptr, program.path());
    const QString data = QFileInfo(UiTestFile("liste-classe.csv")).absolutePath();
    // The four answers are cancel, a file, cancel, cancel. The folder is noted at each opening,
    // before that opening's answer counts, so the chosen file shows its effect from the third one
    // on.
    for (const QString &answer : {QString(), UiTestFile("liste-classe.csv"), QString(), QString()})
        answers.files.push_back(answer);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    // A cancelled dialog leaves the folder as it was; a chosen file sets it.
    QCOMPARE(answers.fileDialogFolders, (QStringList{examples, examples, data, data}));

    // Without examples beside the program, the dialog's own first folder.
    QTemporaryDir bare;
    auto bareDialogs = std::make_unique<TScriptedDialogs>();
    TScriptedDialogs &bareAnswers = *bareDialogs;
    TForm1 bareForm(std::move(bareDialogs), nullptr, bare.path());
    QTest::mouseClick(bareForm.findChild<QPushButton *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    QCOMPARE(bareAnswers.fileDialogFolders, QStringList{QFileDialog().directory().absolutePath()});
}

void TestMainWindow::givenFileLoadsAsTheButtonDoes() {
    auto *label = Control<QLabel>("Label1");
    TPaintRecorder stages(label, [label] { return label->text(); });
    // The path as given, relative here: its name still makes it an identifiers export.
    const QString previous = QDir::currentPath();
    // A relative path needs a current folder that fits. If the change fails, the test ends here
    // with the folder untouched.
    QVERIFY(QDir::setCurrent(QFileInfo(UiTestFile("ENT-Identifiants-petit.csv")).absolutePath()));
    form_->LoadGivenFile(QStringLiteral("ENT-Identifiants-petit.csv"));
    // Put back at once, before any check can end the test, as the current folder belongs to the
    // whole process.
    QDir::setCurrent(previous);
    QCOMPARE(dialogs_->fileDialogs, 0);
    QVERIFY(dialogs_->boxes.empty());
    QCOMPARE(stages.Distinct(),
             (QStringList{QString::fromUtf8(kStageLoading), QString::fromUtf8(kStageGuardians),
                          QString::fromUtf8(kStageSorting)}));
    QCOMPARE(State(),
             QStringLiteral("SpeedButton1 SpeedButton2 Label2; search usable; count «   »; report empty"));
    QCOMPARE(Extent(), QStringLiteral("19 x 5"));
    QCOMPARE(Cell(16, 0), QStringLiteral("Nom eleve"));
    // The dialog then opens in the given file's folder.
    CancelLoad();
    // The expected folder is absolute although the path was relative and the current folder has
    // changed back since. The form must therefore have worked it out while it loaded.
    QCOMPARE(dialogs_->fileDialogFolders,
             QStringList{QFileInfo(UiTestFile("ENT-Identifiants-petit.csv")).absolutePath()});
}

void TestMainWindow::givenFileFailsAsTheButtonDoes_data() {
    // Uses the same rows as the test of the button, so both ways of loading are tried on the same
    // failures.
    failedLoadShowsErrorAndHidesStage_data();
}

void TestMainWindow::givenFileFailsAsTheButtonDoes() {
    QFETCH(QString, path);
    Load(path);
    form_->LoadGivenFile(path);
    QCOMPARE(dialogs_->boxes.size(), std::size_t{2});
    // The first box comes from the button, the second from LoadGivenFile. Their texts are compared
    // with each other, so the wording can change without touching this test.
    const TShownBox &button = dialogs_->boxes[0], &given = dialogs_->boxes[1];
    QCOMPARE(given.icon, QMessageBox::Critical);
    QCOMPARE(given.title, button.title);
    QCOMPARE(given.text, button.text);
    QCOMPARE(State(), QStringLiteral("SpeedButton1 Label2; count «   »; report empty"));
}

void TestMainWindow::droppedFileLoads_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("on a panel") << QStringLiteral("Panel1");
    QTest::newRow("on the grid") << QStringLiteral("StringGrid1");
    // A text editor takes drops of its own accord and would insert the address as text, so the
    // report is the target where a drop most easily goes astray.
    QTest::newRow("on the report") << QStringLiteral("Memo2");
}

void TestMainWindow::droppedFileLoads() {
    QFETCH(QString, target);
    Load(UiTestFile("liste-classe.csv"));
    // A searched state to begin with, so that the drop finds an earlier count of 0 and the buttons
    // of a search, and has to lead back to the loaded state.
    Click("SpeedButton2");
    auto *widget = Control<QWidget>(qPrintable(target));
    // The events go to the form's window, so the point has to be in its coordinates; 5 pixels in
    // from the corner lies inside the target.
    const QPoint at = widget->mapTo(form_.get(), QPoint(5, 5));
    // Two files: the first loads.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(UiTestFile("ENT-Identifiants-petit.csv")),
                  QUrl::fromLocalFile(UiTestFile("liste-classe.csv"))});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the window and not to the widget, so that Qt itself looks for the widget under the
    // point, as in a real drag. The enter event comes first because Qt passes the drop on to the
    // widget that accepted the drag.
    QCoreApplication::sendEvent(form_->windowHandle(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form_->windowHandle(), &drop);
    QVERIFY(drop.isAccepted());
    // The load may start only after the drop event has returned, so the extent is waited for and
    // not read at once.
    QTRY_COMPARE(Extent(), QStringLiteral("19 x 5"));
    // The one dialog belongs to the Load at the beginning; the drop opened none.
    QCOMPARE(dialogs_->fileDialogs, 1);
    QVERIFY(dialogs_->boxes.empty());
    // Loaded as by the button: the report emptied, no file name written into it.
    QCOMPARE(State(), QStringLiteral(
                          "SpeedButton1 SpeedButton2 Label3 Label2; search usable; count «0»; report empty"));
}

void TestMainWindow::dropDuringALoadIsRefused() {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(UiTestFile("ENT-Identifiants-petit.csv"))});
    const QPoint at = Control<QWidget>("Panel1")->mapTo(form_.get(), QPoint(5, 5));
    // Both begin as true, the wrong answer, so the test also fails if the box never opens and the
    // hook does not run.
    bool entered = true, dropped = true;
    // The warning box opens in the middle of the import.
    dialogs_->whileBoxOpen = [&](const TShownBox &) {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form_->windowHandle(), &enter);
        entered = enter.isAccepted();
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Given to the form directly. After a refused enter the window has no target to pass a
        // drop to, and the form's own refusal would go untested.
        QCoreApplication::sendEvent(form_.get(), &drop);
        dropped = drop.isAccepted();
    };
    Load(UiTestFile("liste-sans-separateur.csv"));
    // Leaves time for a load that the drop might have queued; it would change the extent checked
    // below.
    QTest::qWait(20);
    QVERIFY(!entered);
    QVERIFY(!dropped);
    QCOMPARE(Extent(), QStringLiteral("1 x 2")); // the load that ran, alone
}

void TestMainWindow::inputDuringALoadIsDropped_data() {
    QTest::addColumn<bool>("click");
    QTest::newRow("click on the load button") << true;
    QTest::newRow("text typed into the report") << false;
}

void TestMainWindow::inputDuringALoadIsDropped() {
    QFETCH(bool, click);
    auto *memo = Control<QPlainTextEdit>("Memo2");
    memo->setFocus();
    // Shows that typed keys do reach the report. Without this, an empty report at the end could
    // just mean that it never had the focus.
    QTest::keyClick(memo, Qt::Key_A); // the report takes the keys
    QCOMPARE(memo->toPlainText(), QStringLiteral("a"));
    memo->clear();
    // The user acts as the load begins; the load paints its stages and progress meanwhile.
    dialogs_->onFileDialogClosed = [&] {
        // Acts on the first dialog only. If a queued click got through, the second dialog would
        // otherwise queue a third, and so on.
        if (dialogs_->fileDialogs > 1)
            return;
        // The input is queued and not sent directly, so it arrives as a user's would: whenever the
        // load handles events to paint its stages.
        if (click)
            QueueClick(Control<QPushButton>("SpeedButton1"));
        else
            QueueText(form_.get(), QStringLiteral("xyz"));
    };
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    dialogs_->onFileDialogClosed = nullptr;
    // Input that was merely held back until the end of the load would arrive now and be seen by
    // the checks below.
    QTest::qWait(50);
    QCOMPARE(dialogs_->fileDialogs, 1);
    QCOMPARE(memo->toPlainText(), QString());
    QCOMPARE(Extent(), QStringLiteral("19 x 5"));
    // Input given after the load is the window's again.
    QueueClick(Control<QPushButton>("SpeedButton1"));
    // The queued click is delivered by the event loop, so the second dialog is waited for. It
    // proves that input is dropped only for the length of a load.
    QTRY_COMPARE(dialogs_->fileDialogs, 2);
}

void TestMainWindow::printingWithoutPrinterShowsWhy() {
    Load(UiTestFile("ENT-Identifiants-petit.csv"));
    Click("SpeedButton2");
    // With an error set, the script reports it in place of giving a printer. The box must carry
    // this text unchanged, and the report must still be there afterwards.
    dialogs_->printerError = QStringLiteral("Aucune imprimante n'a été trouvée.");
    Click("SpeedButton3");
    QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
    QCOMPARE(dialogs_->boxes.front().icon, QMessageBox::Critical);
    QCOMPARE(dialogs_->boxes.front().title, QStringLiteral("Vimorel"));
    QCOMPARE(dialogs_->boxes.front().text, dialogs_->printerError);
    QCOMPARE(Report(), kExportReport);
}

QTEST_MAIN(TestMainWindow)
#include "test_unit1.moc"
