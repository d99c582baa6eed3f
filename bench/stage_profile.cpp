// Runs `vimorel-cli report`'s steps once on a file (the report to /dev/null) and prints, after each
// step, the time it took and the process's memory (resident now and peak so
// far) as a multiple of the file's size: where a budget goes, step by step.
//   stage_profile FILE
#include "search/key_links.h"
#include "search/report_writer.h"
#include "load/load_operation.h"
#include "memory_reuse.h"
#include "output_formats.h"
#include "standard_output.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

class TStages final : public TLoadObserver {
public:
    explicit TStages(double fileSize) : fileSize_(fileSize), last_(Clock::now()) {
        std::printf("%-22s %8s %10s %10s\n", "step", "time (s)", "now (x)", "peak (x)");
    }
    void Done(const char *step) {
        const auto now = Clock::now();
        const TMemory m = Memory();
        std::printf("%-22s %8.2f %10.2f %10.2f\n", step, std::chrono::duration<double>(now - last_).count(),
                    m.now / fileSize_, m.peak / fileSize_);
        std::fflush(stdout);
        last_ = Clock::now();
    }
    // Each step of the load is timed from its start, so that nothing between them counts.
    void StepStarting(TLoadStep, const char *) override { last_ = Clock::now(); }
    void StepFinished(TLoadStep step) override { Done(kStepNames[static_cast<int>(step)]); }

private:
    static constexpr const char *kStepNames[] = {"LoadDelimitedFile", "ExtractGuardianRows", "RemoveRepeated...",
                                                 "NumberRows", "SortRowsByColumn"};
    using Clock = std::chrono::steady_clock;
    double fileSize_;
    Clock::time_point last_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    cli::ReuseFreedMemory();
    const std::string path = argv[1];
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    std::printf("%s: %.0f MB\n", path.c_str(), size / 1e6);
    TStages stages(size);
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    LoadIdentifiersExport(TExportFile{path, path}, table, progress, messages, stages);
    // The search's steps one by one, the report written as vimorel-cli
    // report writes it (UTF-8), to /dev/null.
    TCellTable nameTable;
    FillNameTable(table, nameTable);
    stages.Done("FillNameTable");
    const TKeyLinks links(nameTable);
    stages.Done("TKeyLinks");
    const int null = ::open("/dev/null", O_WRONLY);
    std::size_t bytes = 0;
    {
        struct TCountedSink final : cli::TOutputSink {
            TCountedSink(cli::TOutputSink &to, std::size_t &bytes) : to_(to), bytes_(bytes) {}
            void Append(std::string_view text) override {
                bytes_ += text.size();
                to_.Append(text);
            }
            cli::TOutputSink &to_;
            std::size_t &bytes_;
        };
        cli::TStandardOutput out(null);
        TCountedSink counted(out, bytes);
        cli::TReportText report(counted, true);
        WriteReport(table, links, report);
        out.Flush();
    }
    ::close(null);
    stages.Done("WriteReport");
    std::printf("%d rows, %llu pairs, %zu report bytes\n", table.RowCount(),
                static_cast<unsigned long long>(links.CountPairs()), bytes);
}
