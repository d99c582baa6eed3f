// A session of the wider search that test_wider_search kills: the window
// opened on the export given, decisions made as a user makes them (a row
// selected, then a key or a button), a line « decided N » on standard output
// after each, and before the next a line read from standard input. The test
// kills it while it waits; the journal must then hold every decision made.
//   vimorel_journal_session EXPORT
#include "ui_test_support.h"
#include "unit1.h"
#include "wider_search_window.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

using namespace vimorel;

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vimorel_journal_session EXPORT\n");
        return 2;
    }
    auto owned = std::make_unique<test::TScriptedDialogs>();
    owned->files.push_back(QString::fromLocal8Bit(argv[1]));
    test::TScriptedDialogs &dialogs = *owned;
    TForm1 form(std::move(owned));
    form.show();
    for (const char *button : {"SpeedButton1", "SpeedButton5"})
        QTest::mouseClick(form.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    TWiderSearchWindow *window = form.WiderSearch();
    if (!window || !dialogs.boxes.empty()) {
        std::fprintf(stderr, "the window did not open without a question\n");
        return 1;
    }
    auto *list = window->findChild<QTableView *>(QStringLiteral("PairList"));
    auto select = [list](int first, int last) {
        list->setCurrentIndex(list->model()->index(first, 0));
        list->selectionModel()->select(
            QItemSelection(list->model()->index(first, 0), list->model()->index(last, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    auto click = [window](const char *name) {
        QTest::mouseClick(window->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
    };
    // The steps, as test_wider_search expects them.
    const std::function<void()> steps[] = {
        [&] {
            select(0, 0);
            QTest::keyClick(list, Qt::Key_D);
        },
        [&] {
            select(4, 4);
            QTest::keyClick(list, Qt::Key_P);
        },
        [&] {
            select(5, 7);
            click("DuplicateButton");
        },
        [&] {
            select(0, 0);
            click("ClearDecisionButton");
        },
    };
    int made = 0;
    for (const auto &step : steps) {
        step();
        std::printf("decided %d\n", ++made);
        std::fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line))
            break;
    }
    window->hide(); // told to end: no question
    return dialogs.boxes.empty() ? 0 : 1;
}
