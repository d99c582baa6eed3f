// Runs `vimorel-cli report`'s steps on a file (the report written as the
// batch companion writes it, to /dev/null) and prints each step's time and
// the process's memory after it (resident now and peak so far) as a multiple
// of the file's size: where a budget goes, step by step.
//   stage_profile FILE [RUNS]
// With RUNS > 1 the whole run is repeated in the process and each step's
// median is printed: the later runs reuse memory the first one had to get
// from the system, as back-to-back runs of the program mostly do.
#include "load/load_operation.h"
#include "memory_reuse.h"
#include "output_formats.h"
#include "search/report/key_links.h"
#include "search/report/report_writer.h"
#include "standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vimorel;

namespace {

// VmRSS and VmHWM of this process, in bytes.
struct TMemory {
    double now = 0;
    double peak = 0;
};

TMemory Memory() {
    TMemory m;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            m.now = std::stod(line.substr(6)) * 1024;
        else if (line.starts_with("VmHWM:"))
            m.peak = std::stod(line.substr(6)) * 1024;
    }
    return m;
}

struct TStep {
    std::string name;
    std::vector<double> seconds;
    TMemory memory; // after its first run
};

class TStages final : public TLoadObserver {
public:
    // Each step is timed from its start, so that nothing between them counts.
    void Start() { last_ = Clock::now(); }
    void Done(const char *name) {
        const double seconds = std::chrono::duration<double>(Clock::now() - last_).count();
        if (at_ == steps_.size())
            steps_.push_back({name, {}, Memory()});
        steps_[at_++].seconds.push_back(seconds);
        last_ = Clock::now();
    }
    void NextRun() { at_ = 0; }
    void StepStarting(TLoadStep, const char *) override { Start(); }
    void StepFinished(TLoadStep step) override { Done(kStepNames[static_cast<int>(step)]); }

    void Print(double fileSize) {
        std::printf("%-22s %8s %10s %10s\n", "step", "time (s)", "now (x)", "peak (x)");
        double total = 0;
        for (TStep &step : steps_) {
            std::nth_element(step.seconds.begin(), step.seconds.begin() + step.seconds.size() / 2,
                             step.seconds.end());
            const double median = step.seconds[step.seconds.size() / 2];
            total += median;
            std::printf("%-22s %8.3f %10.2f %10.2f\n", step.name.c_str(), median, step.memory.now / fileSize,
                        step.memory.peak / fileSize);
        }
        std::printf("%-22s %8.3f\n", "all steps", total);
    }

private:
    static constexpr const char *kStepNames[] = {"LoadDelimitedFile", "ExtractGuardianRows",
                                                 "RemoveRepeated...", "NumberRows", "SortRowsByColumn"};
    using Clock = std::chrono::steady_clock;
    std::vector<TStep> steps_;
    std::size_t at_ = 0;
    Clock::time_point last_;
};

// Counts what goes through to the real output.
class TCountedSink final : public TOutputSink {
public:
    explicit TCountedSink(TOutputSink &to) : to_(to) {}
    void Append(std::string_view text) override {
        bytes += text.size();
        to_.Append(text);
    }
    std::size_t bytes = 0;

private:
    TOutputSink &to_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    cli::ReuseFreedMemory();
    const std::string path = argv[1];
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 1;
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    std::printf("%s: %.0f MB, %d run%s\n", path.c_str(), size / 1e6, runs, runs > 1 ? "s, medians" : "");
    TStages stages;
    const int null = ::open("/dev/null", O_WRONLY);
    for (int run = 0; run < runs; ++run) {
        stages.NextRun();
        TCellTable table;
        TNullProgress progress;
        TNullMessages messages;
        LoadIdentifiersExport(TExportFile{path, path}, table, progress, messages, stages);
        // The search's steps one by one.
        stages.Start();
        TCellTable nameTable;
        FillNameTable(table, nameTable);
        stages.Done("FillNameTable");
        const TKeyLinks links(nameTable);
        stages.Done("TKeyLinks");
        cli::TStandardOutput out(null);
        TCountedSink counted(out);
        cli::TReportText report(counted, true);
        WriteReport(table, links, report);
        out.Flush();
        stages.Done("WriteReport");
        if (run == 0)
            std::printf("%d rows, %llu pairs, %zu report bytes\n", table.RowCount(),
                        static_cast<unsigned long long>(links.CountPairs()), counted.bytes);
    }
    ::close(null);
    stages.Print(size);
}
