#pragma once
// Small helpers shared by the core tests: a temporary folder of the test's
// own, and recorders for the progress and message callbacks.

#include "messages.h"
#include "progress.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vimorel::test {

class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vimorel-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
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
