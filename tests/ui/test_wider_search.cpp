// The wider search's window driven as its user drives it, from the main
// window's button: the list, its filters, decisions by key, decisions files
// opened and saved, the question before unsaved decisions go, print and copy.

#include "decisions/decisions_file.h"
#include "likely_pairs.h"
#include "pair_comparison.h"
#include "pair_list_model.h"
#include "support/durable_file_steps.h"
#include "ui_test_support.h"
#include "unit1.h"
#include "wider_search_window.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

using namespace vimorel;
using namespace vimorel::test;

namespace {

// One account of a plain list (no guardian step): its identifier, names and telephone.
struct TAccount {
    // The pointers are borrowed: an account owns none of its strings, so whatever they point to
    // must outlive it. Literals do; printTwoPages() keeps its made-up identifiers in a vector of
    // their own for this.
    const char *identifier, *firstName, *lastName, *telephone;
};

// Writes a whole export with 15 columns and CR LF line ends. The accents are single bytes (\xE9
// for é), not UTF-8, so names passed in are written byte for byte and should stay ASCII or be
// given in that same encoding. The QVERIFY returns from this helper alone: the test is marked as
// failed, yet its caller runs on.
void WriteAccounts(const QString &path, const std::vector<TAccount> &accounts) {
    QByteArray bytes =
        "Structure;Identifiant;Code d'activation;Profil;Pr\xE9nom;Nom;Date de naissance;Classe;Fonction;"
        "Identifiant tuteur 1;Identifiant tuteur 2;Courriel;T\xE9l\xE9phone;Adresse;Commune\r\n";
    // Each row must keep the header's 15 cells. The seven semicolons after the last name leave six
    // cells empty (birth date, class, function, both guardians, e-mail), which puts the telephone
    // in cell 13; the two at the end leave address and town empty.
    for (const TAccount &a : accounts)
        bytes += QByteArray("0350042A;") + a.identifier + ";;Tuteur;" + a.firstName + ";" + a.lastName +
                 ";;;;;;;" + a.telephone + ";;\r\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty bytes, the same as an empty file, so a comparison
// with known contents fails instead of stopping the program.
QByteArray FileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gathers in memory what WritePairs() puts out piece by piece, so that saveAndReadBack() can
// compare it whole with a file's bytes.
class TStringSink final : public TOutputSink {
public:
    std::string bytes;
    void Append(std::string_view piece) override { bytes += piece; }
};

std::filesystem::path FsPath(const QString &path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The journal's decisions, « identifier 1/identifier 2=décision » in their order, the smaller identifier
// first.
QStringList Journaled(const QString &journalPath) {
    // Read back with the program's own reader rather than parsed here, so the tests see what a
    // recovery would see: one entry for each pair, holding its latest decision.
    const std::optional<TJournal> journal = TDecisionsJournal::Read(journalPath);
    // A missing journal becomes a one-item list, so the QCOMPARE of the caller fails with readable
    // text and no empty optional is dereferenced.
    if (!journal)
        return {QStringLiteral("(aucun journal)")};
    QStringList out;
    // The journal's two identifiers may come in either order. Putting the smaller first gives the
    // same text as Ids(), which the expected lists are built from.
    for (const TJournalDecision &d : journal->decisions)
        out += QString::fromStdString(std::min(d.identifier1, d.identifier2) + '/' +
                                      std::max(d.identifier1, d.identifier2) + '=') +
               (d.decision == TDecision::Duplicate      ? "doublon"
                : d.decision == TDecision::NotDuplicate ? "pas un doublon"
                                                        : "aucune");
    return out;
}

// Adds to the end without touching what is there. recovery() uses it to leave a journal with a
// broken tail, as an interrupted write would.
void AppendBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(bytes);
}

} // namespace

// Each test works on a new main window with scripted dialogs, both made by init(), while the
// folder dir_ is shared by them all. Dialog replies are queued before the action that opens the
// dialog: `files` for file choices, `answers` for questions. The boxes that were shown are then
// read from `boxes`.
class TestWiderSearch : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString export_; // a copy of the sample export, in a folder of the test's own
    // Borrowed from form_, which owns the dialogs. It dangles once form_ is reset, until init()
    // sets it again.
    TScriptedDialogs *dialogs_ = nullptr;
    std::unique_ptr<TForm1> form_;

    // Stops the whole run when no such control exists, so callers use the result without a null
    // check. A renamed control therefore shows up as a fatal message with its name, not as a crash
    // further on.
    template <typename T> T *Control(const char *name) {
        T *control = form_->findChild<T *>(QLatin1String(name));
        if (!control)
            qFatal("no control %s", name);
        return control;
    }
    void Click(const char *name) { QTest::mouseClick(Control<QPushButton>(name), Qt::LeftButton); }
    // The file is queued before the click, because the dialog opened by the click takes its choice
    // from the queue before mouseClick returns.
    void Load(const QString &path) {
        dialogs_->files.push_back(path);
        Click("SpeedButton1");
    }
    // Null until the wider search has been opened in this form; cleanup() checks for that, since a
    // test may end before it.
    TWiderSearchWindow *Window() { return form_->WiderSearch(); }
    TPairListView *List() { return Window()->findChild<TPairListView *>(QStringLiteral("PairList")); }
    const TPairListModel &Model() { return Window()->Model(); }
    // The window open on `path`, its first pair selected.
    void Open(const QString &path) {
        // The list must be loaded first: the button of the wider search is hidden until a load, as
        // buttonStates() checks. A journal left beside the list raises its question in here, so
        // its answer has to be queued before Open() is called.
        Load(path);
        Click("SpeedButton5");
        QVERIFY(Window() && Window()->isVisible());
    }
    // Makes the row current and, with the view's usual selection behaviour, replaces the earlier
    // selection. Tests that need several rows add the others through the selection model
    // afterwards.
    void Select(int row) { List()->setCurrentIndex(List()->model()->index(row, 0)); }
    int CurrentRow() { return List()->currentIndex().row(); }
    // A row is a place in the view, not a pair. PairAt() turns it into the pair's index in the
    // search, so the same row may mean another pair after a sort, a filter or a hidden decision.
    TDecision DecisionAt(int row) { return Model().DecisionOf(Model().PairAt(row)); }
    QString Count() { return Window()->findChild<QLabel *>(QStringLiteral("PairCount"))->text(); }
    // « identifier 1/identifier 2 » of the pair at `row`, the smaller first, as the journal replays it.
    QString Ids(int row) {
        // Goes from the view's row to the pair, then to the identifiers of its two accounts in the
        // loaded table. The result names the pair whatever its row, which lets tests compare lists
        // that are ordered differently.
        const TPair &pair = Model().PairOf(Model().PairAt(row));
        std::string a(PairIdentifier(form_->MainTable(), pair.first)),
            b(PairIdentifier(form_->MainTable(), pair.second));
        if (b < a)
            std::swap(a, b);
        return QString::fromStdString(a + '/' + b);
    }
    // The journal that the decisions made on export_ go to before any save.
    QString ExportJournal() {
        // Built in steps from the export's name: without its extension, then « - décisions.csv »,
        // the file name the save dialog proposes, then « .journal ». A save under that proposed
        // name therefore keeps this same journal path, which recoveryOnTopOfADecisionsFile()
        // relies on.
        return dir_.filePath(QStringLiteral("ENT-Identifiants-exemple - décisions.csv.journal"));
    }
    // The program started again, as after a crash: the window gone without a question.
    void Restart() {
        // Hiding, unlike close(), asks nothing and leaves the journal on disk. init() then makes
        // new dialogs as well, so `boxes` starts empty, and any answer for the next session must
        // be queued after Restart(), not before.
        Window()->hide();
        form_.reset();
        init();
    }
    // For the buttons of the wider search's window, where the other Click() is for those found
    // from the main form by name alone.
    void Click(QWidget *window, const char *name) {
        QTest::mouseClick(window->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Journals and proposed decisions files are placed beside the export, so working on a copy
        // keeps them out of the source tree.
        export_ = dir_.filePath(QStringLiteral("ENT-Identifiants-exemple.csv"));
        QVERIFY(QFile::copy(QStringLiteral(VIMOREL_SOURCE_DIR "/examples/ENT-Identifiants-exemple.csv"),
                            export_));
    }
    // Runs before every test and again from Restart(). The raw pointer has to be taken before the
    // move, which hands the dialogs over to the form.
    void init() {
        auto dialogs = std::make_unique<TScriptedDialogs>();
        dialogs_ = dialogs.get();
        form_ = std::make_unique<TForm1>(std::move(dialogs));
        form_->show();
    }
    // The form goes before the journals are removed, so no window is left that could write
    // another. A journal that stayed would raise the recovery question in the next test's Open()
    // and upset its count of boxes. Saved CSV files are left in place until dir_ itself goes, so a
    // test may find those of an earlier one.
    void cleanup() {
        if (Window())
            Window()->hide(); // no question at the end of a test
        form_.reset();
        // Nor, in the next, the question of the journals this one left.
        for (const QString &journal : QDir(dir_.path()).entryList({QStringLiteral("*.journal")}, QDir::Files))
            QVERIFY(QFile::remove(dir_.filePath(journal)));
    }

    void buttonStates() {
        auto *button = Control<QPushButton>("SpeedButton5");
        QVERIFY(!button->isVisible());
        // An empty name stands for a dialog closed without a choice.
        dialogs_->files.push_back(QString()); // a cancelled dialog loads too
        Click("SpeedButton1");
        QVERIFY(button->isVisible() && button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Recherche élargie"));
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(button->parent()->objectName(), QStringLiteral("Panel3"));
        auto *copy = Control<QPushButton>("SpeedButton4");
        // Both positions are relative to the parent widget, so the check means « to the right of »
        // only while the two buttons share a panel.
        QVERIFY(button->x() > copy->x() + copy->width());
        Load(export_);
        Click("SpeedButton2");
        QVERIFY(button->isVisible() && button->isEnabled());
        Click("SpeedButton5");
        TWiderSearchWindow *window = Window();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Recherche élargie des doublons"));
        QVERIFY(button->isEnabled());
        Click("SpeedButton5");
        // A second click shows the window that is already there. The same pointer and a single
        // child of that type prove that no second window, with decisions of its own, was made.
        QCOMPARE(Window(), window);
        QCOMPARE(form_->findChildren<TWiderSearchWindow *>().size(), 1);
        // The report's own buttons as before.
        QVERIFY(!Control<QPushButton>("SpeedButton2")->isEnabled());
        QVERIFY(Control<QPushButton>("SpeedButton3")->isVisible());
    }

    void listIsTheSearchInOrder() {
        Open(export_);
        // The search is run again here, apart from the window, on the same table; the list must
        // hold the same pairs in the same order, each with its two accounts the same way round.
        const std::vector<TPair> expected = FindLikelyDuplicates(form_->MainTable());
        QCOMPARE(Model().rowCount(), static_cast<int>(expected.size()));
        // The tester listens to the model's signals for as long as it lives and reports a broken
        // row count, index or change as a test failure. It is made before the sorts below so that
        // they are watched too.
        QAbstractItemModelTester tester(List()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int row = 0; row < Model().rowCount(); ++row) {
            const TPair &pair = Model().PairOf(Model().PairAt(row));
            QCOMPARE(pair.first, expected[static_cast<std::size_t>(row)].first);
            QCOMPARE(pair.second, expected[static_cast<std::size_t>(row)].second);
        }
        QCOMPARE(TPairListModel::Headers(),
                 QStringList({"Force", "Groupe", "Raisons", "Preuves", "Rapport", "Nom 1", "Prénom 1",
                              "Nom 2", "Prénom 2", "Décision"}));
        // The last cell is empty, which is how a pair without a decision is shown.
        QCOMPARE(Model().RowCells(0), QStringList({"fort", "1", "mêmes clés", "téléphone, adresse", "oui",
                                                   "BONET", "Claire", "BONNET", "Claire", ""}));
        QCOMPARE(Count(), QStringLiteral("8 paires : 6 fort, 1 moyen, 1 faible — 0 décidées"));
        // A click on a header sorts; the list's own order comes back with no column.
        List()->sortByColumn(TPairListModel::kLastName2, Qt::DescendingOrder);
        QCOMPARE(Model().RowCells(0)[TPairListModel::kLastName2], QStringLiteral("STÉPHANE"));
        // Column -1 means no sort column. Row 0 being pair 0 again shows that sorting rearranges
        // the view and leaves the pairs' own numbers alone.
        List()->sortByColumn(-1, Qt::AscendingOrder);
        QCOMPARE(Model().PairAt(0), 0);
    }

    void groups() {
        // Three accounts of one person make three pairs and one group.
        const std::vector<TPair> pairs = {{1, 2}, {4, 5}, {2, 3}, {1, 3}, {6, 4}};
        QCOMPARE(PairGroups(7, pairs, {0, 1, 2, 3, 4}), std::vector<std::uint32_t>({1, 2, 1, 1, 2}));
    }

    // The window numbers its groups as the file it saves does, and a
    // « pas un doublon », which moves its pair after the others in the file,
    // numbers them anew in the window too: BONET / BONNET, group 1 first, then 8.
    void groupsAreTheSavedFilesBeforeAndAfterADecision() {
        Open(export_);
        // Keyed by the pair's identifiers, not by row, because a decision moves the pair in the
        // file but not in the window.
        const auto shown = [this] {
            std::map<QString, QString> groups;
            for (int row = 0; row < Model().rowCount(); ++row)
                groups[Ids(row)] = Model().RowCells(row)[TPairListModel::kGroup];
            return groups;
        };
        // Saves through the button, then reads the groups back from the file's cells. Each call is
        // a real save: the decisions count as saved afterwards.
        const auto saved = [this](const char *name) {
            const QString path = dir_.filePath(QString::fromUtf8(name));
            dialogs_->files.push_back(path);
            Click(Window(), "SaveDecisionsButton");
            // The pair's identifiers and its group: cells 6, 18 and 1 (« groupe » after « force »).
            std::map<QString, QString> groups;
            // The three bytes dropped belong to the header line, which the loop passes over by
            // starting at 1.
            const QList<QByteArray> lines = FileBytes(path).mid(3).split('\n');
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Trimming takes off the CR that the split at LF leaves. The cells are split at
                // every semicolon, so this works only while no cell before number 18 contains one.
                const QList<QByteArray> cells = lines[i].trimmed().split(';');
                // The text after the last line end splits into a single cell and is left out here.
                if (cells.size() < 19)
                    continue;
                const QString a = QString::fromUtf8(cells[6]), b = QString::fromUtf8(cells[18]);
                groups[std::min(a, b) + u'/' + std::max(a, b)] = QString::fromUtf8(cells[1]);
            }
            return groups;
        };
        QCOMPARE(Model().RowCells(0)[TPairListModel::kLastName2], QStringLiteral("BONNET"));
        QCOMPARE(Model().RowCells(0)[TPairListModel::kGroup], QStringLiteral("1"));
        QCOMPARE(shown(), saved("avant.csv"));
        Select(0);
        QTest::keyClick(List(), Qt::Key_P);
        // With eight pairs, each in a group of its own, the pair refused goes last and takes
        // number 8, while each of the others moves down by one: row 1 goes from 2 to 1. The pair
        // itself stays in row 0 of the window.
        QCOMPARE(Model().RowCells(0)[TPairListModel::kGroup], QStringLiteral("8"));
        QCOMPARE(Model().RowCells(1)[TPairListModel::kGroup], QStringLiteral("1"));
        QCOMPARE(shown(), saved("après.csv"));
        // Cleared, the pair goes back to its place and its number.
        Select(0);
        QTest::keyClick(List(), Qt::Key_Delete);
        QCOMPARE(Model().RowCells(0)[TPairListModel::kGroup], QStringLiteral("1"));
        QCOMPARE(shown(), saved("effacée.csv"));
    }

    // The first column holds the object name of the radio button to click, the last the names
    // expected in « Nom 1 », row by row. The counts are those of the pairs shown, not of the whole
    // search.
    void filters_data() {
        QTest::addColumn<QString>("strength");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("lastNames1");
        QTest::newRow("fort") << "ShowStrong"
                              << ""
                              << "6 paires : 6 fort, 0 moyen, 0 faible — 0 décidées"
                              << QStringList{"BONET", "DE LA TOUR", "DUPOND", "KALIN", "MARTIN", "ROBERT"};
        QTest::newRow("fort et moyen")
            << "ShowStrongAndMedium"
            << "martin"
            << "2 paires : 1 fort, 1 moyen, 0 faible — 0 décidées" << QStringList{"MARTIN", "MARTIN"};
        QTest::newRow("accents aside")
            << "ShowAllPairs"
            << "kälin"
            << "1 paires : 1 fort, 0 moyen, 0 faible — 0 décidées" << QStringList{"KALIN"};
        QTest::newRow("first name, case aside")
            << "ShowAllPairs"
            << "AMINTA"
            << "1 paires : 0 fort, 0 moyen, 1 faible — 0 décidées" << QStringList{"N'DIAYE"};
        QTest::newRow("second name") << "ShowAllPairs"
                                     << "de la tour"
                                     << "1 paires : 1 fort, 0 moyen, 0 faible — 0 décidées"
                                     << QStringList{"DE LA TOUR"};
    }
    void filters() {
        QFETCH(QString, strength);
        QFETCH(QString, name);
        QFETCH(QString, count);
        QFETCH(QStringList, lastNames1);
        Open(export_);
        // The strength and the name apply together: « martin » with strong and medium leaves two
        // pairs, one of each strength. The name may match a first name, or a last name of either
        // account.
        QTest::mouseClick(Window()->findChild<QRadioButton *>(strength), Qt::LeftButton);
        Window()->findChild<QLineEdit *>(QStringLiteral("NameFilter"))->setText(name);
        QCOMPARE(Count(), count);
        QStringList shown;
        for (int row = 0; row < Model().rowCount(); ++row)
            shown += Model().RowCells(row)[TPairListModel::kLastName1];
        QCOMPARE(shown, lastNames1);
    }

    // What the user types folds as the table's names do (the core's fold):
    // case, accents and ligatures aside, whether typed composed or not.
    void typedNamesFoldAsTheTables_data() {
        // The two sides arrive in different forms, the typed text as Unicode and the cell as the
        // table's own bytes, and they must meet in one folded form.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("cell"); // Windows-1252
        QTest::addColumn<bool>("same");
        QTest::newRow("accents") << QStringLiteral("kälin") << QByteArray("K\xC4LIN") << true;
        QTest::newRow("Œ typed") << QStringLiteral("Ducœur") << QByteArray("DUC\x8CUR") << true;
        QTest::newRow("Œ as OE") << QStringLiteral("ducoeur") << QByteArray("DUC\x8CUR") << true;
        QTest::newRow("ß as SS") << QStringLiteral("Straße") << QByteArray("STRASSE") << true;
        // Here É is typed as E followed by a combining accent, while the cell has it as one byte;
        // both must fold to the same bytes.
        QTest::newRow("accents typed apart")
            << QStringLiteral("E\u0301loi\u0308se") << QByteArray("\xC9lo\xEFse") << true;
        QTest::newRow("’ typed") << QStringLiteral("l’hermite") << QByteArray("L\x92HERMITE") << true;
        // The typographic apostrophe folds to itself and not to the straight one, so the two
        // spellings stay different names.
        QTest::newRow("' is not ’") << QStringLiteral("l'hermite") << QByteArray("L\x92HERMITE") << false;
        QTest::newRow("another letter") << QStringLiteral("kalim") << QByteArray("KALIN") << false;
    }
    void typedNamesFoldAsTheTables() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, cell);
        QFETCH(bool, same);
        // Two overloads are at work: one takes what was typed, the other a view of the cell's
        // bytes. The view borrows from `cell`, which lives until the end of the test.
        const QByteArray folded = QByteArray::fromStdString(FoldedName(typed));
        const QByteArray ofCell = QByteArray::fromStdString(
            FoldedName(std::string_view(cell.constData(), static_cast<std::size_t>(cell.size()))));
        if (same)
            QCOMPARE(folded, ofCell);
        else
            QVERIFY2(folded != ofCell, folded.constData());
    }

    // After « D » or « P » the selection moves on to the next pair without a decision, so a user
    // can go down the list with one key. Clearing a decision leaves the selection where it is.
    void decisionsByKey() {
        Open(export_);
        QCOMPARE(CurrentRow(), 0);
        Select(2);
        QTest::keyClick(List(), Qt::Key_D);
        QCOMPARE(DecisionAt(2), TDecision::Duplicate);
        QCOMPARE(CurrentRow(), 3);
        Select(1);
        QTest::keyClick(List(), Qt::Key_P);
        QCOMPARE(DecisionAt(1), TDecision::NotDuplicate);
        QCOMPARE(CurrentRow(), 3); // the next without a decision: row 2 has one
        QCOMPARE(Model().RowCells(1)[TPairListModel::kDecision], QStringLiteral("pas un doublon"));
        QCOMPARE(Count(), QStringLiteral("8 paires : 6 fort, 1 moyen, 1 faible — 2 décidées"));
        Select(1);
        QTest::keyClick(List(), Qt::Key_Delete);
        QCOMPARE(DecisionAt(1), TDecision::None);
        QCOMPARE(CurrentRow(), 1);
        // The buttons do the same; hidden decided pairs leave the view.
        Window()->findChild<QCheckBox *>(QStringLiteral("HideDecided"))->setChecked(true);
        // Pair 2, a strong one, was the only decided pair and is now hidden: 8 - 1 = 7 pairs and 6
        // - 1 = 5 strong. The number decided is 0 because it counts the pairs shown.
        QCOMPARE(Count(), QStringLiteral("7 paires : 5 fort, 1 moyen, 1 faible — 0 décidées"));
        Select(0);
        // Kept before the click, since the decided pair leaves the view and the rows below move
        // up. The pair that was in row 1 must then be the current one, in whatever row it has now.
        const int next = Model().PairAt(1);
        QTest::mouseClick(Window()->findChild<QPushButton *>(QStringLiteral("DuplicateButton")),
                          Qt::LeftButton);
        QCOMPARE(Model().PairAt(CurrentRow()), next);
        QCOMPARE(Count(), QStringLiteral("6 paires : 4 fort, 1 moyen, 1 faible — 0 décidées"));
        QVERIFY(Window()->HasUnsavedDecisions());
        // Several pairs selected: each gets the decision.
        Window()->findChild<QCheckBox *>(QStringLiteral("HideDecided"))->setChecked(false);
        Select(5);
        // Adds a row to the selection without changing the current one, as a click with Ctrl does.
        List()->selectionModel()->select(List()->model()->index(6, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(List(), Qt::Key_P);
        QCOMPARE(DecisionAt(5), TDecision::NotDuplicate);
        QCOMPARE(DecisionAt(6), TDecision::NotDuplicate);
        // The move starts after the whole selection: rows 5 and 6 have just been decided, so row 7
        // is next.
        QCOMPARE(CurrentRow(), 7);
    }

    void comparison() {
        Open(export_);
        Select(3); // KALIN Marc and KÄLIN Marc: e-mail, telephone and address agree
        const QString text = Window()->ComparisonText();
        QVERIFY2(text.contains(QStringLiteral("Courriel")) && text.contains(QStringLiteral("marc.kalin")),
                 qPrintable(text));
        QCOMPARE(text.count(QString::fromUtf8(kAgreeingMark)), 4); // courriel, téléphone, adresse, commune
        // Marks the letter that differs in both texts, and A against Ä counts as a difference here
        // although the names fold alike in the search.
        const TMarkedTexts marked = MarkDifferingLetters(QStringLiteral("KALIN"), QStringLiteral("KÄLIN"));
        QCOMPARE(marked.first, QStringLiteral("K<u><b>A</b></u>LIN"));
        QCOMPARE(marked.second, QStringLiteral("K<u><b>Ä</b></u>LIN"));
        // The texts are aligned before they are compared. Place by place, « Aminta » and « Aminata
        // » would differ in their last three letters; aligned, only the added « a » is marked.
        QCOMPARE(MarkDifferingLetters(QStringLiteral("Aminta"), QStringLiteral("Aminata")).second,
                 QStringLiteral("Amin<u><b>a</b></u>ta"));
    }

    // The saved file is held against three other ways to the same bytes: WritePairs() called
    // directly, a second TLikelyPairs that opens the file, and the command line given it with
    // --known. A change in the format made in one place alone breaks one of these comparisons.
    void saveAndReadBack() {
        Open(export_);
        QTest::keyClick(List(), Qt::Key_D); // row 0, then row 1
        Select(4);
        QTest::keyClick(List(), Qt::Key_P);
        const QString saved = dir_.filePath(QStringLiteral("saved.csv"));
        dialogs_->files.push_back(saved);
        QTest::mouseClick(Window()->findChild<QPushButton *>(QStringLiteral("SaveDecisionsButton")),
                          Qt::LeftButton);
        // The name proposed is taken from the loaded export and lies in its folder; the test then
        // saves under another name.
        QCOMPARE(dialogs_->proposedFiles.back(),
                 dir_.filePath(QStringLiteral("ENT-Identifiants-exemple - décisions.csv")));
        QVERIFY(!Window()->HasUnsavedDecisions());
        // The bytes the command line writes with these decisions.
        const TCellTable &table = form_->MainTable();
        const std::vector<TPair> pairs = FindLikelyDuplicates(table);
        TKnownPairs known;
        // Each known decision needs a source, a file and a line. This one is made up, and the
        // bytes still match the window's file, so the source does not show in what is written.
        const TDecisionSource source{known.AddFile({}), 1};
        known.Add(PairIdentifier(table, pairs[0].first), PairIdentifier(table, pairs[0].second),
                  TDecision::Duplicate, source);
        known.Add(PairIdentifier(table, pairs[4].first), PairIdentifier(table, pairs[4].second),
                  TDecision::NotDuplicate, source);
        TStringSink sink;
        // Weak is the lowest of the three strengths, so all eight pairs are written, as the window
        // saves them whatever it shows.
        WritePairs(table, pairs, known, TPairStrength::Weak, TOutputFormat::Csv, sink);
        QCOMPARE(FileBytes(saved), QByteArray::fromStdString(sink.bytes));
        // Read back as --known reads it, each pair with its decision; written again, the same bytes.
        const TKnownPairs read = ReadKnownPairs(FsPath(saved));
        // Every pair is looked up, not just the two decided, so a decision that landed on another
        // pair would be noticed.
        for (std::size_t i = 0; i < pairs.size(); ++i)
            QCOMPARE(
                read.Decision(PairIdentifier(table, pairs[i].first), PairIdentifier(table, pairs[i].second)),
                i == 0   ? TDecision::Duplicate
                : i == 4 ? TDecision::NotDuplicate
                         : TDecision::None);
        TLikelyPairs again(table);
        again.Search();
        again.Open(saved);
        QCOMPARE(QByteArray::fromStdString(again.FileBytes()), FileBytes(saved));
        // And the command line itself, given the saved file.
        QProcess cli;
        // The arguments go as a list, with no shell between, so paths with spaces or accents need
        // no quoting.
        cli.start(QStringLiteral(VIMOREL_CLI),
                  {QStringLiteral("pairs"), QStringLiteral("--known"), saved, export_});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(cli.readAllStandardOutput(), FileBytes(saved));
    }

    void saveFailureKeepsTheDecisions() {
        Open(export_);
        QTest::keyClick(List(), Qt::Key_D);
        // The folder « absent » does not exist, so the file cannot be made at its place.
        dialogs_->files.push_back(dir_.filePath(QStringLiteral("absent/décisions.csv")));
        QTest::mouseClick(Window()->findChild<QPushButton *>(QStringLiteral("SaveDecisionsButton")),
                          Qt::LeftButton);
        QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
        QVERIFY2(dialogs_->boxes[0].text.startsWith(QStringLiteral("Impossible d'enregistrer les décisions")),
                 qPrintable(dialogs_->boxes[0].text));
        QVERIFY(Window()->HasUnsavedDecisions());
        QCOMPARE(DecisionAt(0), TDecision::Duplicate);
    }

    // A save that fails at some step (made to fail through the file layer's
    // test hook): the old file keeps its bytes, no temporary file stays, the
    // decisions stay unsaved, and the user reads why, in French.
    void saveFailureKeepsTheOldFile_data() {
#ifdef _WIN32
        const qulonglong diskFull = 112, accessDenied = 5; // ERROR_DISK_FULL, ERROR_ACCESS_DENIED
#else
        const qulonglong diskFull = ENOSPC, accessDenied = EACCES;
#endif
        // The step is carried as an int and compared as one in the hook below.
        QTest::addColumn<int>("step");
        QTest::addColumn<qulonglong>("error");
        QTest::addColumn<QString>("start");
        // Only the start of the message is given: %1 becomes the path in the platform's own form,
        // and what follows, the system's own explanation, differs between platforms.
        QTest::newRow("disque plein à l'écriture")
            << int(detail::TFileStep::Write) << diskFull
            << QStringLiteral(
                   "Le disque est plein : les décisions n'ont pas été enregistrées dans le fichier « %1 » (");
        QTest::newRow("remplacement refusé")
            << int(detail::TFileStep::Rename) << accessDenied
            << QStringLiteral("Impossible d'enregistrer les décisions dans le fichier « %1 » : ");
    }
    void saveFailureKeepsTheOldFile() {
        QFETCH(int, step);
        QFETCH(qulonglong, error);
        QFETCH(QString, start);
        Open(export_);
        QTest::keyClick(List(), Qt::Key_D);
        const QString saved = dir_.filePath(QStringLiteral("gardé - décisions.csv"));
        dialogs_->files.push_back(saved);
        // A first save that succeeds, to have an old file whose bytes can be compared after the
        // failure.
        QVERIFY(Window()->SaveDecisions());
        const QByteArray old = FileBytes(saved);
        Select(4);
        // This decision writes its journal line now, before the hook is set. Made under the hook,
        // it would go through the same failing steps, and the journal would raise a message of its
        // own.
        QTest::keyClick(List(), Qt::Key_P);
        // The folder before the save, the decision's journal in it.
        const QStringList files = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        {
            // The fault lasts as long as `hook` does, hence the block: it covers the save and
            // nothing after it. A default TStepFault lets a step go through, so only the step
            // under test fails.
            const detail::TFileStepHookScope hook([&](detail::TFileStep at) {
                return int(at) == step ? detail::TStepFault{static_cast<unsigned long>(error)}
                                       : detail::TStepFault{};
            });
            dialogs_->files.push_back(saved);
            QTest::mouseClick(Window()->findChild<QPushButton *>(QStringLiteral("SaveDecisionsButton")),
                              Qt::LeftButton);
        }
        QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
        QCOMPARE(dialogs_->boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(dialogs_->boxes[0].text.startsWith(start.arg(QDir::toNativeSeparators(saved))),
                 qPrintable(dialogs_->boxes[0].text));
        QVERIFY(Window()->HasUnsavedDecisions());
        QCOMPARE(DecisionAt(4), TDecision::NotDuplicate);
        QCOMPARE(FileBytes(saved), old);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), files);
        // Both rows of data use this name, and cleanup() removes journals alone; without this the
        // second row would begin with the first one's file.
        QVERIFY(QFile::remove(saved));
    }

    void openDecisions() {
        Open(export_);
        Select(5);
        QTest::keyClick(List(), Qt::Key_D);
        const QString saved = dir_.filePath(QStringLiteral("open.csv"));
        dialogs_->files.push_back(saved);
        QVERIFY(Window()->SaveDecisions());
        Select(5);
        // Clearing is a change like any other: the decisions now differ from the file, so opening
        // a file asks first. That is the question the Discard below answers.
        QTest::keyClick(List(), Qt::Key_Delete);
        // Good: the file's decisions in place of those made.
        dialogs_->answers.push_back(QMessageBox::Discard);
        dialogs_->files.push_back(saved);
        QTest::mouseClick(Window()->findChild<QPushButton *>(QStringLiteral("OpenDecisionsButton")),
                          Qt::LeftButton);
        QCOMPARE(DecisionAt(5), TDecision::Duplicate);
        QVERIFY(!Window()->HasUnsavedDecisions());
        // Malformed: the reader's message, naming file and line; nothing applied.
        const QString malformed = dir_.filePath(QStringLiteral("malformed.csv"));
        QByteArray bytes = FileBytes(saved);
        // Replaces every « doublon » with a word the reader does not know. The rest of the file
        // stays as it was saved, so that word is what the reader stops at.
        bytes.replace("doublon", "peut-être");
        QFile file(malformed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed before the window reads it, so that the buffered bytes are on disk.
        file.close();
        // Drops the question of the first opening. The single box counted below is then the error
        // alone, which also shows that nothing was asked this time, as nothing was unsaved.
        dialogs_->boxes.clear();
        dialogs_->files.push_back(malformed);
        QTest::mouseClick(Window()->findChild<QPushButton *>(QStringLiteral("OpenDecisionsButton")),
                          Qt::LeftButton);
        QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
        QCOMPARE(dialogs_->boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(dialogs_->boxes[0].text.contains(QStringLiteral("malformed.csv")) &&
                     dialogs_->boxes[0].text.contains(QStringLiteral("ligne 7")),
                 qPrintable(dialogs_->boxes[0].text));
        // The decisions from before the failed opening are still there, so a bad file changes
        // nothing.
        QCOMPARE(DecisionAt(5), TDecision::Duplicate);
    }

    void questionOnClose() {
        Open(export_);
        QTest::keyClick(List(), Qt::Key_D);
        dialogs_->answers.push_back(QMessageBox::Cancel);
        // close() returns false when the window refuses to go, which is what « Annuler » must
        // bring about.
        QVERIFY(!Window()->close());
        QCOMPARE(dialogs_->boxes.back().text, QStringLiteral("Les décisions n'ont pas été enregistrées."));
        QList<QMessageBox::StandardButton> buttons = dialogs_->boxes.back().buttons;
        // Sorted by their values so that the check does not depend on the order in which the box
        // lists them. The expected list below is written in that same rising order.
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(buttons, QList<QMessageBox::StandardButton>(
                              {QMessageBox::Save, QMessageBox::Cancel, QMessageBox::Discard}));
        QVERIFY(Window()->isVisible() && Window()->HasUnsavedDecisions());
        // The program's close asks too; « Annuler » keeps it open.
        dialogs_->answers.push_back(QMessageBox::Cancel);
        // The main window's close goes through the same question, for decisions that belong to the
        // window of the wider search.
        QVERIFY(!form_->close());
        QVERIFY(form_->isVisible());
        dialogs_->answers.push_back(QMessageBox::Discard);
        QVERIFY(Window()->close());
        // Discarding takes the decisions back as well as closing; otherwise the main window would
        // still have something to ask about just below.
        QCOMPARE(DecisionAt(0), TDecision::None);
        QVERIFY(form_->close()); // nothing left to ask
    }

    void questionOnLoadAndRecomputation() {
        const QString first = dir_.filePath(QStringLiteral("liste.csv")),
                      second = dir_.filePath(QStringLiteral("liste2.csv"));
        // Two persons with two accounts each, so the search finds two pairs, DUPONT then MARTIN.
        const std::vector<TAccount> accounts = {{"dupont.a", "Jean", "DUPONT", "0601"},
                                                {"dupont.b", "Jean", "DUPONT", "0601"},
                                                {"martin.a", "Paul", "MARTIN", "0603"},
                                                {"martin.b", "Paul", "MARTIN", "0603"}};
        WriteAccounts(first, accounts);
        std::vector<TAccount> more = accounts;
        // Added at the end of the file, yet listed first by the search. MARTIN thus moves from row
        // 1 to row 2, and a decision kept by row number would end up on DUPONT.
        more.push_back({"abel.a", "Marc", "ABEL", "0602"});
        more.push_back({"abel.b", "Marc", "ABEL", "0602"});
        WriteAccounts(second, more);
        Open(first);
        Select(1);
        QCOMPARE(Model().RowCells(1)[TPairListModel::kLastName1], QStringLiteral("MARTIN"));
        QTest::keyClick(List(), Qt::Key_D);
        // « Annuler »: nothing is loaded.
        dialogs_->answers.push_back(QMessageBox::Cancel);
        Load(second);
        // The header counts as a row: four accounts make 5, and the six of the second list make 7
        // below.
        QCOMPARE(form_->MainTable().RowCount(), 5);
        QVERIFY(Window()->HasUnsavedDecisions());
        // « Enregistrer »: saved, then loaded; the decision stays with its pair.
        const QString saved = dir_.filePath(QStringLiteral("liste - décisions.csv"));
        dialogs_->answers.push_back(QMessageBox::Save);
        // The order of the two matters: the load's dialog takes its file first, and the save that
        // follows from the question takes the next one.
        dialogs_->files.push_back(second);
        dialogs_->files.push_back(saved);
        Click("SpeedButton1");
        QVERIFY(QFile::exists(saved));
        QCOMPARE(form_->MainTable().RowCount(), 7);
        QCOMPARE(Model().rowCount(), 3);
        QStringList decided;
        for (int row = 0; row < Model().rowCount(); ++row)
            decided += Model().RowCells(row)[TPairListModel::kLastName1] + u' ' +
                       Model().RowCells(row)[TPairListModel::kDecision];
        // A pair without a decision ends in a space, since its decision cell is empty.
        QCOMPARE(decided, QStringList({"ABEL ", "DUPONT ", "MARTIN doublon"}));
        // « Ne pas enregistrer »: loaded, back to the decisions last saved.
        Select(0);
        QTest::keyClick(List(), Qt::Key_D);
        dialogs_->answers.push_back(QMessageBox::Discard);
        Load(second);
        QCOMPARE(Model().rowCount(), 3);
        QCOMPARE(DecisionAt(0), TDecision::None);
        // MARTIN's decision was saved before this load, so it is read as the last saved state and
        // survives, while the one just made on ABEL is dropped.
        QCOMPARE(DecisionAt(2), TDecision::Duplicate);
        QVERIFY(!Window()->HasUnsavedDecisions());
    }

    void copy() {
        Open(export_);
        Select(0);
        // Rows 0 and 7 are selected with a gap between them, so the copy must take the selected
        // rows and not the range from first to last.
        List()->selectionModel()->select(List()->model()->index(7, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
        // Cells are parted by tabs and lines end in CR LF, with the headers first. Empty cells
        // keep their tabs, as at the end of both rows and for the missing evidence of the second,
        // so the columns stay aligned when pasted.
        QCOMPARE(
            QGuiApplication::clipboard()->text(),
            QStringLiteral(
                "Force\tGroupe\tRaisons\tPreuves\tRapport\tNom 1\tPrénom 1\tNom 2\tPrénom 2\tDécision\r\n"
                "fort\t1\tmêmes clés\ttéléphone, adresse\toui\tBONET\tClaire\tBONNET\tClaire\t\r\n"
                "faible\t8\tune lettre\t\tnon\tN'DIAYE\tAminta\tN'DIAYE\tAminata\t\r\n"));
    }

    void printTwoPages() {
        const QString path = dir_.filePath(QStringLiteral("homonymes.csv"));
        std::vector<TAccount> accounts;
        std::vector<std::string> identifiers;
        // All the identifiers are made before any c_str() is taken. Adding to the vector can move
        // its strings, and with a short string its characters too, so pointers taken in this same
        // loop could be left dangling.
        for (int i = 0; i < 16; ++i)
            identifiers.push_back("paul.martin" + std::to_string(i));
        for (const std::string &identifier : identifiers)
            accounts.push_back({identifier.c_str(), "Paul", "MARTIN", ""});
        WriteAccounts(path, accounts);
        Open(path);
        // Sixteen accounts of one name pair up each with each: 16 × 15 / 2 = 120.
        QCOMPARE(Model().rowCount(), 120);
        const QString pdf = dir_.filePath(QStringLiteral("liste.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // The printer belongs to this test and the dialogs merely point to it, so nothing may be
        // printed through them after the test returns.
        dialogs_->printer = &printer;
        TDialogWatchdog watchdog;
        QTest::mouseClick(Window()->findChild<QPushButton *>(QStringLiteral("PrintListButton")),
                          Qt::LeftButton);
        QVERIFY(!watchdog.Fired());
        // The page count and the lines are optional: where the PDF cannot be read back, these
        // checks are left out and the test still passes.
        if (const std::optional<int> pages = PdfPageCount(pdf))
            QCOMPARE(*pages, 2);
        if (const auto lines = PdfLines(pdf)) {
            const QStringList texts = Texts(*lines);
            // 120 pairs and one line of headers, so the headers are printed once and not again on
            // the second page.
            QCOMPARE(texts.size(), 121);
            QCOMPARE(texts.front(),
                     QStringLiteral("Force | Groupe | Raisons | Preuves | Rapport | Nom 1 | Prénom 1 | "
                                    "Nom 2 | Prénom 2 | Décision"));
            QCOMPARE(texts.back(),
                     QStringLiteral("moyen | 1 | mêmes clés | | oui | MARTIN | Paul | MARTIN | Paul |"));
            // Pages are numbered from 0 here, so the last line is on the second page.
            QCOMPARE(lines->back().page, 1);
        }
    }

    void journalAsDecisionsAreMade() {
        Open(export_);
        // Opening a list writes nothing beside it; the journal begins with the first decision.
        QVERIFY(!QFile::exists(ExportJournal()));
        QTest::keyClick(List(), Qt::Key_D);
        QCOMPARE(Journaled(ExportJournal()), QStringList{Ids(0) + "=doublon"});
        // No decisions file has been saved or opened yet, so this journal stands on its own and
        // not on top of a file.
        QVERIFY(!TDecisionsJournal::Read(ExportJournal())->onTopOfFile);
        // Several pairs at once: one write, a line each; a decision cleared is a line too.
        Select(5);
        List()->selectionModel()->select(List()->model()->index(6, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(List(), Qt::Key_P);
        Select(0);
        QTest::keyClick(List(), Qt::Key_Delete);
        // Pair 0 was decided, then cleared. It keeps the place of its first line and shows its
        // last decision, so it comes first, as « aucune ».
        QCOMPARE(Journaled(ExportJournal()),
                 QStringList({Ids(0) + "=aucune", Ids(5) + "=pas un doublon", Ids(6) + "=pas un doublon"}));
        const QByteArray bytes = FileBytes(ExportJournal());
        // One line for the first decision, two for the pairs decided together and one for the
        // clearing make 4; with the header, 5.
        QCOMPARE(bytes.count('\n'), 5); // the header and four decisions
        // Of the accounts, their identifiers alone: no name, e-mail, telephone or town.
        for (const char *personal : {"BONET", "Claire", "@", "0699", "Lorient", "KALIN"})
            QVERIFY2(!bytes.contains(personal), personal);
        // Saved: the journal goes; the next decision goes beside the file saved, on top of it.
        const QString saved = dir_.filePath(QStringLiteral("enregistré.csv"));
        dialogs_->files.push_back(saved);
        Click(Window(), "SaveDecisionsButton");
        QVERIFY(!QFile::exists(ExportJournal()));
        Select(2);
        QTest::keyClick(List(), Qt::Key_D);
        // Deciding again does not bring back the journal beside the export, so a later start would
        // find no stale one there.
        QVERIFY(!QFile::exists(ExportJournal()));
        QCOMPARE(Journaled(TDecisionsJournal::PathOf(saved)), QStringList{Ids(2) + "=doublon"});
        QVERIFY(TDecisionsJournal::Read(TDecisionsJournal::PathOf(saved))->onTopOfFile);
        // « Ne pas enregistrer »: the journal goes too.
        dialogs_->answers.push_back(QMessageBox::Discard);
        QVERIFY(Window()->close());
        QVERIFY(!QFile::exists(TDecisionsJournal::PathOf(saved)));
        QCOMPARE(dialogs_->boxes.size(), std::size_t{1}); // the question alone, no failure
    }

    void recovery_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("takenBack");
        QTest::newRow("Oui") << int(QMessageBox::Yes) << true;
        QTest::newRow("Non") << int(QMessageBox::No) << false;
        // With NoButton no answer is queued at all, and the decisions are expected back as with «
        // Oui ».
        QTest::newRow("closed without an answer: nothing lost") << int(QMessageBox::NoButton) << true;
    }
    void recovery() {
        QFETCH(int, answer);
        QFETCH(bool, takenBack);
        Open(export_);
        QTest::keyClick(List(), Qt::Key_D); // row 0
        Select(4);
        QTest::keyClick(List(), Qt::Key_P);
        Select(4);
        QTest::keyClick(List(), Qt::Key_D); // the same pair again: one decision, the later
        // Two pieces are added: a whole line that cannot be read, and the start of a line without
        // its end.
        AppendBytes(ExportJournal(),
                    "illisible\n2024-05-01T10:22:3"); // a line of nonsense, a write cut short
        Restart();
        if (answer != QMessageBox::NoButton)
            dialogs_->answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
        Open(export_);
        QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
        // Three keys make two decisions, as the second on pair 4 replaces the first. One
        // unreadable line is reported although two pieces were added: the last one, without a line
        // end, passes for a write cut short and is not counted.
        QCOMPARE(dialogs_->boxes[0].text,
                 QStringLiteral("2 décisions non enregistrées de la dernière séance ont "
                                "été retrouvées (1 ligne illisible ignorée). Les "
                                "reprendre ?"));
        QCOMPARE(dialogs_->boxes[0].buttons,
                 QList<QMessageBox::StandardButton>({QMessageBox::Yes, QMessageBox::No}));
        QCOMPARE(dialogs_->boxes[0].buttonTexts, QStringList({"Oui", "Non"}));
        const TDecision expected = takenBack ? TDecision::Duplicate : TDecision::None;
        QCOMPARE(DecisionAt(0), expected);
        QCOMPARE(DecisionAt(4), expected);
        QCOMPARE(DecisionAt(1), TDecision::None);
        QCOMPARE(Window()->HasUnsavedDecisions(), takenBack);
        // After « Non » the journal is removed, so the same question does not come back at each
        // start. After « Oui » it stays, because the decisions are still in no decisions file.
        QCOMPARE(QFile::exists(ExportJournal()), takenBack);
        // Shown again, no question: the journal is this session's, or gone.
        Click("SpeedButton5");
        QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
        if (!takenBack)
            return;
        // Further decisions go on in the same journal, the cut line left whole.
        Select(2);
        QTest::keyClick(List(), Qt::Key_P);
        const std::optional<TJournal> journal = TDecisionsJournal::Read(ExportJournal());
        QVERIFY(journal);
        // The new decision has to start on a line of its own. The cut piece is thereby ended and
        // becomes a full line that cannot be read, which brings the count from 1 to 2.
        QCOMPARE(journal->unreadableLines, std::size_t{2});
        QCOMPARE(Journaled(ExportJournal()),
                 QStringList({Ids(0) + "=doublon", Ids(4) + "=doublon", Ids(2) + "=pas un doublon"}));
        // They count as unsaved: the close asks.
        dialogs_->answers.push_back(QMessageBox::Discard);
        QVERIFY(Window()->close());
        QCOMPARE(dialogs_->boxes.back().text, QString::fromUtf8(kUnsavedDecisionsText));
        QVERIFY(!QFile::exists(ExportJournal()));
    }

    void recoveryOnTopOfADecisionsFile() {
        Open(export_);
        QTest::keyClick(List(), Qt::Key_D); // row 0, saved where the dialog proposes
        const QString proposed = dir_.filePath(QStringLiteral("ENT-Identifiants-exemple - décisions.csv"));
        dialogs_->files.push_back(proposed);
        QVERIFY(Window()->SaveDecisions());
        Select(3);
        QTest::keyClick(List(), Qt::Key_P);
        // The journal holds what was decided since the save and no more: pair 0 is in the file,
        // pair 3 in the journal. A recovery needs both.
        QCOMPARE(Journaled(ExportJournal()), QStringList{Ids(3) + "=pas un doublon"});
        Restart();
        // The file saved first, then the journal's decision.
        dialogs_->answers.push_back(QMessageBox::Yes);
        Open(export_);
        // The first 40 characters are enough to check that the text is in the singular, « 1
        // décision non enregistrée ».
        QCOMPARE(dialogs_->boxes.at(0).text.left(40),
                 QStringLiteral("1 décision non enregistrée de la dernièr"));
        QCOMPARE(DecisionAt(0), TDecision::Duplicate);
        QCOMPARE(DecisionAt(3), TDecision::NotDuplicate);
        QVERIFY(Window()->HasUnsavedDecisions());
        // Saved elsewhere: that file's journal, offered when the file is opened.
        const QString other = dir_.filePath(QStringLiteral("autre.csv"));
        dialogs_->files.push_back(other);
        QVERIFY(Window()->SaveDecisions());
        // Saving under another name removes the journal at the old place, since all it held is now
        // in the new file.
        QVERIFY(!QFile::exists(ExportJournal()));
        Select(6);
        QTest::keyClick(List(), Qt::Key_D);
        QCOMPARE(Journaled(TDecisionsJournal::PathOf(other)), QStringList{Ids(6) + "=doublon"});
        Restart();
        Open(export_);
        QVERIFY(dialogs_->boxes.empty()); // none beside the export
        // Queued after Open(), as the question is now expected from opening the decisions file and
        // not from loading the export.
        dialogs_->answers.push_back(QMessageBox::Yes);
        dialogs_->files.push_back(other);
        Click(Window(), "OpenDecisionsButton");
        QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
        // Pairs 0 and 3 come from the file itself and pair 6 from the journal beside it.
        QCOMPARE(DecisionAt(0), TDecision::Duplicate);
        QCOMPARE(DecisionAt(3), TDecision::NotDuplicate);
        QCOMPARE(DecisionAt(6), TDecision::Duplicate);
        QVERIFY(Window()->HasUnsavedDecisions());
    }

    // The decisions file under the journal no longer reads: the journal's
    // decisions are taken back without it, and the journal is kept going.
    void recoveryOverADamagedDecisionsFile() {
        Open(export_);
        const QString proposed = dir_.filePath(QStringLiteral("ENT-Identifiants-exemple - décisions.csv"));
        dialogs_->files.push_back(proposed);
        QTest::keyClick(List(), Qt::Key_D); // row 0
        QVERIFY(Window()->SaveDecisions());
        Select(3);
        QTest::keyClick(List(), Qt::Key_P);
        Restart();
        QFile damaged(proposed);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The literal is cut in two because a hexadecimal escape takes in all the hexadecimal
        // digits that follow, and the « c » of « cisions » is one: without the cut, \xA9 would run
        // on into it.
        damaged.write("ni en-t\xC3\xAAtes ni d\xC3\xA9"
                      "cisions\n");
        damaged.close();
        dialogs_->answers.push_back(QMessageBox::Yes);
        Open(export_);
        // First the question about the journal, then the message that the decisions file could not
        // be read.
        QCOMPARE(dialogs_->boxes.size(), std::size_t{2});
        QVERIFY2(dialogs_->boxes[1].text.endsWith(
                     QStringLiteral("Les décisions du journal ont été reprises sans celles de ce fichier.")),
                 qPrintable(dialogs_->boxes[1].text));
        // Pair 0's decision was in the damaged file alone, so it cannot come back; pair 3's was in
        // the journal.
        QCOMPARE(DecisionAt(0), TDecision::None);
        QCOMPARE(DecisionAt(3), TDecision::NotDuplicate);
        QVERIFY(Window()->HasUnsavedDecisions());
        Select(6);
        QTest::keyClick(List(), Qt::Key_D);
        QCOMPARE(Journaled(ExportJournal()), QStringList({Ids(3) + "=pas un doublon", Ids(6) + "=doublon"}));
    }

    void journalThatCannotBeWritten() {
        Open(export_);
        {
            // A full disk (ENOSPC, ERROR_DISK_FULL).
            const unsigned long diskFull = QSysInfo::productType() == QLatin1String("windows") ? 112 : 28;
            // Fails each write while leaving the other steps alone. The scope ends before the
            // third decision, which then finds room again.
            detail::TFileStepHookScope hook([diskFull](detail::TFileStep step) {
                return step == detail::TFileStep::Write ? detail::TStepFault{diskFull, 0}
                                                        : detail::TStepFault{};
            });
            QTest::keyClick(List(), Qt::Key_D); // row 0
            QTest::keyClick(List(), Qt::Key_D); // row 1
        }
        // Both decisions failed to reach the journal, but the user is told at the first failure
        // and not again at each key.
        QCOMPARE(dialogs_->boxes.size(), std::size_t{1}); // said once
        const QString text = dialogs_->boxes[0].text;
        QVERIFY2(text.startsWith(
                     QStringLiteral("Le disque est plein : le journal des décisions n'a pas été écrit")) &&
                     text.endsWith(
                         QStringLiteral("Les décisions restent dans la fenêtre ; pensez à les enregistrer.")),
                 qPrintable(text));
        QCOMPARE(DecisionAt(0), TDecision::Duplicate);
        QCOMPARE(DecisionAt(1), TDecision::Duplicate);
        QVERIFY(Window()->HasUnsavedDecisions());
        // Room again: the journal holds every decision not saved (in no particular order).
        QTest::keyClick(List(), Qt::Key_P); // row 2
        QStringList journaled = Journaled(ExportJournal());
        QStringList expected = {Ids(0) + "=doublon", Ids(1) + "=doublon", Ids(2) + "=pas un doublon"};
        journaled.sort();
        expected.sort();
        QCOMPARE(journaled, expected);
    }

    // The program killed as a crash, a power cut or a forced logout would end
    // it, after a few of its decisions: the next one offers them back.
    void killedSessionOffersItsDecisions_data() {
        QTest::addColumn<int>("killAfter");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QList<int>>("decisions"); // per row, as TDecision
        // One number for each of the eight rows, compared with the decisions as integers after the
        // recovery.
        QTest::newRow("after the first")
            << 1 << "1 décision non enregistrée de la dernière séance a été retrouvée"
            << QList<int>{1, 0, 0, 0, 0, 0, 0, 0};
        // Five decisions are announced while four rows end up with one: a pair whose last entry
        // clears its decision is counted too, and the clearing is replayed like the others.
        QTest::newRow("after four, three pairs in one")
            << 4
            << "5 décisions non enregistrées de la dernière séance ont "
               "été retrouvées"
            << QList<int>{0, 0, 0, 0, 2, 1, 1, 1};
    }
    void killedSessionOffersItsDecisions() {
        QFETCH(int, killAfter);
        QFETCH(QString, question);
        QFETCH(QList<int>, decisions);
        // The other program writes its journal in a folder of its own, away from dir_, and the
        // folder goes when the test ends.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString copy = folder.filePath(QStringLiteral("ENT-Identifiants-exemple.csv"));
        QVERIFY(QFile::copy(export_, copy));
        QProcess session;
        // The child's error output goes straight to the test's own, so its messages are seen when
        // the test fails, while its standard output stays free for the markers.
        session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        session.start(QStringLiteral(VIMOREL_JOURNAL_SESSION), {copy});
        QVERIFY2(session.waitForStarted(60000), qPrintable(session.errorString()));
        QByteArray output;
        // The two programs go in step: the child reports each decision with « decided N » and the
        // test sends a line end to let it make the next. After the last one nothing is sent, so
        // the kill comes before any further decision.
        for (int made = 1; made <= killAfter; ++made) {
            const QByteArray marker = "decided " + QByteArray::number(made) + '\n';
            const QDeadlineTimer deadline(120000); // a first program in a fresh Wine prefix is slow
            // Output may come in pieces, so it is gathered until the whole marker is there. The
            // marker's line end keeps « decided 1 » from matching « decided 10 ». The loop also
            // ends if the child stops or two minutes pass, and the check below then tells which.
            while (!output.contains(marker) && session.state() == QProcess::Running &&
                   !deadline.hasExpired()) {
                session.waitForReadyRead(1000);
                output += session.readAllStandardOutput();
                output.replace('\r', ""); // Windows' text mode writes CR LF
            }
            QVERIFY2(output.contains(marker), qPrintable(QStringLiteral("state %1, output: %2")
                                                             .arg(int(session.state()))
                                                             .arg(QString::fromLocal8Bit(output))));
            if (made < killAfter)
                session.write("\n");
        }
        // kill() gives the child no chance to close its windows or files, unlike terminate(). What
        // comes back below must already have been in the journal.
        session.kill();
        QVERIFY(session.waitForFinished(60000));
        QCOMPARE(session.exitStatus(), QProcess::CrashExit);
        dialogs_->answers.push_back(QMessageBox::Yes);
        Open(copy);
        QCOMPARE(dialogs_->boxes.size(), std::size_t{1});
        QCOMPARE(dialogs_->boxes[0].text, question + QStringLiteral(". Les reprendre ?"));
        // All rows are compared, so a decision given back to the wrong pair fails the test as well
        // as one that is lost.
        QList<int> applied;
        for (int row = 0; row < Model().rowCount(); ++row)
            applied += static_cast<int>(DecisionAt(row));
        QCOMPARE(applied, decisions);
        QVERIFY(Window()->HasUnsavedDecisions());
        dialogs_->answers.push_back(QMessageBox::Discard);
        QVERIFY(Window()->close());
    }

    void accessibleNames() {
        Open(export_);
        // The names a screen reader would speak, for the main window and the wider search
        // together.
        const struct {
            QWidget *widget;
            const char *name;
        } kNamed[] = {
            {Control<QTableView>("StringGrid1"), "Tableau des comptes"},
            {Control<QPlainTextEdit>("Memo2"), "Rapport des doublons"},
            {Control<QProgressBar>("ProgressBar1"), "Progression du chargement"},
            {List(), "Paires probables"},
            {Window()->findChild<QTextBrowser *>(QStringLiteral("PairComparison")),
             "Comparaison des deux comptes"},
            {Window()->findChild<QLineEdit *>(QStringLiteral("NameFilter")), "Nom"},
            {Window()->findChild<QPushButton *>(QStringLiteral("DuplicateButton")), "Doublon"},
            {Control<QPushButton>("SpeedButton5"), "Recherche élargie"},
        };
        for (const auto &named : kNamed) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(named.widget);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), QString::fromUtf8(named.name));
        }
        // Every control of both windows has a name.
        QList<QWidget *> controls = form_->findChildren<QWidget *>();
        // The window of the wider search is a child of the form, so one search for widgets covers
        // both. Only visible buttons, line edits and scrolling areas are held to having a name;
        // labels and containers are not.
        for (QWidget *control : controls) {
            if (!control->isVisible() ||
                !(qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control) ||
                  qobject_cast<QAbstractItemView *>(control) || qobject_cast<QAbstractScrollArea *>(control)))
                continue;
            // The parts a view makes for itself lie two levels below it, such as a scroll bar in
            // its container, and are skipped by looking at the grandparent. qobject_cast takes a
            // null grandparent and gives null back, so direct children of a top-level window are
            // still checked.
            if (qobject_cast<QHeaderView *>(control) ||
                (control->parentWidget() &&
                 qobject_cast<QAbstractScrollArea *>(control->parentWidget()->parentWidget())))
                continue; // a view's own headers, scroll bars and corner
            // The object's name and class are printed on failure, so the control that lacks an
            // accessible name can be found.
            QVERIFY2(
                !QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty(),
                qPrintable(control->objectName() + u' ' + QLatin1String(control->metaObject()->className())));
        }
    }
};

// Makes the application object and runs the private slots as tests. The .moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestWiderSearch)
#include "test_wider_search.moc"
