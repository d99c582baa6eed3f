// Speed of the row sort by last name: on the table that the load steps leave
// from an identifiers export, and on a table whose last names all differ.
//
// The export's path comes from VIMOREL_BENCH_FILE (benchmarks that need it
// are skipped without it). Times are also given as a ratio to `wc -l` on the
// same file, measured in the same run ("x_wc"), which makes figures from
// different machines comparable.

#include "cell_table.h"
#include "file_import.h"
#include "guardian_rows.h"
#include "messages.h"
#include "progress.h"
#include "row_sort.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace vimorel;

extern char **environ;

namespace {

using TClock = std::chrono::steady_clock;

const char *BenchFile() {
    const char *path = std::getenv("VIMOREL_BENCH_FILE");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

constexpr const char *kNoFile =
    "VIMOREL_BENCH_FILE is not set: give it the path of an identifiers export (ENT-Identifiants...csv)";

// Seconds that `wc -l FILE` takes, the best of five runs.
double WcSeconds() {
    static const double seconds = [] {
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            char wc[] = "wc", lines[] = "-l";
            std::string path = BenchFile();
            char *argv[] = {wc, lines, path.data(), nullptr};
            const auto start = TClock::now();
            pid_t pid = 0;
            int status = 0;
            if (posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ) == 0)
                waitpid(pid, &status, 0);
            best = std::min(best, std::chrono::duration<double>(TClock::now() - start).count());
            posix_spawn_file_actions_destroy(&actions);
        }
        return best;
    }();
    return seconds;
}

// What the load operation does before it sorts.
TCellTable LoadForSort(const char *path) {
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    LoadDelimitedFile(path, table, progress, messages);
    if (IsIdentifiersExportPath(path))
        ExtractGuardianRows(table, progress);
    RemoveRepeatedIdentifiers(table);
    NumberRows(table);
    return table;
}

const TCellTable &LoadedTable() {
    static const TCellTable table = LoadForSort(BenchFile());
    return table;
}

// As many rows as the loaded export, shaped like its guardian rows, with the
// last names that `lastName` gives.
template <typename TLastName> TCellTable GuardianLikeTable(TLastName lastName) {
    constexpr int kRows = 464000;
    constexpr int kCols = 19;
    std::mt19937 random(20240611);
    const auto letters = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('A' + random() % 26);
        return s;
    };
    TCellTable t;
    t.SetColCount(kCols);
    t.SetRowCount(kRows + 1);
    for (int r = 1; r <= kRows; ++r) {
        t.SetCells(1, r, "0350137A");
        t.SetCells(2, r, "id." + std::to_string(r));
        t.SetCells(4, r, "Tuteur");
        t.SetCells(5, r, letters(6));
        t.SetCells(6, r, lastName(r, letters));
        t.SetCells(12, r, letters(8) + "@example.org");
        t.SetCells(16, r, letters(7));
    }
    NumberRows(t);
    return t;
}

// Every last name different from the others.
const TCellTable &DistinctNamesTable() {
    static const TCellTable table = GuardianLikeTable([](int row, auto &letters) {
        std::string name = letters(3 + row % 6);
        for (int i = 0, n = row; i < 5; ++i, n /= 26)
            name += static_cast<char>('A' + n % 26);
        return name;
    });
    return table;
}

// Two hundred last names of 40 letters shared by all rows: the first bytes of
// the sort keys cannot tell the rows apart.
const TCellTable &LongSharedNamesTable() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        std::mt19937 random(7);
        for (int i = 0; i < 200; ++i) {
            std::string name = "DE LA ";
            while (name.size() < 40)
                name += static_cast<char>('A' + random() % 26);
            v.push_back(name);
        }
        return v;
    }();
    static const TCellTable table = GuardianLikeTable(
        [](int row, auto &) { return names[static_cast<std::size_t>(row) % names.size()]; });
    return table;
}

void RunSort(benchmark::State &state, const TCellTable &source, bool withFile) {
    double sorted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TCellTable table = source;
        state.ResumeTiming();
        const auto start = TClock::now();
        SortRowsByColumn(table, 6);
        sorted += std::chrono::duration<double>(TClock::now() - start).count();
        benchmark::DoNotOptimize(table);
    }
    state.counters["rows"] = source.RowCount() - 1;
    if (withFile && state.iterations() > 0)
        state.counters["x_wc"] = sorted / static_cast<double>(state.iterations()) / WcSeconds();
}

void BM_WcLines(benchmark::State &state) {
    if (BenchFile() == nullptr) {
        state.SkipWithError(kNoFile);
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(WcSeconds());
}

void BM_SortLoadedExport(benchmark::State &state) {
    if (BenchFile() == nullptr) {
        state.SkipWithError(kNoFile);
        return;
    }
    RunSort(state, LoadedTable(), true);
}

void BM_SortDistinctLastNames(benchmark::State &state) {
    RunSort(state, DistinctNamesTable(), BenchFile() != nullptr);
}

void BM_SortLongSharedLastNames(benchmark::State &state) {
    RunSort(state, LongSharedNamesTable(), BenchFile() != nullptr);
}

// Load, guardian rows, repeated identifiers, numbering and sort, as one load operation.
void BM_LoadAndSort(benchmark::State &state) {
    if (BenchFile() == nullptr) {
        state.SkipWithError(kNoFile);
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        TCellTable table = LoadForSort(BenchFile());
        SortRowsByColumn(table, 6);
        total += std::chrono::duration<double>(TClock::now() - start).count();
        benchmark::DoNotOptimize(table);
    }
    state.counters["x_wc"] = total / static_cast<double>(state.iterations()) / WcSeconds();
}

} // namespace

BENCHMARK(BM_WcLines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortLoadedExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortDistinctLastNames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortLongSharedLastNames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadAndSort)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
