// The duplicate search on the table the load steps leave from each file of
// VIMOREL_BENCH_FILES (see bench/run.sh), and on a worst case for its runs:
// one initial for every row, few equal keys. The counter x_wc_l is the mean
// time of one search divided by the fastest of a few `wc -l` on the file (on
// the last file of the list for the worst case).
#include "bench_support.h"

#include "load/file_import.h"
#include "load/guardian_rows.h"
#include "search/report/duplicate_search.h"
#include "sort/row_sort.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vimorel;

namespace {

using bench::Seconds;
using bench::TClock;
using bench::WcLSeconds;

// The table the load operation leaves.
TCellTable LoadedTable(const std::string &file) {
    TCellTable t = bench::LoadForSort(file);
    SortRowsByColumn(t, 6);
    return t;
}

// Rows whose last names all begin with "M" and are almost all distinct, so
// that one run holds the whole table and few keys are equal.
TCellTable SameInitialTable(int rows) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> letter('A', 'Z');
    const char *firstNames[] = {"Jean", "Marie",    "Pierre", "Anne",   "Luc",   "Sophie",
                                "Paul", "Julie",    "Michel", "Claire", "Louis", "Emma",
                                "Hugo", "Chlo\xE9", "L\xE9o", "In\xE8s"};
    std::uniform_int_distribution<std::size_t> firstName(0, std::size(firstNames) - 1);
    TCellTable t;
    t.SetColCount(19);
    t.SetRowCount(rows + 1);
    char last[] = "M.......";
    for (int r = 1; r <= rows; ++r) {
        for (std::size_t i = 1; i < sizeof last - 1; ++i)
            last[i] = static_cast<char>(letter(random));
        t.SetCells(6, r, last);
        t.SetCells(5, r, firstNames[firstName(random)]);
        for (int c : {3, 14, 15, 16, 17, 18})
            t.SetCells(c, r, "x");
    }
    SortRowsByColumn(t, 6);
    return t;
}

// The window's way: its name table and report are reused from one search to the next.
void Search(benchmark::State &state, const TCellTable &table, std::optional<double> wcSeconds) {
    TCellTable nameTable;
    TReport report;
    int count = 0;
    const auto start = TClock::now();
    for (auto _ : state) {
        count = FindDuplicates(table, nameTable, report);
        benchmark::DoNotOptimize(count);
    }
    const double perSearch = Seconds(TClock::now() - start) / static_cast<double>(state.iterations());
    state.counters["rows"] = table.RowCount() - 1;
    state.counters["pairs"] = count;
    if (wcSeconds)
        state.counters["x_wc_l"] = perSearch / *wcSeconds;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> files = bench::BenchFiles();
    if (files.empty())
        std::cerr << "VIMOREL_BENCH_FILES not set: only the generated worst case runs\n";
    for (const std::string &file : files) {
        const std::string name = bench::BaseName(file);
        bench::RegisterWcL(file);
        // Loaded on first use, so that a filter leaving it out costs nothing.
        auto table = std::make_shared<std::optional<TCellTable>>();
        auto wc = std::make_shared<std::optional<double>>();
        benchmark::RegisterBenchmark(("search/" + name).c_str(),
                                     [file, table, wc](benchmark::State &state) {
                                         if (!*table)
                                             *table = LoadedTable(file);
                                         if (!*wc)
                                             *wc = WcLSeconds(file);
                                         Search(state, **table, *wc);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const std::optional<double> wcLargest =
        files.empty() ? std::nullopt : std::optional(WcLSeconds(files.back()));
    benchmark::RegisterBenchmark("search_one_initial",
                                 [wcLargest](benchmark::State &state) {
                                     const TCellTable table =
                                         SameInitialTable(static_cast<int>(state.range(0)));
                                     Search(state, table, wcLargest);
                                     state.SetComplexityN(state.range(0));
                                 })
        ->Arg(50'000)
        ->Arg(100'000)
        ->Arg(200'000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Complexity(benchmark::oN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
