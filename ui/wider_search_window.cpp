/*
 * Shows the likely duplicate pairs found by the wider search, compares the two accounts of the
 * current pair, and lets the user decide, filter, copy, print, open and save. The pairs and their
 * decisions live in pairs_; the model presents a filtered, sorted view of them, so pairs are
 * handled by pair number and turned into rows only for the view. User actions go through
 * RunHandler, change pairs_ first and then tell the model, whose reset signals bring selection and
 * counts up to date. A table load must be bracketed by TableChanging and TableChanged, because the
 * pairs refer to table rows. Each decision is also journalled until it is saved or discarded, and
 * opening a file or closing the window first asks about unsaved ones.
 */
#include "wider_search_window.h"

#include "application.h"
#include "form_dialogs.h"
#include "pair_comparison.h"
#include "pair_list_model.h"
#include "report_printing.h"
#include "support/errors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace vimorel {

namespace {

QPushButton *NewButton(const char *name, const char *caption, QWidget *parent) {
    auto *button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// A cell as one spreadsheet cell: no tab or line break inside.
QString FlatCell(QString cell) {
    // Characters are replaced one for one, so a CR LF inside a cell becomes two spaces.
    for (QChar &c : cell)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return cell;
}

QFont ListPrintingFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12); // as the main window's report
    return PrintingFont(font);
}

} // namespace

// The strengths come in the order strong, medium, weak: 12 shown, {3, 4, 5} and 2 decided give "12
// paires : 3 fort, 4 moyen, 5 faible" and then "2 décidées". Each arg() fills the lowest marker
// left, so the calls must follow the numbering.
QString PairCountText(std::size_t shown, const std::array<std::size_t, 3> &strengths, std::size_t decided) {
    return QStringLiteral("%1 paires : %2 fort, %3 moyen, %4 faible — %5 décidées")
        .arg(shown)
        .arg(strengths[0])
        .arg(strengths[1])
        .arg(strengths[2])
        .arg(decided);
}

// Turns the decision and copy keys into signals and leaves the work to the window, which knows the
// selection. A handled key returns early, so D and P don't also start the view's search by typed
// letter.
void TPairListView::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy)) {
        Q_EMIT CopyKey();
        return;
    }
    // The keypad flag is masked out so that the keypad's Delete counts as a plain one. Shift is
    // let through for a capital D or P; with Ctrl or Alt the key goes on to the table view.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) {
        switch (event->key()) {
        case Qt::Key_D:
            Q_EMIT DecisionKey(TDecision::Duplicate);
            return;
        case Qt::Key_P:
            Q_EMIT DecisionKey(TDecision::NotDuplicate);
            return;
        case Qt::Key_Delete:
            Q_EMIT DecisionKey(TDecision::None);
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

// Long: it makes the window's controls one after another, each with its place
// and its connections, which reads best as one list.
TWiderSearchWindow::TWiderSearchWindow(const TCellTable &table, TFormDialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), table_(table), dialogs_(dialogs), pairs_(table),
      printer_(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("WiderSearchWindow"));
    setWindowTitle(QStringLiteral("Recherche élargie des doublons"));
    resize(1100, 720);

    // The bar: strength, decided pairs, name, count.
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Afficher :"), this));
    strengths_ = new QButtonGroup(this);
    const struct {
        const char *name, *caption;
        TPairStrength weakest;
    } kStrengthChoices[] = {
        {"ShowAllPairs", "Toutes les paires", TPairStrength::Weak},
        {"ShowStrongAndMedium", "Fort et moyen", TPairStrength::Medium},
        {"ShowStrong", "Fort", TPairStrength::Strong},
    };
    for (const auto &choice : kStrengthChoices) {
        auto *radio = new QRadioButton(QString::fromUtf8(choice.caption), this);
        radio->setObjectName(QLatin1String(choice.name));
        // The button's id is the weakest strength it lets through, which ApplyFilter casts
        // straight back from checkedId().
        strengths_->addButton(radio, static_cast<int>(choice.weakest));
        bar->addWidget(radio);
    }
    strengths_->button(static_cast<int>(TPairStrength::Weak))->setChecked(true);
    bar->addSpacing(16);
    hideDecided_ = new QCheckBox(QStringLiteral("Masquer les paires décidées"), this);
    hideDecided_->setObjectName(QStringLiteral("HideDecided"));
    bar->addWidget(hideDecided_);
    bar->addSpacing(16);
    auto *nameLabel = new QLabel(QStringLiteral("Nom :"), this);
    bar->addWidget(nameLabel);
    nameFilter_ = new QLineEdit(this);
    nameFilter_->setObjectName(QStringLiteral("NameFilter"));
    nameFilter_->setAccessibleName(QStringLiteral("Nom"));
    nameFilter_->setClearButtonEnabled(true);
    // Qt's clear button has no text of its own; a screen reader would find a nameless button.
    for (QToolButton *button : nameFilter_->findChildren<QToolButton *>())
        button->setAccessibleName(QStringLiteral("Effacer le nom"));
    nameLabel->setBuddy(nameFilter_);
    bar->addWidget(nameFilter_);
    bar->addSpacing(16);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("PairCount"));
    bar->addWidget(count_, 1);

    // The list.
    list_ = new TPairListView(this);
    list_->setObjectName(QStringLiteral("PairList"));
    list_->setAccessibleName(QStringLiteral("Paires probables"));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    // Fixed row heights: nothing is measured per row, which half a million pairs could not afford.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    model_ = new TPairListModel(table_, pairs_, this);
    list_->setModel(model_);
    const int kWidths[TPairListModel::kColumnCount] = {55, 55, 200, 200, 60, 130, 110, 130, 110, 100};
    for (int c = 0; c < TPairListModel::kColumnCount; ++c)
        list_->setColumnWidth(c, kWidths[c]);
    list_->horizontalHeader()->setStretchLastSection(true);
    // This must come before sorting is enabled: enabling it sorts at once by the indicated column,
    // and -1 means none.
    list_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // the search's own order
    list_->setSortingEnabled(true);

    // The comparison.
    auto *lower = new QWidget(this);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(new QLabel(QStringLiteral("Comparaison des deux comptes"), lower));
    comparison_ = new QTextBrowser(lower);
    comparison_->setObjectName(QStringLiteral("PairComparison"));
    comparison_->setAccessibleName(QStringLiteral("Comparaison des deux comptes"));
    lowerLayout->addWidget(comparison_);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(list_);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    // The buttons: the decisions take no focus, which stays in the list for the keys.
    auto *buttons = new QHBoxLayout;
    duplicate_ = NewButton("DuplicateButton", "Doublon", this);
    notDuplicate_ = NewButton("NotDuplicateButton", "Pas un doublon", this);
    clearDecision_ = NewButton("ClearDecisionButton", "Effacer la décision", this);
    for (QPushButton *button : {duplicate_, notDuplicate_, clearDecision_}) {
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    open_ = NewButton("OpenDecisionsButton", "Ouvrir des décisions…", this);
    save_ = NewButton("SaveDecisionsButton", "Enregistrer les décisions…", this);
    print_ = NewButton("PrintListButton", "Imprimer la liste", this);
    for (QPushButton *button : {open_, save_, print_})
        buttons->addWidget(button);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    printDialog_ = new QPrintDialog(&printer_, this);
    printDialog_->setObjectName(QStringLiteral("PrintListDialog"));

    connect(strengths_, &QButtonGroup::idClicked, this, [this] { RunHandler([this] { ApplyFilter(); }); });
    connect(hideDecided_, &QCheckBox::toggled, this, [this] { RunHandler([this] { ApplyFilter(); }); });
    connect(nameFilter_, &QLineEdit::textChanged, this, [this] { RunHandler([this] { ApplyFilter(); }); });
    // A reset may give every row another place or remove it, so the pair's number is kept, not its
    // row. The view and its selection model were connected by setModel above and so handle the
    // reset first; the pair is then selected again on a cleared selection.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { pairBeforeReset_ = CurrentPair(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        SelectPair(pairBeforeReset_);
        ShowCounts();
    });
    // The selection model exists only since setModel, and another setModel would replace it,
    // leaving this connection on the old one.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowCurrentPair(); });
    connect(list_, &TPairListView::DecisionKey, this,
            [this](TDecision decision) { RunHandler([this, decision] { Decide(decision); }); });
    connect(list_, &TPairListView::CopyKey, this, [this] { RunHandler([this] { CopySelection(); }); });
    connect(duplicate_, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Decide(TDecision::Duplicate); }); });
    connect(notDuplicate_, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Decide(TDecision::NotDuplicate); }); });
    connect(clearDecision_, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Decide(TDecision::None); }); });
    connect(open_, &QPushButton::clicked, this, [this] { RunHandler([this] { OpenDecisions(); }); });
    connect(save_, &QPushButton::clicked, this, [this] { RunHandler([this] { SaveDecisions(); }); });
    connect(print_, &QPushButton::clicked, this, [this] { RunHandler([this] { PrintList(); }); });

    list_->setFocus();
    ShowCounts();
    // No row change has been signalled yet, so the first call is made by hand; without a current
    // pair it disables the decision buttons.
    ShowCurrentPair();
}

TWiderSearchWindow::~TWiderSearchWindow() {
    delete printDialog_; // it refers to printer_, which goes before the base class deletes the children
    // The model is a child of the window and works on pairs_, a member destroyed before the
    // children are. Detaching the view keeps it from asking the model for rows in between.
    list_->setModel(nullptr);
}

void TWiderSearchWindow::RunHandler(const std::function<void()> &handler) {
    RunShowingFailure(handler, dialogs_, this);
}

// The stale mark is cleared last: if the search throws, the list still counts as stale and the
// next ShowInFront makes it again.
void TWiderSearchWindow::MakeList() {
    pairs_.Search();
    model_->PairsChanged();
    stale_ = false;
}

// The list is remade only when a table change left it stale, so coming back to the window keeps
// the list as it was. The journal is offered last, when the pairs exist to take its decisions and
// the window is visible to own the question box.
void TWiderSearchWindow::ShowInFront(const QString &exportPath) {
    exportPath_ = exportPath;
    if (stale_)
        MakeList();
    show();
    raise();
    activateWindow();
    list_->setFocus();
    OfferExportJournal();
}

// To be called before the table is touched: pairs hold row numbers of table_, and one still shown
// during the load would read rows that have moved or gone.
void TWiderSearchWindow::TableChanging() {
    pairs_.Drop();
    model_->PairsChanged();
    stale_ = true;
}

// A hidden window only notes the new path. Its list stays stale, and the search is put off until
// ShowInFront needs it.
void TWiderSearchWindow::TableChanged(const QString &exportPath) {
    exportPath_ = exportPath;
    if (isVisible()) {
        MakeList();
        OfferExportJournal();
    }
}

void TWiderSearchWindow::ApplyFilter() {
    TPairListModel::TFilter filter;
    // checkedId() is -1 when no button is checked; max turns that into 0 before the cast.
    filter.weakest = static_cast<TPairStrength>(std::max(0, strengths_->checkedId()));
    filter.hideDecided = hideDecided_->isChecked();
    filter.name = nameFilter_->text();
    model_->SetFilter(std::move(filter));
}

void TWiderSearchWindow::ShowCounts() {
    const TPairListModel::TCounts &counts = model_->Counts();
    count_->setText(PairCountText(counts.shown, counts.strengths, counts.decided));
}

// Gives a pair number, or -1 when there is no current row. The row is checked against the model's
// count because the view's index can outlast the rows it was made for.
int TWiderSearchWindow::CurrentPair() const {
    const QModelIndex current = list_->selectionModel()->currentIndex();
    return current.isValid() && current.row() < model_->rowCount() ? model_->PairAt(current.row()) : -1;
}

// Falls back to the first row when the pair is -1 or filtered out, and clears the selection only
// when no row is left.
void TWiderSearchWindow::SelectPair(int pair) {
    int row = model_->RowOf(pair);
    if (row < 0 && model_->rowCount() > 0)
        row = 0;
    if (row < 0) {
        list_->selectionModel()->clear();
        ShowCurrentPair();
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    const bool moves =
        list_->selectionModel()->currentIndex() != index; // then the view tells ShowCurrentPair
    list_->selectionModel()->setCurrentIndex(index,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->scrollTo(index);
    if (!moves)
        ShowCurrentPair();
}

void TWiderSearchWindow::ShowCurrentPair() {
    const int pair = CurrentPair();
    for (QPushButton *button : {duplicate_, notDuplicate_, clearDecision_})
        button->setEnabled(pair >= 0);
    if (pair < 0)
        comparison_->clear();
    else
        comparison_->setHtml(PairComparisonHtml(table_, model_->PairOf(pair)));
}

QString TWiderSearchWindow::ComparisonText() const {
    return comparison_->toPlainText();
}

// Applies one decision to the selected rows, or to the current row when none is selected, then
// moves on to the next undecided pair. Everything about the old rows is worked out before
// pairs_.Decide, since with decided pairs hidden the rows may vanish afterwards.
void TWiderSearchWindow::Decide(TDecision decision) {
    std::vector<int> rows;
    for (const QModelIndex &index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty() && CurrentPair() >= 0)
        rows.push_back(list_->selectionModel()->currentIndex().row());
    if (rows.empty())
        return;
    // selectedRows() promises no order from top to bottom, and front() and back() below are taken
    // as the first and last row.
    std::sort(rows.begin(), rows.end());
    std::vector<int> pairs;
    for (const int row : rows)
        pairs.push_back(model_->PairAt(row));
    // The next pair below the selection without a decision, found before the decided ones may leave the view.
    int next = -1;
    // Clearing a decision looks for no next pair: the selection stays where it was.
    if (decision != TDecision::None)
        for (int row = rows.back() + 1; row < model_->rowCount() && next < 0; ++row)
            if (model_->DecisionOf(model_->PairAt(row)) == TDecision::None)
                next = model_->PairAt(row);
    const int stay = model_->PairAt(rows.back());
    // With rows 4, 5 and 7 decided and hidden, this is 7 + 1 - 3 = 5, the place old row 8 moves up
    // to. If row 7 was the last, only five rows remain and the clamp below gives 4.
    const int rowAfter =
        rows.back() + 1 - static_cast<int>(rows.size()); // where the view continues if they leave
    const TDecision before = model_->DecisionOf(pairs.front());
    const bool renumbered = pairs_.Decide(pairs, decision);
    model_->DecisionMade(pairs, before, renumbered);
    // Comes after pairs_ holds the decision: when the journal must be written whole,
    // JournalDecisions collects every unsaved decision from pairs_, and this one has to be among
    // them.
    JournalDecisions(pairs, decision);
    // In order of preference: the next undecided pair, the last one decided if still shown, the
    // row that took its place, or nothing in an empty list.
    if (next >= 0)
        SelectPair(next);
    else if (model_->RowOf(stay) >= 0)
        SelectPair(stay);
    else if (model_->rowCount() > 0)
        SelectPair(model_->PairAt(std::clamp(rowAfter, 0, model_->rowCount() - 1)));
    else
        SelectPair(-1);
    ShowCounts();
}

namespace {

// The result can be empty when no export is known, so the callers test it before using it as a
// folder.
QString ExportFolder(const QString &exportPath) {
    if (!exportPath.isEmpty())
        return QFileInfo(exportPath).absolutePath();
    return ExamplesDirectory(QCoreApplication::applicationDirPath());
}

void PrepareDialog(QFileDialog &dialog, const QString &folder) {
#ifndef Q_OS_WIN
    // Set ahead of the other properties, which are then applied to the dialog that will really be
    // shown.
    dialog.setOption(QFileDialog::DontUseNativeDialog); // as the main window's: in the program's language
#endif
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("csv (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
}

} // namespace

// Unsaved decisions are settled first, because opening a file changes the decisions held; Cancel
// there ends the opening before any file is asked for.
void TWiderSearchWindow::OpenDecisions() {
    if (!ConfirmUnsavedDecisions())
        return;
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDecisionsDialog"));
    PrepareDialog(dialog, ExportFolder(exportPath_));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const std::optional<QString> chosen = dialogs_.ChooseFile(dialog);
    if (!chosen)
        return;
    pairs_.Open(*chosen); // a malformed file throws: nothing is applied
    // Set only once Open has succeeded, so a failed opening leaves the previous path, from which a
    // new journal's place is derived.
    decisionsPath_ = *chosen;
    model_->DecisionsChanged();
    // Offered after the file is applied: with true, the journal's decisions are put on top of
    // those just read instead of starting from a cleared list.
    OfferJournal(TDecisionsJournal::PathOf(*chosen), true);
}

// Returns false when the user cancels and throws when writing fails, so true means that the file
// was written.
bool TWiderSearchWindow::SaveDecisions() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDecisionsDialog"));
    const QString folder = ExportFolder(exportPath_);
    PrepareDialog(dialog, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(ProposedDecisionsPath());
    const std::optional<QString> chosen = dialogs_.ChooseFile(dialog);
    if (!chosen)
        return false;
    // If this throws, DecisionsSaved is not reached and the journal keeps the decisions.
    pairs_.Save(*chosen);
    DecisionsSaved(*chosen);
    return true;
}

// An export "/data/clients.v2.csv" gives "/data/clients.v2 - décisions.csv", as only the last
// suffix is cut. Without an export name it is "décisions.csv". JournalPath and OfferExportJournal
// build on this path too, so changing the pattern would keep journals already written from being
// found.
QString TWiderSearchWindow::ProposedDecisionsPath() const {
    const QString folder = ExportFolder(exportPath_);
    const QString exportName = exportPath_.isEmpty() ? QString() : QFileInfo(exportPath_).completeBaseName();
    const QString proposed = exportName.isEmpty() ? QStringLiteral("décisions.csv")
                                                  : exportName + QStringLiteral(" - décisions.csv");
    return folder.isEmpty() ? proposed : folder + u'/' + proposed;
}

// Returns true when the caller may go on: nothing was unsaved, or it has now been saved or
// discarded.
bool TWiderSearchWindow::ConfirmUnsavedDecisions() {
    if (!pairs_.Unsaved())
        return true;
    TMessageBox box(
        QMessageBox::Warning, QString::fromUtf8(kApplicationTitle), QString::fromUtf8(kUnsavedDecisionsText),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, isVisible() ? this : parentWidget());
    box.button(QMessageBox::Save)->setText(QStringLiteral("Enregistrer"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Ne pas enregistrer"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Annuler"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    dialogs_.ShowMessageBox(box);
    // A box closed with no button clicked counts as Cancel, which loses nothing.
    switch (box.clickedButton() ? box.standardButton(box.clickedButton()) : QMessageBox::Cancel) {
    case QMessageBox::Save: {
        // Stays false when the file dialog is cancelled or the save throws; the failure is shown
        // here, and the caller then stops instead of closing over unsaved decisions.
        bool saved = false;
        RunShowingFailure([this, &saved] { saved = SaveDecisions(); }, dialogs_, this);
        return saved;
    }
    case QMessageBox::Discard:
        // pairs_ forgets the unsaved decisions before the journal goes, and the model is told last
        // so that it shows what remains.
        pairs_.DropUnsaved();
        DropJournal();
        model_->DecisionsChanged();
        return true;
    default:
        return false;
    }
}

void TWiderSearchWindow::closeEvent(QCloseEvent *event) {
    if (ConfirmUnsavedDecisions())
        event->accept();
    else
        event->ignore();
}

// Holds the headers and then only the rows that pass the filter, in their current sorting, so the
// printed list matches the one on screen.
QStringList TWiderSearchWindow::ShownLines(const QString &separator) const {
    QStringList lines{TPairListModel::Headers().join(separator)};
    for (int row = 0; row < model_->rowCount(); ++row)
        lines += model_->RowCells(row).join(separator);
    return lines;
}

void TWiderSearchWindow::PrintList() {
    QPrinter *printer = dialogs_.ChoosePrinter(*printDialog_);
    if (!printer)
        return;
    TPrintProgressDialog progress(this);
    // std::ref hands over the dialog itself, since a QObject cannot be copied into a callback.
    PrintReport(ShownLines(QStringLiteral(" | ")), ListPrintingFont(), *printer, std::ref(progress));
}

// Copies the headers and the selected rows as tab-separated lines ending in CR LF. With nothing
// selected, the clipboard keeps its content.
void TWiderSearchWindow::CopySelection() {
    std::vector<int> rows;
    for (const QModelIndex &index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    QString text = TPairListModel::Headers().join(u'\t') + QStringLiteral("\r\n");
    for (const int row : rows) {
        QStringList cells = model_->RowCells(row);
        // Flattened before joining: a tab or line break left in a cell would shift the columns or
        // split the row when pasted.
        for (QString &cell : cells)
            cell = FlatCell(cell);
        text += cells.join(u'\t') + QStringLiteral("\r\n");
    }
    QGuiApplication::clipboard()->setText(text);
}

} // namespace vimorel
