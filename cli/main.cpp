// vimorel-cli: the window's load operation and duplicate search, from a terminal.
#include "command_line.h"
#include "memory_reuse.h"
#include "output_formats.h"
#include "standard_output.h"
#include "terminal_progress.h"

#include "cell_table.h"
#include "duplicate_search.h"
#include "errors.h"
#include "file_import.h"
#include "guardian_rows.h"
#include "messages.h"
#include "progress.h"
#include "row_sort.h"
#include "text_codec.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new> // std::bad_alloc
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h> // isatty, write

#ifndef VIMOREL_VERSION
#error "VIMOREL_VERSION must be defined by the build"
#endif

namespace {

using namespace vimorel;
using namespace vimorel::cli;

constexpr std::string_view kProgramPrefix = "vimorel-cli: ";
// Below this size a load is over before a bar would be worth reading.
constexpr std::uintmax_t kProgressMinFileSize = 4u << 20;

// Writes everything or fails with errno set; standard output may be a pipe
// that takes the text in pieces.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void WriteError(std::string_view message) {
    std::string line(kProgramPrefix);
    line += message;
    line += '\n';
    WriteAll(STDERR_FILENO, line);
}

// The import's warning goes to standard error at once; the run goes on.
class TStderrMessages final : public TMessages {
public:
    explicit TStderrMessages(TTerminalProgress *progress) : progress_(progress) {}
    void ShowMessage(std::string_view text) override {
        if (progress_)
            progress_->Interrupt();
        WriteError(Cp1252ToUtf8(text));
    }

private:
    TTerminalProgress *progress_;
};

bool IsLargeFile(const std::string &path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size >= kProgressMinFileSize;
}

// The window's load operation, step for step, with its stage texts.
void LoadTable(const std::string &pathAsGiven, TCellTable &table, TProgress &progress, TMessages &messages,
               TTerminalProgress *terminal) {
    const auto stage = [terminal](std::string_view text) {
        if (terminal)
            terminal->SetStage(text);
    };
    stage("Chargement du fichier, ...");
    table.Clear();
    LoadDelimitedFile(pathAsGiven, table, progress, messages);
    stage("suppression des profs, ...");
    if (IsIdentifiersExportPath(pathAsGiven))
        ExtractGuardianRows(table, progress);
    RemoveRepeatedIdentifiers(table);
    NumberRows(table);
    // The sort reports no progress: a bar left from the step before would only stand still.
    progress.SetProgressVisible(false);
    stage("Tri aplhabétique pour les noms");
    SortRowsByColumn(table, 6);
}

int Run(const TCommandLine &line) {
    ReuseFreedMemory();
    std::optional<TTerminalProgress> terminal;
    if (::isatty(STDERR_FILENO) && IsLargeFile(line.file))
        terminal.emplace(STDERR_FILENO);
    TNullProgress silent;
    TProgress &progress = terminal ? static_cast<TProgress &>(*terminal) : silent;
    TStderrMessages messages(terminal ? &*terminal : nullptr);

    TCellTable table;
    LoadTable(line.file, table, progress, messages, terminal ? &*terminal : nullptr);

    // Once loaded, the output goes out as it is made: nothing can fail any
    // more but the writing itself (which throws, as a failed load does).
    TStandardOutput out(STDOUT_FILENO, [&terminal] {
        if (terminal)
            terminal->Finish();
    });
    if (line.command == TCommand::Table) {
        if (line.format == TTableFormat::Csv)
            WriteTableAsCsv(table, out);
        else
            WriteTableAsJsonLines(table, out);
    } else {
        if (terminal)
            terminal->SetStage("Recherche des doublons");
        TCellTable nameTable;
        TReportText report(out, line.encoding == TReportEncoding::Utf8);
        const int count = FindDuplicates(table, nameTable, report);
        report.WriteCount(count);
    }
    out.Flush();
    if (terminal)
        terminal->Finish();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    TCommandLine line;
    try {
        line = ParseCommandLine(args);
    } catch (const TUsageError &e) {
        WriteError(e.what());
        WriteAll(STDERR_FILENO, kUsage);
        return 2;
    }

    switch (line.command) {
    case TCommand::Help:
        return WriteAll(STDOUT_FILENO, kHelp) ? 0 : 1;
    case TCommand::Version:
        return WriteAll(STDOUT_FILENO, "vimorel-cli " VIMOREL_VERSION "\n") ? 0 : 1;
    case TCommand::Table:
    case TCommand::Report:
        break;
    }

    try {
        return Run(line);
    } catch (const std::bad_alloc &) {
        WriteError("mémoire insuffisante pour traiter ce fichier");
        return 1;
    } catch (const std::exception &e) {
        // A file that cannot be read or an output that cannot be written
        // (TUserError, already a French sentence), or a text too large to hold.
        WriteError(e.what());
        return 1;
    }
}
