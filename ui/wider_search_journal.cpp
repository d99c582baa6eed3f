// The wider search window's journal of the decisions not yet saved
// (wider_search_window.h): each decision appended as it is made, the journal
// removed when the decisions are saved or discarded, a journal found offered
// back.
#include "wider_search_window.h"

#include "application.h"
#include "form_dialogs.h"
#include "pair_list_model.h"
#include "support/errors.h"

#include <QFileInfo>
#include <QPushButton>

#include <chrono> // the journal's times

namespace vimorel {

QString JournalQuestionText(std::size_t decisions, std::size_t unreadableLines) {
    QString text =
        decisions == 1
            ? QStringLiteral("1 décision non enregistrée de la dernière séance a été retrouvée")
            : QStringLiteral("%1 décisions non enregistrées de la dernière séance ont été retrouvées")
                  .arg(decisions);
    if (unreadableLines == 1)
        text += QStringLiteral(" (1 ligne illisible ignorée)");
    else if (unreadableLines > 1)
        text += QStringLiteral(" (%1 lignes illisibles ignorées)").arg(unreadableLines);
    return text + QStringLiteral(". Les reprendre ?");
}

QString TWiderSearchWindow::JournalPath() const {
    return TDecisionsJournal::PathOf(decisionsPath_.isEmpty() ? ProposedDecisionsPath() : decisionsPath_);
}

void TWiderSearchWindow::JournalDecisions(const std::vector<int> &pairs, TDecision decision) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    std::vector<TJournalDecision> lines;
    if (journal_.Path().isEmpty() || journalBehind_) {
        // A journal begun after a failed one, or one that missed a write: every decision not saved.
        pairs_.ForEachUnsaved([&](std::string_view id1, std::string_view id2, TDecision made) {
            lines.push_back({std::string(id1), std::string(id2), made, now});
        });
    } else {
        for (const int pair : pairs) {
            const TPair &p = model_->PairOf(pair);
            lines.push_back({std::string(PairIdentifier(table_, p.first)),
                             std::string(PairIdentifier(table_, p.second)), decision, now});
        }
    }
    const QString path = journal_.Path().isEmpty() ? JournalPath() : journal_.Path();
    try {
        journal_.Append(path, !decisionsPath_.isEmpty(), lines);
        journalBehind_ = false;
    } catch (const TUserError &e) {
        journalBehind_ = true;
        // The decision is made all the same: only a crash could now lose it.
        if (journalFailureShown_)
            return;
        journalFailureShown_ = true;
        QString text = QString::fromUtf8(e.what());
        if (!text.endsWith(u'.'))
            text += u'.';
        text += QStringLiteral(" Les décisions restent dans la fenêtre ; pensez à les enregistrer.");
        TMessageBox box(QMessageBox::Warning, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok,
                        this);
        dialogs_.ShowMessageBox(box);
    }
}

void TWiderSearchWindow::DropJournal() {
    journalFailureShown_ = journalBehind_ = false;
    RunShowingFailure([this] { journal_.Remove(); }, dialogs_, this);
}

void TWiderSearchWindow::DecisionsSaved(const QString &path) {
    decisionsPath_ = path;
    DropJournal();
    // One left beside the file saved by an earlier session speaks of decisions this file now replaces.
    RunShowingFailure([&path] { TDecisionsJournal::RemoveAt(TDecisionsJournal::PathOf(path)); }, dialogs_,
                      this);
}

void TWiderSearchWindow::OfferExportJournal() {
    // Decisions made here first: a journal of another session is offered when they are saved or discarded.
    if (exportPath_.isEmpty() || pairs_.Unsaved())
        return;
    OfferJournal(TDecisionsJournal::PathOf(ProposedDecisionsPath()), false);
}

void TWiderSearchWindow::OfferJournal(const QString &path, bool opened) {
    if (path == journal_.Path())
        return; // this session's own
    RunShowingFailure(
        [&] {
            const std::optional<TJournal> journal = TDecisionsJournal::Read(path);
            if (!journal || journal->decisions.empty())
                return;
            TMessageBox box(QMessageBox::Question, QString::fromUtf8(kApplicationTitle),
                            JournalQuestionText(journal->decisions.size(), journal->unreadableLines),
                            QMessageBox::Yes | QMessageBox::No, isVisible() ? this : parentWidget());
            box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
            box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
            box.setDefaultButton(QMessageBox::Yes);
            // Closed without an answer, the box takes them back: nothing is lost, the close will ask.
            box.setEscapeButton(QMessageBox::Yes);
            dialogs_.ShowMessageBox(box);
            if (box.clickedButton() && box.standardButton(box.clickedButton()) == QMessageBox::No) {
                TDecisionsJournal::RemoveAt(path);
                return;
            }
            std::string baseFailure;
            if (!opened) {
                // Back to where that session stood: its decisions file first, when it had one.
                const QString base = TDecisionsJournal::DecisionsPathOf(path);
                pairs_.Clear();
                if (journal->onTopOfFile && QFileInfo::exists(base)) {
                    try {
                        pairs_.Open(base);
                    } catch (const TUserError &e) {
                        // The journal's decisions are taken back all the same, and it goes on:
                        // a file that no longer reads must not cost them too.
                        baseFailure = e.what();
                    }
                }
                decisionsPath_ = journal->onTopOfFile ? base : QString();
            }
            pairs_.TakeBack(journal->decisions);
            journal_.Continue(path, journal->cutLastLine);
            journalFailureShown_ = journalBehind_ = false;
            model_->DecisionsChanged();
            if (!baseFailure.empty())
                throw TUserError(baseFailure + (baseFailure.ends_with('.') ? "" : ".") +
                                 " Les décisions du journal ont été reprises sans celles de ce fichier.");
        },
        dialogs_, this);
}

} // namespace vimorel
