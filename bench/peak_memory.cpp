// Runs the load operation up to the sort once on a file and prints the
// process's peak memory as a multiple of the file's size: the figure a
// benchmark loop cannot give.
#include "load/load_operation.h"

#include <cstdio>
#include <filesystem>

#include <sys/resource.h>

using namespace vimorel;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    TNullLoadObserver observer;
    LoadIdentifiersExport(TExportFile{argv[1], argv[1]}, table, progress, messages, observer,
                          TLoadStep::Numbering);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
    const auto size = static_cast<double>(std::filesystem::file_size(argv[1]));
    std::printf("%s: %d rows, peak %.0f MB = %.2f x file size (%.0f MB)\n", argv[1], table.RowCount(),
                peak / 1e6, peak / size, size / 1e6);
}
