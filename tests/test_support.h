#pragma once
// Small helpers shared by the core tests: a temporary folder of the test's
// own, file texts line by line, and recorders for the progress and message
// callbacks.

#include "support/messages.h"
#include "support/parallel_for.h"
#include "support/progress.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vimorel::test {

class TTempDir {
public:
    TTempDir() {
        // A fresh name for each, so that tests running side by side never share a folder.
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "vimorel-test-%08x%08x", random(), random());
            std::error_code error;
            if (std::filesystem::create_directory(base / name, error)) {
                path_ = base / name;
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder in " + base.string());
    }
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        for (const auto &entry : std::filesystem::directory_iterator(path_, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TTempDir(const TTempDir &) = delete;
    TTempDir &operator=(const TTempDir &) = delete;

    const std::filesystem::path &Path() const { return path_; }

    std::filesystem::path Write(const std::string &name, const std::string &bytes) const {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    std::vector<std::string> List() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// The thread count of the parallel steps for one test, back to the default
// afterwards.
class TThreadCount {
public:
    explicit TThreadCount(int count) { SetThreadCount(count); }
    ~TThreadCount() { SetThreadCount(0); }
    TThreadCount(const TThreadCount &) = delete;
    TThreadCount &operator=(const TThreadCount &) = delete;
};

// Each line followed by CR LF.
inline std::string CrLfLines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// `text` as a UTF-16 LE file: its byte-order mark, then each unit low byte first.
inline std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t u : text) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

class TRecordingProgress final : public TProgress {
public:
    void SetProgressVisible(bool visible) override { calls.push_back(visible ? "show" : "hide"); }
    void SetProgressMaximum(int maximum) override { calls.push_back("max " + std::to_string(maximum)); }
    void SetProgressPosition(int position) override { calls.push_back("pos " + std::to_string(position)); }
    std::vector<std::string> calls;
};

class TRecordingMessages final : public TMessages {
public:
    void ShowMessage(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

} // namespace vimorel::test
