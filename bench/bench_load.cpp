// Import, and the load operation up to the sort (import, guardian rows for an
// identifiers export, repeated identifiers, numbering), on the files of
// VIMOREL_BENCH_FILES (see bench/run.sh).
#include "bench_support.h"

#include "load/file_import.h"

using namespace vimorel;

namespace {

void Import(benchmark::State &state, const std::string &file) {
    for (auto _ : state) {
        TCellTable table;
        TNullProgress progress;
        TNullMessages messages;
        LoadDelimitedFile(file, table, progress, messages);
        benchmark::DoNotOptimize(table.RowCount());
    }
}

void ImportAndGuardianSteps(benchmark::State &state, const std::string &file) {
    int rows = 0;
    for (auto _ : state) {
        TCellTable table;
        bench::LoadFile(file, table, TLoadStep::Numbering);
        rows = table.RowCount();
    }
    state.counters["rows"] = rows;
}

} // namespace

int main(int argc, char **argv) {
    for (const std::string &file : bench::BenchFiles()) {
        const std::string name = bench::BaseName(file);
        bench::RegisterWcL(file);
        benchmark::RegisterBenchmark(("import/" + name).c_str(), Import, file)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("import_guardian_dedup/" + name).c_str(), ImportAndGuardianSteps, file)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
