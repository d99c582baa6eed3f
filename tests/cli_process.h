#pragma once
// Runs vimorel-cli (VIMOREL_CLI, set by the build) as a process: standard
// input from /dev/null, standard output and standard error captured apart
// through files in a folder of the caller's, or standard error on a fresh
// terminal. For the tests of the executable.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>   // openpty: a terminal for the progress display
#include <spawn.h> // posix_spawn
#include <sys/wait.h>
#include <unistd.h>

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

extern char **environ;

namespace vimorel::test {

struct TCliRun {
    int status = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

struct TCliOptions {
    bool stderrOnTerminal = false;
    // Where standard output goes instead of a captured file (/dev/full, say).
    std::filesystem::path stdoutTo{};
};

inline std::string ReadWholeFileOrEmpty(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

} // namespace vimorel::test
