#pragma once
// The steps of durable_file.h's functions, as the two platform sources and the
// tests see them: a hook that a test installs makes any step fail with the
// error code of its choice (or a write come up short), so that every failure
// path can be run on any platform without a failing device. The program
// itself never installs one.
//
// Errors: none, apart from std::bad_alloc.

#include <cstddef>
#include <filesystem>
#include <functional> // the hook
#include <string>

namespace vimorel::detail {

enum class TFileStep {
    Create,     // creating the temporary file, or opening the file appended to
    Write,      // one write call
    Sync,       // syncing the file to the device
    Close,      // closing it
    Rename,     // the temporary file over the old one
    SyncFolder, // syncing the folder after a rename, a creation or a removal
    Remove,     // removing the file (RemoveDurably)
};

// What the hook makes of a step: with `error` nonzero the step is not done and
// fails with that code (an errno value on POSIX systems, a GetLastError value
// on Windows); otherwise a write writes at most `writeAtMost` bytes (when
// nonzero), and any other step is done as usual.
struct TStepFault {
    unsigned long error = 0;
    std::size_t writeAtMost = 0;
};

using TFileStepHook = std::function<TStepFault(TFileStep)>;

// Installs `hook` for the process's file steps while this lives (one at a
// time, not while another thread saves): tests only.
class TFileStepHookScope {
public:
    explicit TFileStepHookScope(TFileStepHook hook);
    ~TFileStepHookScope();
    TFileStepHookScope(const TFileStepHookScope &) = delete;
    TFileStepHookScope &operator=(const TFileStepHookScope &) = delete;
};

// What the hook says of `step` (nothing when none is installed).
TStepFault FaultAt(TFileStep step);

// A name beside `target` for its temporary file, different at each call: the
// platform sources create it exclusively and ask again when it exists.
std::filesystem::path TemporarySibling(const std::filesystem::path &target);

// The file a symbolic link at `path` names, so that a save replaces that file
// rather than the link; `path` itself when it is no link (or a broken one).
std::filesystem::path Followed(const std::filesystem::path &path);

} // namespace vimorel::detail
