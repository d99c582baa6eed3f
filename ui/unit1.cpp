#include "unit1.h"

#include "application.h"
#include "column_widths.h"
#include "grid_model.h"
#include "load/load_operation.h"
#include "progress_bar.h"
#include "qt_text.h"
#include "report_printing.h"
#include "wider_search_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new> // std::bad_alloc
#include <utility>

namespace vimorel {

namespace {

// The window's layout: three panels stacked from the top, the report below them.
constexpr int kPanel1Height = 41, kPanel2Height = 289, kPanel3Height = 41;
constexpr int kStageLabelWidth = 123, kProgressBarWidth = 150;
constexpr int kGridColumnWidth = 64, kGridRowHeight = 24;
// The form's places of the controls that a wider caption may move.
constexpr int kLoadButtonLeft = 408;
constexpr int kCountLeft = 264, kSearchButtonLeft = 360, kPrintButtonLeft = 544, kCopyButtonLeft = 696,
              kWiderSearchButtonLeft = kCopyButtonLeft + 113 + 16;
// What separates two controls that their captions, wider than the form's
// (another font, or the larger size of a scaled display), bring together.
constexpr int kControlGap = 6;

QFont FormFont() {
    const QString preferred = QStringLiteral("MS Sans Serif");
    QFont font(QFontDatabase::hasFamily(preferred)
                   ? preferred
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPixelSize(11);
    return font;
}

QFrame *NewPanel(QWidget *parent, const char *name) {
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

// The form's sizes suit a narrow font: in a wider one a control grows to
// show its whole caption, and keeps its place.
void WidenToCaption(QWidget *control) {
    control->resize(std::max(control->width(), control->sizeHint().width()), control->height());
}

QPushButton *NewButton(QWidget *parent, const char *name, const char *caption, const QRect &geometry) {
    auto *button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(geometry);
    WidenToCaption(button);
    return button;
}

QLabel *NewLabel(QWidget *parent, const char *name, const char *caption) {
    auto *label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The report's lines as the report area's text. An empty line closes a
// paragraph and the other lines are broken inside theirs, so that each pair
// of the report makes one paragraph: a text document spends microseconds per
// paragraph, which a search reporting a hundred thousand pairs would feel.
QString ReportText(const TReport &report) {
    qsizetype size = 0;
    for (const std::string &line : report)
        size += static_cast<qsizetype>(line.size()) + 1;
    QString text(std::max<qsizetype>(size - 1, 0), Qt::Uninitialized);
    QChar *out = text.data();
    for (std::size_t i = 0; i < report.size(); ++i) {
        out = CopyCp1252(report[i], out);
        if (i + 1 < report.size())
            *out++ = report[i].empty() ? QChar(u'\n') : QChar(QChar::LineSeparator);
    }
    return text;
}

// The chosen file: opened by its wide name on Windows, so that any name opens.
TExportFile ExportFileOf(const QString &path) {
#ifdef _WIN32
    std::filesystem::path file(path.toStdWString());
#else
    std::filesystem::path file(QFile::encodeName(path).toStdString());
#endif
    return {std::move(file), path.toStdString()};
}

} // namespace

// Long: it makes the window's controls one after another, each with its place
// and its connections, which reads best as one list.
TForm1::TForm1(std::unique_ptr<TFormDialogs> dialogs, QWidget *parent, const QString &programFolder)
    : QWidget(parent), dialogs_(dialogs ? std::move(dialogs) : std::make_unique<TQtDialogs>()),
      printer_(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Recherche des doublons dans l'ENT"));
    setFont(FormFont());
    move(199, 107);
    resize(908, 588);

    Panel1 = NewPanel(this, "Panel1");
    SpeedButton1 = NewButton(Panel1, "SpeedButton1", "Charger le fichier des identifants ENT",
                             {kLoadButtonLeft, 11, 185, 22});
    Label1 = NewLabel(Panel1, "Label1", "");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->hide();
    stageLabelWidth_ = kStageLabelWidth;
    for (const char *stage : {kStageLoading, kStageGuardians, kStageSorting}) {
        Label1->setText(QString::fromUtf8(stage));
        stageLabelWidth_ = std::max(stageLabelWidth_, Label1->sizeHint().width()); // as WidenToCaption
    }
    Label1->clear();
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(QStringLiteral("Progression du chargement"));
    ProgressBar1->hide();

    Panel2 = NewPanel(this, "Panel2");
    StringGrid1 = new QTableView(Panel2);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setAccessibleName(QStringLiteral("Tableau des comptes"));
    StringGrid1->setFont(GridFont(font())); // measured by single characters, see FitColumnWidths
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setWordWrap(false);
    for (QHeaderView *header : {StringGrid1->horizontalHeader(), StringGrid1->verticalHeader()}) {
        header->hide();
        header->setMinimumSectionSize(0);
        // Fixed sizes: nothing is ever measured per row, which a million rows could not afford.
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    StringGrid1->horizontalHeader()->setDefaultSectionSize(kGridColumnWidth);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    model_ = new TGridModel(table_, this);
    StringGrid1->setModel(model_);

    Panel3 = NewPanel(this, "Panel3");
    SpeedButton2 =
        NewButton(Panel3, "SpeedButton2", "Recherche des doublons", {kSearchButtonLeft, 11, 129, 22});
    SpeedButton3 = NewButton(Panel3, "SpeedButton3", "Imprimer", {kPrintButtonLeft, 8, 113, 22});
    SpeedButton4 = NewButton(Panel3, "SpeedButton4", "Copier les doublons", {kCopyButtonLeft, 8, 113, 22});
    // The wider search's button, right of the report's own.
    SpeedButton5 =
        NewButton(Panel3, "SpeedButton5", "Recherche élargie", {kWiderSearchButtonLeft, 8, 113, 22});
    for (QPushButton *button : {SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
        button->hide();
    Label3 = NewLabel(Panel3, "Label3", kDuplicateCountCaption);
    Label3->setGeometry(112, 16, 150, 13);
    WidenToCaption(Label3);
    Label3->hide();
    Label2 = NewLabel(Panel3, "Label2", "   ");
    Label2->move(kCountLeft, 16); // placed by ArrangeControls
    Label2->adjustSize();
    Label2->setAccessibleDescription(QStringLiteral("Nombre de doublons possibles"));

    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setAccessibleName(QStringLiteral("Rapport des doublons"));
    QFont reportFont(QStringLiteral("Arial"));
    reportFont.setPixelSize(12);
    Memo2->setFont(reportFont);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
#ifndef Q_OS_WIN
    // Qt's own dialog, which speaks the program's language rather than the
    // desktop's; Windows' own speaks its user's.
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
#endif
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails); // the entry reads "csv"
    OpenDialog1->setNameFilter(QStringLiteral("csv (*.csv)"));
    OpenDialog1->setDefaultSuffix(QStringLiteral("csv"));
    examplesFolder_ =
        ExamplesDirectory(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
    if (!examplesFolder_.isEmpty())
        OpenDialog1->setDirectory(examplesFolder_);

    PrintDialog1 = new QPrintDialog(&printer_, this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));

    progress_ = std::make_unique<TProgressBarDriver>(*ProgressBar1);

    ConnectButton(SpeedButton1, &TForm1::SpeedButton1Click);
    ConnectButton(SpeedButton2, &TForm1::SpeedButton2Click);
    ConnectButton(SpeedButton3, &TForm1::SpeedButton3Click);
    ConnectButton(SpeedButton4, &TForm1::SpeedButton4Click);
    ConnectButton(SpeedButton5, &TForm1::SpeedButton5Click);
    // A file dropped anywhere on the window loads, on the report too, which
    // would otherwise take it as text.
    setAcceptDrops(true);
    Memo2->viewport()->installEventFilter(this);
    ArrangeControls();
}

TForm1::~TForm1() {
    // These refer to members, which go before the base class deletes the children.
    delete widerSearch_;
    delete PrintDialog1;
    StringGrid1->setModel(nullptr);
    delete model_;
}

void TForm1::ConnectButton(QPushButton *button, void (TForm1::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
}

// The window's handlers run through here: a failure reaches the user in the
// error box, and the window goes on. What the user clicked or typed while the
// handler blocked the window is dropped before that box: the window did not
// react then, and does not react later.
void TForm1::RunHandler(const std::function<void()> &handler) {
    handlerRunning_ = true;
    const auto over = [this] {
        DiscardPendingInput();
        handlerRunning_ = false;
    };
    RunShowingFailure(
        [&] {
            try {
                handler();
            } catch (...) {
                over();
                throw;
            }
            over();
        },
        *dialogs_, this);
}

// The import's separator warning: it informs, and the import goes on once it is closed.
void TForm1::ShowMessage(std::string_view text) {
    DiscardPendingInput(); // a key pressed during the import would close the box unread
    TMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), Cp1252ToQString(text),
                    QMessageBox::Ok, this);
    dialogs_->ShowMessageBox(box);
}

void TForm1::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    ArrangeControls();
}

void TForm1::closeEvent(QCloseEvent *event) {
    if (widerSearch_ && !widerSearch_->ConfirmUnsavedDecisions()) {
        event->ignore();
        return;
    }
    if (widerSearch_)
        widerSearch_->hide(); // the program ends with this window
    QWidget::closeEvent(event);
}

namespace {

// The first local file among what is dragged, empty when there is none.
QString DraggedFile(const QMimeData *data) {
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                return url.toLocalFile();
    return {};
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent *event) {
    if (!handlerRunning_ && !DraggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TForm1::dropEvent(QDropEvent *event) {
    const QString file = DraggedFile(event->mimeData());
    if (handlerRunning_ || file.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Loaded once the drop is over: the program the file came from waits for its end.
    QTimer::singleShot(0, this, [this, file] { LoadGivenFile(file); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Memo2->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (DraggedFile(drop->mimeData()).isEmpty())
                break; // text: the report's own
            if (event->type() == QEvent::Drop)
                dropEvent(drop);
            else if (!handlerRunning_)
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ArrangeControls() {
    const int w = width();
    Panel1->setGeometry(0, 0, w, kPanel1Height);
    Panel2->setGeometry(0, kPanel1Height, w, kPanel2Height);
    Panel3->setGeometry(0, kPanel1Height + kPanel2Height, w, kPanel3Height);
    const int reportTop = kPanel1Height + kPanel2Height + kPanel3Height;
    Memo2->setGeometry(0, reportTop, w, std::max(0, height() - reportTop));

    // Aligned controls fill their panel inside its border.
    const QRect inner = Panel1->contentsRect();
    ProgressBar1->setGeometry(inner.right() + 1 - kProgressBarWidth, inner.top(), kProgressBarWidth,
                              inner.height());
    // While the stage shows, the load button makes room for it, as far as the
    // panel's left edge; in a window narrower still the stage label narrows.
    int buttonLeft = kLoadButtonLeft;
    if (!Label1->isHidden())
        buttonLeft = std::clamp(ProgressBar1->x() - stageLabelWidth_ - kControlGap - SpeedButton1->width(),
                                std::min(inner.left() + kControlGap, kLoadButtonLeft), kLoadButtonLeft);
    SpeedButton1->move(buttonLeft, SpeedButton1->y());
    const int stageLeft =
        std::max(ProgressBar1->x() - stageLabelWidth_, SpeedButton1->geometry().right() + 1 + kControlGap);
    Label1->setGeometry(stageLeft, inner.top(), std::max(0, ProgressBar1->x() - stageLeft), inner.height());
    StringGrid1->setGeometry(Panel2->contentsRect());

    // The report bar left to right: each control at its place, or further
    // right when the one before it has grown into that place.
    Label2->move(std::max(kCountLeft, Label3->geometry().right() + 3),
                 Label2->y()); // the count follows its caption
    int right = Label2->geometry().right();
    for (const auto &[button, left] :
         {std::pair{SpeedButton2, kSearchButtonLeft}, std::pair{SpeedButton3, kPrintButtonLeft},
          std::pair{SpeedButton4, kCopyButtonLeft}, std::pair{SpeedButton5, kWiderSearchButtonLeft}}) {
        button->move(std::max(left, right + 1 + kControlGap), button->y());
        right = button->geometry().right();
    }
}

// The window handles no input while a handler runs: what must be seen
// during a load is painted at once, the whole window with it (where a dialog was).
void TForm1::SetStage(const char *text) {
    Label1->setText(QString::fromUtf8(text));
    RepaintNow();
}

void TForm1::RepaintNow() {
    repaint();
    PaintPendingChanges();
}

void TForm1::HideStage() {
    Label1->hide();
    ProgressBar1->hide();
    ArrangeControls();
}

void TForm1::SpeedButton1Click() {
    if (const QString folder = lastFolder_.isEmpty() ? examplesFolder_ : lastFolder_; !folder.isEmpty())
        OpenDialog1->setDirectory(folder);
    const std::optional<QString> chosen = dialogs_->ChooseFile(*OpenDialog1);
    RepaintNow(); // where the dialog was, before the load blocks the window
    LoadFile(chosen);
}

void TForm1::LoadGivenFile(const QString &path) {
    if (handlerRunning_)
        return; // never a load within another handler
    RunHandler([this, path] {
        RepaintNow(); // the window as it stands, before the load blocks it
        LoadFile(path);
    });
}

void TForm1::LoadFile(const std::optional<QString> &chosen) {
    if (chosen)
        lastFolder_ = QFileInfo(*chosen).absolutePath();
    if (chosen && widerSearch_ && !widerSearch_->ConfirmUnsavedDecisions())
        return; // the user keeps the table and the decisions made on it
    if (chosen)
        exportPath_ = *chosen;
    // The window's part in the steps: the stage painted as each begins, the
    // grid told of the new extent and fitted to it before the sort.
    class TWindowStages final : public TLoadObserver {
    public:
        explicit TWindowStages(TForm1 &form) : form_(form), change_(std::in_place, *form.model_) {}
        void StepStarting(TLoadStep step, const char *stage) override {
            switch (step) {
            case TLoadStep::Import:
                form_.Label1->show();
                form_.ArrangeControls();
                form_.SetStage(stage);
                form_.progress_->SetProgressVisible(true);
                break;
            case TLoadStep::Sort:
                change_.reset();
                FitColumnWidths(*form_.StringGrid1);
                form_.SetStage(stage);
                form_.Memo2->clear();
                form_.report_.clear();
                break;
            default:
                if (stage)
                    form_.SetStage(stage);
            }
        }

    private:
        TForm1 &form_;
        std::optional<TTableChange> change_; // until the extent is final: the sort keeps it
    };
    try {
        TWindowStages stages(*this);
        if (widerSearch_)
            widerSearch_->TableChanging();
        LoadIdentifiersExport(chosen ? std::optional(ExportFileOf(*chosen)) : std::nullopt, table_,
                              *progress_, *this, stages);
        model_->CellsChanged();
    } catch (...) {
        // The grid shows the table as far as it got; the stage no longer shows
        // as if the load were still running.
        model_->CellsChanged();
        HideStage();
        throw;
    }
    HideStage();
    SpeedButton2->show();
    SpeedButton2->setEnabled(true);
    SpeedButton3->hide();
    SpeedButton4->hide();
    SpeedButton5->show();
    if (widerSearch_)
        widerSearch_->TableChanged(exportPath_);
}

void TForm1::SpeedButton2Click() {
    duplicateCount_ = FindDuplicates(table_, nameTable_, report_);
    Memo2->setPlainText(ReportText(report_));
    SpeedButton2->setEnabled(false);
    SpeedButton3->show();
    SpeedButton4->show();
    Label3->show();
    Label2->setText(QString::number(duplicateCount_));
    Label2->adjustSize();
    ArrangeControls();
}

void TForm1::SpeedButton3Click() {
    QPrinter *printer = dialogs_->ChoosePrinter(*PrintDialog1);
    if (!printer)
        return;
    TPrintProgressDialog progress(this);
    PrintReport(ReportLines(), PrintingFont(Memo2->font()), *printer, std::ref(progress));
}

void TForm1::SpeedButton4Click() {
    Memo2->selectAll();
    // Set by hand: the text edit's own copy puts LF between lines and turns no-break spaces into spaces.
    QGuiApplication::clipboard()->setText(ReportLines().join(QStringLiteral("\r\n")));
}

void TForm1::SpeedButton5Click() {
    if (!widerSearch_)
        widerSearch_ = new TWiderSearchWindow(table_, *dialogs_, this);
    widerSearch_->ShowInFront(exportPath_);
}

QStringList TForm1::ReportLines() const {
    QStringList lines;
    const QTextDocument *document = Memo2->document();
    if (document->isEmpty())
        return lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += block.text().split(QChar::LineSeparator); // a line break typed inside a paragraph
    return lines;
}

} // namespace vimorel
