// vimorel-cli: the window's load operation and duplicate search, from a terminal.
#include "command_line.h"
#include "memory_reuse.h"
#include "output_formats.h"
#include "standard_output.h"
#include "terminal.h"
#include "terminal_progress.h"
#include "write_all.h"

#include "decisions/decisions_file.h"
#include "decisions/known_pairs.h"
#include "export_layout.h"
#include "load/load_operation.h"
#include "search/pairs/pair_search.h"
#include "search/report/duplicate_search.h"
#include "support/errors.h"
#include "support/guillemets.h"
#include "support/messages.h"
#include "support/parallel_for.h"
#include "support/progress.h"
#include "support/text_codec.h"
#include "table/cell_table.h"

#include <algorithm>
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

#include <unistd.h> // STDOUT_FILENO, STDERR_FILENO

#ifdef _WIN32
#include "support/windows_api.h"
#include <fcntl.h> // _O_BINARY
#include <io.h>    // _setmode
#endif

#ifndef VIMOREL_VERSION
#error "VIMOREL_VERSION must be defined by the build"
#endif

namespace {

using namespace vimorel;
using namespace vimorel::cli;

constexpr std::string_view kProgramPrefix = "vimorel-cli: ";
// Below this size a load is over before a bar would be worth reading.
constexpr std::uintmax_t kProgressMinFileSize = 4u << 20;

// "Paires : 2 fort, 5 moyen, 1 faible" (UTF-8), for standard error.
std::string PairCountsText(const TPairCounts &counts) {
    std::string text = "Paires :";
    for (std::size_t s = 0; s < counts.size(); ++s) {
        text += s == 0 ? " " : ", ";
        text += std::to_string(counts[s]);
        text += ' ';
        text += StrengthText(static_cast<TPairStrength>(s));
    }
    return text;
}

void WriteError(std::string_view message) {
    std::string line(kProgramPrefix);
    line += message;
    line += '\n';
    WriteAll(STDERR_FILENO, line);
}

// The help or the version on standard output: 0, or 1 with the reason on
// standard error when it cannot be written (a full disk, a closed pipe).
int WriteTextOut(std::string_view text) {
    if (WriteAll(STDOUT_FILENO, text))
        return 0;
    WriteError("impossible d'écrire la sortie standard : " + FrenchSystemReason(errno));
    return 1;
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

// Arguments are UTF-8 on every system; on Windows a path made from a plain
// string would read it in the ANSI code page.
std::filesystem::path PathOf(const std::string &utf8) {
    return std::u8string_view(reinterpret_cast<const char8_t *>(utf8.data()), utf8.size());
}

bool IsLargeFile(const std::string &path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(PathOf(path), error);
    return !error && size >= kProgressMinFileSize;
}

// The window's load operation, its stage texts on the terminal's progress line.
class TLoadStages final : public TLoadObserver {
public:
    TLoadStages(TProgress &progress, TTerminalProgress *terminal)
        : progress_(progress), terminal_(terminal) {}
    void StepStarting(TLoadStep step, const char *stage) override {
        // The sort reports no progress: a bar left from the step before would only stand still.
        if (step == TLoadStep::Sort)
            progress_.SetProgressVisible(false);
        if (stage && terminal_)
            terminal_->SetStage(stage);
    }

private:
    TProgress &progress_;
    TTerminalProgress *terminal_;
};

void LoadTable(const std::string &pathAsGiven, TCellTable &table, TProgress &progress, TMessages &messages,
               TTerminalProgress *terminal) {
    TLoadStages stages(progress, terminal);
    LoadIdentifiersExport(TExportFile{PathOf(pathAsGiven), pathAsGiven}, table, progress, messages, stages);
}

// `processing` follows the file being read or searched, for the message when memory runs out.
int RunOn(const TCommandLine &line, const std::string *&processing) {
    ReuseFreedMemory();
    std::optional<TTerminalProgress> terminal;
    if (const std::optional<TTerminalLine> shown = TerminalLineOn(STDERR_FILENO);
        shown && IsLargeFile(line.file))
        terminal.emplace(STDERR_FILENO, TTerminalProgress::TClock::now, *shown);
    TNullProgress silent;
    TProgress &progress = terminal ? static_cast<TProgress &>(*terminal) : silent;
    TStderrMessages messages(terminal ? &*terminal : nullptr);

    // The decisions first: a malformed file ends the run before the long load.
    TKnownPairs known;
    for (const std::string &decisions : line.known) {
        processing = &decisions;
        ReadKnownPairsInto(PathOf(decisions), known);
    }
    processing = &line.file;

    TCellTable table;
    LoadTable(line.file, table, progress, messages, terminal ? &*terminal : nullptr);

    // Once loaded, the output goes out as it is made: nothing can fail any
    // more but the writing itself (which throws, as a failed load does).
    TStandardOutput out(STDOUT_FILENO, [&terminal] {
        if (terminal)
            terminal->Finish();
    });
    TPairCounts pairCounts{};
    if (line.command == TCommand::Pairs) {
        if (terminal)
            terminal->SetStage(kStageSearching);
        TPairLines lines(table, known, line.strength, line.format, out);
        // A decided pair is listed whatever its strength: the search then goes down to the weakest.
        const TPairStrength weakest = known.Size() > 0 ? TPairStrength::Weak : line.strength;
        FindLikelyDuplicates(table, lines, weakest);
        if (lines.WantsThemAgain())
            FindLikelyDuplicates(table, lines, weakest);
        pairCounts = lines.Finish();
    } else if (line.command == TCommand::Table) {
        WriteTable(table, line.format, out);
    } else {
        if (terminal)
            terminal->SetStage(kStageSearching);
        TCellTable nameTable;
        TReportText report(out, line.encoding == TReportEncoding::Utf8);
        const int count = FindDuplicates(table, nameTable, report);
        report.WriteCount(count);
    }
    out.Flush();
    if (terminal)
        terminal->Finish();
    if (line.command == TCommand::Pairs && TerminalLineOn(STDERR_FILENO))
        WriteAll(STDERR_FILENO, PairCountsText(pairCounts) + "\n");
    return 0;
}

int Run(const TCommandLine &line) {
    const std::string *processing = &line.file;
    try {
        return RunOn(line, processing);
    } catch (const std::bad_alloc &) {
        // What was held is given back by now: there is room for the sentence.
        throw TUserError("mémoire insuffisante pour traiter le fichier " +
                         FileNameInGuillemets(PathOf(*processing)));
    }
}

int Main(const std::vector<std::string_view> &args) {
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
        return WriteTextOut(kHelp);
    case TCommand::Version:
        return WriteTextOut("vimorel-cli " VIMOREL_VERSION "\n");
    case TCommand::Table:
    case TCommand::Report:
    case TCommand::Pairs:
        break;
    }

    if (const std::string notice = ThreadsVariableNotice(); !notice.empty())
        WriteError(notice);

    try {
        return Run(line);
    } catch (const std::bad_alloc &) {
        WriteError("mémoire insuffisante pour traiter ce fichier"); // not even room to name it
        return 1;
    } catch (const std::exception &e) {
        // A file that cannot be read or an output that cannot be written
        // (TUserError, already a French sentence), or a text too large to hold.
        WriteError(e.what());
        return 1;
    }
}

#ifdef _WIN32
std::string Utf8Of(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 1)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back(); // the final NUL
    return utf8;
}

// A console that standard output or error goes to shows the UTF-8 text as
// such while the program runs.
class TUtf8Console {
public:
    TUtf8Console() {
        DWORD mode = 0;
        if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
            GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
            previous_ = GetConsoleOutputCP();
        if (previous_ != 0)
            SetConsoleOutputCP(CP_UTF8);
    }
    ~TUtf8Console() {
        if (previous_ != 0)
            SetConsoleOutputCP(previous_);
    }
    TUtf8Console(const TUtf8Console &) = delete;
    TUtf8Console &operator=(const TUtf8Console &) = delete;

private:
    UINT previous_ = 0;
};
#endif

} // namespace

#ifdef _WIN32
// The arguments as UTF-16, whatever the ANSI code page can hold.
int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> utf8;
    for (int i = 1; i < argc; ++i)
        utf8.push_back(Utf8Of(argv[i]));
    // The output is bytes, the same as on other systems: no CR added before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const TUtf8Console console;
    return Main(std::vector<std::string_view>(utf8.begin(), utf8.end()));
}
#else
int main(int argc, char **argv) {
    return Main(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
