// The wider search's window on each file of VIMOREL_BENCH_FILES (see
// bench/run.sh), offscreen, beside `vimorel-cli pairs` on the same file:
// - wider_search_open: from the button to the list shown (the search, the
//   groups, the model, the window's next paint); x_cli is its time over the
//   best of three runs of `vimorel-cli pairs FILE > /dev/null`;
// - wider_search_filter: one change of the strength or of the name field,
//   painted; max_ms the slowest;
// - wider_search_select: the selection moved to another pair, the list and
//   the comparison painted; max_ms the slowest;
// - wider_search_decide: a pair marked « pas un doublon », then its decision
//   cleared (each moves it in the decisions file's order, and so numbers the
//   groups anew), the journal's line written, the list painted; max_ms the
//   slowest. The journal left beside the file is removed at the end.
// peak_x_file: the process's peak memory (VmHWM, the load included) over the
// file's size; load_peak_x_file the same after the load, before the window opened.
#include "window_bench_support.h"

#include "pair_list_model.h"
#include "unit1.h"
#include "wider_search_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>

using namespace vimorel;

namespace {

using bench::Seconds;
using bench::TBenchDialogs;
using bench::TClock;

double PeakBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

double CliSeconds(const std::string &file) {
    const std::string command = "'" VIMOREL_CLI "' pairs '" + file + "' > /dev/null";
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = TClock::now();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("vimorel-cli pairs failed on " + file);
        best = std::min(best, Seconds(TClock::now() - start));
    }
    return best;
}

struct TWindow {
    TBenchDialogs *dialogs = nullptr;
    std::unique_ptr<TForm1> form;
    double cliSeconds = 0;
    double fileBytes = 0;
    double loadPeakBytes = 0; // after the load, before the window

    explicit TWindow(const std::string &file) {
        cliSeconds = CliSeconds(file);
        fileBytes = static_cast<double>(std::filesystem::file_size(file));
        form = bench::ShownForm(file, dialogs);
        form->SpeedButton1Click();
        QApplication::processEvents();
        loadPeakBytes = PeakBytes();
        form->SpeedButton5Click();
        QApplication::processEvents();
    }
    TWiderSearchWindow &Wider() { return *form->WiderSearch(); }
};

void Register(const std::string &file) {
    const std::string name = bench::BaseName(file);
    auto window = std::make_shared<std::unique_ptr<TWindow>>();
    auto get = [window, file]() -> TWindow & {
        if (!*window)
            *window = std::make_unique<TWindow>(file);
        return **window;
    };

    benchmark::RegisterBenchmark(
        ("wider_search_open/" + name).c_str(),
        [get](benchmark::State &state) {
            TWindow &w = get();
            double total = 0;
            for (auto _ : state) {
                state.PauseTiming();
                w.Wider().TableChanging(); // as a load does: the next press makes the list anew
                QApplication::processEvents();
                state.ResumeTiming();
                const auto start = TClock::now();
                w.form->SpeedButton5Click();
                QApplication::processEvents();
                total += Seconds(TClock::now() - start);
            }
            const double mean = total / static_cast<double>(state.iterations());
            state.counters["pairs"] = w.Wider().Model().rowCount();
            state.counters["cli_ms"] = w.cliSeconds * 1000;
            state.counters["x_cli"] = mean / w.cliSeconds;
            state.counters["peak_x_file"] = PeakBytes() / w.fileBytes;
            state.counters["load_peak_x_file"] = w.loadPeakBytes / w.fileBytes;
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);

    benchmark::RegisterBenchmark(
        ("wider_search_filter/" + name).c_str(),
        [get](benchmark::State &state) {
            TWindow &w = get();
            auto *nameField = w.Wider().findChild<QLineEdit *>(QStringLiteral("NameFilter"));
            const std::vector<std::function<void()>> changes = {
                [&] { w.Wider().findChild<QRadioButton *>(QStringLiteral("ShowStrong"))->click(); },
                [&] { w.Wider().findChild<QRadioButton *>(QStringLiteral("ShowStrongAndMedium"))->click(); },
                [&] { w.Wider().findChild<QRadioButton *>(QStringLiteral("ShowAllPairs"))->click(); },
                [&] { nameField->setText(QStringLiteral("m")); },
                [&] { nameField->setText(QStringLiteral("mar")); },
                [&] { nameField->setText(QStringLiteral("martin")); },
                [&] { nameField->clear(); },
            };
            std::size_t next = 0;
            std::vector<double> slowest(changes.size(), 0);
            for (auto _ : state) {
                const auto start = TClock::now();
                const std::size_t change = next++ % changes.size();
                changes[change]();
                QApplication::processEvents();
                slowest[change] = std::max(slowest[change], Seconds(TClock::now() - start));
            }
            state.counters["max_ms"] = *std::max_element(slowest.begin(), slowest.end()) * 1000;
            state.counters["max_strength_ms"] =
                *std::max_element(slowest.begin(), slowest.begin() + 3) * 1000;
            state.counters["max_name_ms"] = *std::max_element(slowest.begin() + 3, slowest.end()) * 1000;
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(70);

    benchmark::RegisterBenchmark(
        ("wider_search_select/" + name).c_str(),
        [get](benchmark::State &state) {
            TWindow &w = get();
            auto *list = w.Wider().findChild<QTableView *>(QStringLiteral("PairList"));
            std::mt19937 random(7);
            std::uniform_int_distribution<int> row(0, std::max(0, list->model()->rowCount() - 1));
            double slowest = 0;
            for (auto _ : state) {
                const auto start = TClock::now();
                list->setCurrentIndex(list->model()->index(row(random), 0));
                QApplication::processEvents();
                slowest = std::max(slowest, Seconds(TClock::now() - start));
            }
            state.counters["max_ms"] = slowest * 1000;
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(200);

    benchmark::RegisterBenchmark(
        ("wider_search_decide/" + name).c_str(),
        [get, file](benchmark::State &state) {
            TWindow &w = get();
            auto *list = w.Wider().findChild<QTableView *>(QStringLiteral("PairList"));
            std::mt19937 random(11);
            std::uniform_int_distribution<int> row(0, std::max(0, list->model()->rowCount() - 1));
            double slowest = 0;
            for (auto _ : state) {
                state.PauseTiming();
                list->setCurrentIndex(list->model()->index(row(random), 0));
                QApplication::processEvents();
                state.ResumeTiming();
                for (const TDecision decision : {TDecision::NotDuplicate, TDecision::None}) {
                    const auto start = TClock::now();
                    w.Wider().Decide(decision);
                    QApplication::processEvents();
                    slowest = std::max(slowest, Seconds(TClock::now() - start));
                }
            }
            state.counters["max_ms"] = slowest * 1000;
            const QFileInfo export_(QString::fromStdString(file));
            QFile::remove(export_.absolutePath() + u'/' + export_.completeBaseName() +
                          QStringLiteral(" - décisions.csv.journal"));
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(40);
}

} // namespace

int main(int argc, char **argv) {
    return bench::RunWindowBenchmarks(argc, argv, Register);
}
