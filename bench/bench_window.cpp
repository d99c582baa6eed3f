// The window's own handlers on each file of VIMOREL_BENCH_FILES (see
// bench/run.sh), offscreen: the whole load operation (dialog answered at once,
// import, guardian step, repeated identifiers, numbering, column widths, sort,
// grid reset, progress and stage repaints, then the window's next paint),
// the column widths alone (on the table as the load fits it), the search (report into the text area and its
// paint included) and a jump of the grid to another place with its repaint. The counter x_wc_l is the mean
// time of one operation divided by the fastest of a few `wc -l` on the file.
#include "window_bench_support.h"

#include "column_widths.h"
#include "grid_model.h"
#include "unit1.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

#include <chrono>
#include <iostream>
#include <memory>
#include <random>

using namespace vimorel;

namespace {

using bench::Seconds;
using bench::TBenchDialogs;
using bench::TClock;

// One window per file, loaded once for the benchmarks that need a loaded table.
struct TWindow {
    TBenchDialogs *dialogs = nullptr;
    std::unique_ptr<TForm1> form;
    double wcSeconds = 0;
    bool loaded = false;

    explicit TWindow(const std::string &file) {
        form = bench::ShownForm(file, dialogs);
        QApplication::processEvents();
        wcSeconds = bench::WcLSeconds(file);
    }
    template <class T> T *Control(const char *name) { return form->findChild<T *>(QLatin1String(name)); }
    bool Load(benchmark::State &state) {
        dialogs->error.clear();
        Control<QPushButton>("SpeedButton1")->click();
        loaded = dialogs->error.isEmpty();
        if (!loaded)
            state.SkipWithError(dialogs->error.toStdString().c_str());
        return loaded;
    }
};

// Times the iterations and reports their mean against wc -l.
template <class F> void Timed(benchmark::State &state, TWindow &window, F &&step) {
    const auto start = TClock::now();
    for (auto _ : state)
        step();
    const double mean = Seconds(TClock::now() - start) / static_cast<double>(state.iterations());
    state.counters["rows"] = window.form->MainTable().RowCount() - 1;
    state.counters["x_wc_l"] = mean / window.wcSeconds;
}

void Register(const std::string &file) {
    const std::string name = bench::BaseName(file);
    auto window = std::make_shared<std::unique_ptr<TWindow>>();
    auto get = [window, file]() -> TWindow & {
        if (!*window)
            *window = std::make_unique<TWindow>(file);
        return **window;
    };
    bench::RegisterWcL(file);
    benchmark::RegisterBenchmark(("window_load/" + name).c_str(),
                                 [get](benchmark::State &state) {
                                     TWindow &w = get();
                                     Timed(state, w, [&] {
                                         w.Load(state);
                                         QApplication::processEvents();
                                     });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);

    // On the table as the load has it when it fits the columns: before the sort.
    benchmark::RegisterBenchmark(("fit_columns/" + name).c_str(),
                                 [get, file](benchmark::State &state) {
                                     TWindow &w = get();
                                     const TCellTable table = bench::LoadForSort(file);
                                     TGridModel model(table);
                                     QTableView grid;
                                     grid.setFont(GridFont(w.Control<QTableView>("StringGrid1")->font()));
                                     grid.setModel(&model);
                                     const auto start = TClock::now();
                                     for (auto _ : state)
                                         FitColumnWidths(grid);
                                     state.counters["rows"] = table.RowCount() - 1;
                                     state.counters["x_wc_l"] = Seconds(TClock::now() - start) /
                                                                static_cast<double>(state.iterations()) /
                                                                w.wcSeconds;
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    benchmark::RegisterBenchmark(("window_search/" + name).c_str(),
                                 [get](benchmark::State &state) {
                                     TWindow &w = get();
                                     if (!w.loaded && !w.Load(state))
                                         return;
                                     // The search, then the window's first paint of its report, on an
                                     // empty report area as the load leaves it.
                                     auto *memo = w.Control<QPlainTextEdit>("Memo2");
                                     double total = 0;
                                     for (auto _ : state) {
                                         state.PauseTiming();
                                         memo->clear();
                                         QApplication::processEvents();
                                         state.ResumeTiming();
                                         const auto start = TClock::now();
                                         w.form->SpeedButton2Click();
                                         QApplication::processEvents();
                                         total += Seconds(TClock::now() - start);
                                     }
                                     state.counters["rows"] = w.form->MainTable().RowCount() - 1;
                                     state.counters["x_wc_l"] =
                                         total / static_cast<double>(state.iterations()) / w.wcSeconds;
                                     state.counters["pairs"] = w.form->DuplicateCount();
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    benchmark::RegisterBenchmark(("window_scroll_page/" + name).c_str(),
                                 [get](benchmark::State &state) {
                                     TWindow &w = get();
                                     if (!w.loaded && !w.Load(state))
                                         return;
                                     auto *grid = w.Control<QTableView>("StringGrid1");
                                     QScrollBar *bar = grid->verticalScrollBar();
                                     std::mt19937 random(7);
                                     std::uniform_int_distribution<int> where(bar->minimum(), bar->maximum());
                                     Timed(state, w, [&] {
                                         bar->setValue(where(random));
                                         grid->viewport()->repaint();
                                     });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv) {
    return bench::RunWindowBenchmarks(argc, argv, Register);
}
