#pragma once
// Shared pieces of the benchmarks: the export files to run on, and `wc -l`
// timed in the same run so that every figure can be given as a ratio to it.

#include <benchmark/benchmark.h>

#include "load/load_operation.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace vimorel::bench {

// The files named by VIMOREL_BENCH_FILES (colon-separated), as bench/run.sh sets it.
inline std::vector<std::string> BenchFiles() {
    std::vector<std::string> files;
    const char *list = std::getenv("VIMOREL_BENCH_FILES");
    if (!list)
        return files;
    std::string all = list;
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        if (end > start)
            files.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return files;
}

inline std::string BaseName(const std::string &path) {
    return path.substr(path.find_last_of('/') + 1);
}

// `wc -l` on the file, as a whole process, as the yardstick.
inline void RegisterWcL(const std::string &file) {
    benchmark::RegisterBenchmark(("wc_l/" + BaseName(file)).c_str(),
                                 [file](benchmark::State &state) {
                                     const std::string command = "wc -l < '" + file + "' > /dev/null";
                                     for (auto _ : state)
                                         if (std::system(command.c_str()) != 0)
                                             state.SkipWithError("wc -l failed");
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

using TClock = std::chrono::steady_clock;

inline double Seconds(TClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The fastest of a few runs of the command that the wc_l benchmark times.
inline double WcLSeconds(const std::string &file) {
    const std::string command = "wc -l < '" + file + "' > /dev/null";
    double best = 1e9;
    for (int i = 0; i < 6; ++i) { // the first run also brings the file into the page cache
        const auto start = TClock::now();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("wc -l failed on " + file);
        best = std::min(best, Seconds(TClock::now() - start));
    }
    return best;
}

// The load operation on a file, up to and including `lastStep`, unwatched.
inline void LoadFile(const std::string &file, TCellTable &table, TLoadStep lastStep = TLoadStep::Sort) {
    TNullProgress progress;
    TNullMessages messages;
    TNullLoadObserver observer;
    LoadIdentifiersExport(TExportFile{file, file}, table, progress, messages, observer, lastStep);
}

// What the load operation does to a file before it sorts.
inline TCellTable LoadForSort(const std::string &file) {
    TCellTable table;
    LoadFile(file, table, TLoadStep::Numbering);
    return table;
}

} // namespace vimorel::bench
