// The row sort by last name on the table that the load steps leave from each
// file of VIMOREL_BENCH_FILES (see bench/run.sh), the load steps with the sort,
// and two generated worst cases of the export's size: every last name
// distinct, and long last names shared by many rows, which the first bytes of
// the sort keys cannot tell apart. The counter x_wc_l is the mean time of one
// sort (or load) divided by the fastest of a few `wc -l` on the file (on the
// last file of the list for the generated tables).
#include "bench_support.h"

#include "load/file_import.h"
#include "load/guardian_rows.h"
#include "sort/row_sort.h"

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

constexpr int kLastName = 6;

using bench::LoadForSort;
using bench::Seconds;
using bench::TClock;
using bench::WcLSeconds;

// As many rows as the guardian rows of a 350,000-pupil export, shaped like
// them, with the last names that `lastName` gives.
template <typename TLastName> TCellTable GuardianLikeTable(TLastName lastName) {
    constexpr int kRows = 464000;
    std::mt19937 random(20240611);
    const auto letters = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('A' + random() % 26);
        return s;
    };
    TCellTable t;
    t.SetColCount(19);
    t.SetRowCount(kRows + 1);
    for (int r = 1; r <= kRows; ++r) {
        t.SetCells(1, r, "0350137A");
        t.SetCells(2, r, "id." + std::to_string(r));
        t.SetCells(4, r, "Tuteur");
        t.SetCells(5, r, letters(6));
        t.SetCells(kLastName, r, lastName(r, letters));
        t.SetCells(12, r, letters(8) + "@example.org");
        t.SetCells(16, r, letters(7));
    }
    NumberRows(t);
    return t;
}

TCellTable DistinctNamesTable() {
    return GuardianLikeTable([](int row, auto &letters) {
        std::string name = letters(3 + row % 6);
        for (int i = 0, n = row; i < 5; ++i, n /= 26)
            name += static_cast<char>('A' + n % 26);
        return name;
    });
}

// Two hundred last names of 40 characters, each on 2,320 rows.
TCellTable LongSharedNamesTable() {
    std::vector<std::string> names;
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::string name = "DE LA ";
        while (name.size() < 40)
            name += static_cast<char>('A' + random() % 26);
        names.push_back(name);
    }
    return GuardianLikeTable(
        [&](int row, auto &) { return names[static_cast<std::size_t>(row) % names.size()]; });
}

// Sorts a fresh copy of the table each time; only the sort is timed.
void Sort(benchmark::State &state, const TCellTable &source, std::optional<double> wcSeconds) {
    double sorting = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TCellTable table = source;
        state.ResumeTiming();
        const auto start = TClock::now();
        SortRowsByColumn(table, kLastName);
        sorting += Seconds(TClock::now() - start);
        benchmark::DoNotOptimize(table.RowCount());
    }
    state.counters["rows"] = source.RowCount() - 1;
    if (wcSeconds)
        state.counters["x_wc_l"] = sorting / static_cast<double>(state.iterations()) / *wcSeconds;
}

// The whole load operation, sort included.
void LoadAndSort(benchmark::State &state, const std::string &file, double wcSeconds) {
    const auto start = TClock::now();
    for (auto _ : state) {
        TCellTable table = LoadForSort(file);
        SortRowsByColumn(table, kLastName);
        benchmark::DoNotOptimize(table.RowCount());
    }
    state.counters["x_wc_l"] =
        Seconds(TClock::now() - start) / static_cast<double>(state.iterations()) / wcSeconds;
}

// A generated table, made on first use so that a filter leaving it out costs nothing.
void RegisterGenerated(const char *name, TCellTable (*make)(), std::optional<double> wcSeconds) {
    auto table = std::make_shared<std::optional<TCellTable>>();
    benchmark::RegisterBenchmark(name,
                                 [make, table, wcSeconds](benchmark::State &state) {
                                     if (!*table)
                                         *table = make();
                                     Sort(state, **table, wcSeconds);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> files = bench::BenchFiles();
    if (files.empty())
        std::cerr << "VIMOREL_BENCH_FILES not set: only the generated tables are sorted, with no x_wc_l\n";
    for (const std::string &file : files) {
        const std::string name = bench::BaseName(file);
        bench::RegisterWcL(file);
        auto table = std::make_shared<std::optional<TCellTable>>();
        auto wc = std::make_shared<std::optional<double>>();
        benchmark::RegisterBenchmark(("sort/" + name).c_str(),
                                     [file, table, wc](benchmark::State &state) {
                                         if (!*table)
                                             *table = LoadForSort(file);
                                         if (!*wc)
                                             *wc = WcLSeconds(file);
                                         Sort(state, **table, *wc);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("load_and_sort/" + name).c_str(),
                                     [file, wc](benchmark::State &state) {
                                         if (!*wc)
                                             *wc = WcLSeconds(file);
                                         LoadAndSort(state, file, **wc);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const std::optional<double> wcLargest =
        files.empty() ? std::nullopt : std::optional(WcLSeconds(files.back()));
    RegisterGenerated("sort_distinct_last_names", DistinctNamesTable, wcLargest);
    RegisterGenerated("sort_long_shared_last_names", LongSharedNamesTable, wcLargest);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
