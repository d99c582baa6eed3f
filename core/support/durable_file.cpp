// What the two platform sources of durable_file.h share: the wording, the
// test hook, the temporary file's name.
#include "support/durable_file.h"

#include "support/durable_file_steps.h"
#include "support/guillemets.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vimorel {

std::string FileFailureMessage(const TFileWording &wording, const std::filesystem::path &path,
                               std::string_view reason, bool diskFull) {
    std::string message;
    if (diskFull) {
        message = "Le disque est plein : ";
        message += wording.notDone;
        message += " dans le fichier " + FileNameInGuillemets(path) + " (";
        message += reason;
        message += ").";
    } else {
        message = wording.cannot;
        message += " dans le fichier " + FileNameInGuillemets(path) + " : ";
        message += reason;
    }
    return message;
}

namespace detail {

namespace {

TFileStepHook &Hook() {
    static TFileStepHook hook;
    return hook;
}

} // namespace

TFileStepHookScope::TFileStepHookScope(TFileStepHook hook) {
    Hook() = std::move(hook);
}

TFileStepHookScope::~TFileStepHookScope() {
    Hook() = nullptr;
}

TStepFault FaultAt(TFileStep step) {
    return Hook() ? Hook()(step) : TStepFault{};
}

std::filesystem::path TemporarySibling(const std::filesystem::path &target) {
    // Uniqueness comes from the exclusive creation; this only makes a clash
    // (another process, a file left by a crash) unlikely.
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
    x ^= x >> 31; // splitmix64's finish
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix = ".";
    for (int k = 0; k < 8; ++k, x /= 36)
        suffix += kDigits[x % 36];
    suffix += ".tmp";
    std::filesystem::path temporary = target;
    temporary += suffix;
    return temporary;
}

std::filesystem::path Followed(const std::filesystem::path &path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error)
            return target;
    }
    return path;
}

} // namespace detail

} // namespace vimorel
