#pragma once
// Runs vimorel-cli (VIMOREL_CLI, set by the build) as a process: standard
// input from the null device, standard output and standard error captured
// apart through files in a folder of the caller's, or (POSIX) standard error
// on a fresh terminal. For the tests of the executable.

#include <gtest/gtest.h>

#ifdef _WIN32
#include "support/windows_api.h" // CreateProcessW
#else
#include <fcntl.h>
#include <pty.h>   // openpty: a terminal for the progress display
#include <spawn.h> // posix_spawn
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef VIMOREL_CLI
#error "VIMOREL_CLI must name the vimorel-cli executable"
#endif

#ifndef _WIN32
extern char **environ;
#endif

namespace vimorel::test {

struct TCliRun {
    int status = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

struct TCliOptions {
    bool stderrOnTerminal = false; // POSIX only
    // Where standard output goes instead of a captured file (/dev/full, say).
    std::filesystem::path stdoutTo{};
};

inline std::string ReadWholeFileOrEmpty(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32
inline std::wstring Wide(const std::string &utf8) {
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
        CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

// Appends one argument to a command line, quoted so that the C runtime of the
// program reads it back as it is (backslashes double only before a quote).
inline void AppendArgument(std::wstring &line, const std::wstring &arg) {
    if (!line.empty())
        line += L' ';
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// Runs vimorel-cli with `args` (UTF-8, as the program turns its UTF-16 ones
// into); `dir` receives the captured outputs.
inline TCliRun RunCli(const std::filesystem::path &dir, const std::vector<std::string> &args,
                      const TCliOptions &options = {}) {
    namespace fs = std::filesystem;
    const fs::path outPath = options.stdoutTo.empty() ? dir / "stdout" : options.stdoutTo;
    const fs::path errPath = dir / "stderr";
    const bool stderrOnTerminal = options.stderrOnTerminal;
    // The arguments are UTF-8, as the program turns its UTF-16 ones into.
    if (stderrOnTerminal) {
        ADD_FAILURE() << "no terminal to run the program on here";
        return {};
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const auto create = [&](const fs::path &path) {
        return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0,
                           nullptr);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                    OPEN_EXISTING, 0, nullptr);
    startup.hStdOutput = create(outPath);
    startup.hStdError = create(errPath);
    std::wstring line;
    AppendArgument(line, Wide(VIMOREL_CLI));
    for (const std::string &arg : args)
        AppendArgument(line, Wide(arg));
    PROCESS_INFORMATION process{};
    const BOOL created =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    const DWORD error = GetLastError();
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        CloseHandle(handle);
    if (!created) {
        ADD_FAILURE() << "CreateProcessW " << VIMOREL_CLI << ": error " << error;
        return {};
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    TCliRun run;
    run.status = static_cast<int>(status);
    if (options.stdoutTo.empty())
        run.out = ReadWholeFileOrEmpty(outPath);
    run.err = ReadWholeFileOrEmpty(errPath);
    return run;
}
#else
inline int WaitForExitStatus(pid_t pid) {
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    return WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : -1;
}

// Runs vimorel-cli with `args`; `dir` receives the captured outputs.
inline TCliRun RunCli(const std::filesystem::path &dir, const std::vector<std::string> &args,
                      const TCliOptions &options = {}) {
    const std::filesystem::path outPath = options.stdoutTo.empty() ? dir / "stdout" : options.stdoutTo;
    const std::filesystem::path errPath = dir / "stderr";
    std::vector<char *> argv;
    std::string program = VIMOREL_CLI;
    std::vector<std::string> copies = args;
    argv.push_back(program.data());
    for (std::string &arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int master = -1;
    int slave = -1;
    if (options.stderrOnTerminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.stderrOnTerminal) {
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
        posix_spawn_file_actions_addclose(&actions, slave);
        posix_spawn_file_actions_addclose(&actions, master);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn " << argv[0] << ": " << std::strerror(spawned);
        return {};
    }

    TCliRun run;
    if (options.stderrOnTerminal) {
        // Read as the program writes, so that it never waits on a full
        // terminal; reading fails with EIO once it has closed its side.
        ::close(slave);
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0)
                run.err.append(buffer, static_cast<std::size_t>(got));
            else if (got < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        ::close(master);
    }
    run.status = WaitForExitStatus(pid);
    if (options.stdoutTo.empty())
        run.out = ReadWholeFileOrEmpty(outPath);
    if (!options.stderrOnTerminal)
        run.err = ReadWholeFileOrEmpty(errPath);
    return run;
}

#endif

} // namespace vimorel::test
