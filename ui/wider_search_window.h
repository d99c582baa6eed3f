#pragma once
// The window « Recherche élargie des doublons »: every likely pair of the
// loaded table (likely_pairs.h) in a list that filters and sorts, the two
// accounts of the selected pair side by side, a decision on it with one key,
// the decisions opened from and saved to a decisions file, the list printed
// and copied. The main window owns one and shows it on its button.
//
// Each decision is also appended, as it is made, to the journal of the
// decisions file it will be saved to (TDecisionsJournal, likely_pairs.h): the
// file last opened or saved, or else the one the save dialog proposes beside
// the export. The journal goes when the decisions are saved or discarded; a
// journal found beside the export when the list is shown, or beside a
// decisions file opened, is offered back (wider_search_journal.cpp).
//
// Its handlers run to their end on the window's thread; one that fails shows
// its French message in a message box, and the window goes on.

#include "likely_pairs.h"

#include <array>
#include <functional>

#include <QPrinter>
#include <QStringList>
#include <QTableView>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPrintDialog;
class QPushButton;
class QTextBrowser;

namespace vimorel {

class TFormDialogs;
class TPairListModel;

// The list: D, P and Delete decide, Ctrl+C copies, as the window says.
class TPairListView final : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
Q_SIGNALS:
    void DecisionKey(vimorel::TDecision decision);
    void CopyKey();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TWiderSearchWindow final : public QWidget {
    Q_OBJECT
public:
    // `table` is the main window's, read as the last load left it.
    TWiderSearchWindow(const TCellTable &table, TFormDialogs &dialogs, QWidget *parent = nullptr);
    ~TWiderSearchWindow() override;

    // Shows the window in front, the list made anew first if the table
    // changed since; `exportPath` names the loaded file (empty: none).
    void ShowInFront(const QString &exportPath);
    // The table is about to change: the list lets go of it until made anew.
    void TableChanging();
    // The table has changed: an open window makes its list anew at once.
    void TableChanged(const QString &exportPath);

    // When decisions are unsaved, asks whether to save them; false when the
    // user cancels (or saving fails or is cancelled): the caller stops.
    bool ConfirmUnsavedDecisions();
    bool HasUnsavedDecisions() const { return pairs_.Unsaved(); }

    // The buttons' handlers.
    void Decide(TDecision decision);
    void OpenDecisions();
    bool SaveDecisions(); // false when the dialog is cancelled
    void PrintList();
    void CopySelection();

    const TPairListModel &Model() const { return *model_; }
    // The text the comparison shows, as plain text.
    QString ComparisonText() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void RunHandler(const std::function<void()> &handler);
    void MakeList();
    void ApplyFilter();
    void ShowCounts();
    void ShowCurrentPair();
    void SelectPair(int pair);
    // The file the save dialog proposes: « <export> - décisions.csv » in the export's folder.
    QString ProposedDecisionsPath() const;
    // The journal of the decisions file the decisions will be saved to.
    QString JournalPath() const;
    // Appends a decision on these pairs to the journal; a journal that cannot
    // be written is said once, and the decisions stay in the window.
    void JournalDecisions(const std::vector<int> &pairs, TDecision decision);
    // Removes the journal of the decisions made; a failure is shown, the window goes on.
    void DropJournal();
    void DecisionsSaved(const QString &path);
    // Offers the decisions of the journal at `path` when there is one, for
    // the decisions file just opened (`opened`) or else for the export's list.
    void OfferJournal(const QString &path, bool opened);
    void OfferExportJournal();
    // The header and the pairs shown, their cells joined by `separator`.
    QStringList ShownLines(const QString &separator) const;
    int CurrentPair() const;

    const TCellTable &table_;
    TFormDialogs &dialogs_;
    // The pairs and every decision known, which the list's model reads.
    TLikelyPairs pairs_;
    // The decisions file last opened or saved (empty: none yet).
    QString decisionsPath_;
    TDecisionsJournal journal_;
    bool journalFailureShown_ = false;
    // A write failed: the next append writes every unsaved decision again.
    bool journalBehind_ = false;
    QString exportPath_;
    bool stale_ = true;
    int pairBeforeReset_ = -1;
    QPrinter printer_;

    QButtonGroup *strengths_;
    QCheckBox *hideDecided_;
    QLineEdit *nameFilter_;
    QLabel *count_;
    TPairListView *list_;
    TPairListModel *model_;
    QTextBrowser *comparison_;
    QPushButton *duplicate_, *notDuplicate_, *clearDecision_;
    QPushButton *open_, *save_, *print_;
    QPrintDialog *printDialog_;
};

// « 153 paires : 115 fort, 35 moyen, 3 faible — 12 décidées »
QString PairCountText(std::size_t shown, const std::array<std::size_t, 3> &strengths, std::size_t decided);

// The question asked before unsaved decisions would go.
inline constexpr char kUnsavedDecisionsText[] = "Les décisions n'ont pas été enregistrées.";

// « 3 décisions non enregistrées de la dernière séance ont été retrouvées (1
// ligne illisible ignorée). Les reprendre ? »
QString JournalQuestionText(std::size_t decisions, std::size_t unreadableLines);

} // namespace vimorel
