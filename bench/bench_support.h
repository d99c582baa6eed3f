#pragma once
// Shared pieces of the benchmarks: the export files to run on, and `wc -l`
// timed in the same run so that every figure can be given as a ratio to it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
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

inline std::string BaseName(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

// `wc -l` on the file, as a whole process, as the yardstick.
inline void RegisterWcL(const std::string &file) {
    benchmark::RegisterBenchmark(("wc_l/" + BaseName(file)).c_str(), [file](benchmark::State &state) {
        const std::string command = "wc -l < '" + file + "' > /dev/null";
        for (auto _ : state)
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("wc -l failed");
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace vimorel::bench
