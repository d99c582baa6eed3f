// durable_file.h on POSIX systems: open, write, fsync, close and rename, each
// checked, then the folder synced so that the rename or the creation is on the
// device too.
#include "support/durable_file.h"

#include "support/durable_file_steps.h"
#include "support/errors.h"

#include <algorithm>
#include <cerrno>
#include <climits> // SSIZE_MAX
#include <cstdio>  // rename
#include <utility> // std::exchange

#include <fcntl.h>    // open
#include <sys/stat.h> // stat, fchmod
#include <unistd.h>   // write, fsync, close, unlink, fchown, ftruncate

namespace vimorel {

namespace {

using detail::FaultAt;
using detail::TFileStep;

[[noreturn]] void Fail(const TFileWording &wording, const std::filesystem::path &path, int err) {
    const bool diskFull = err == ENOSPC
#ifdef EDQUOT
                          || err == EDQUOT
#endif
        ;
    throw TUserError(FileFailureMessage(wording, path, FrenchSystemReason(err), diskFull));
}

// The hook's error for `step`, 0 for none.
int Injected(TFileStep step) {
    return static_cast<int>(FaultAt(step).error);
}

class TDescriptor {
public:
    TDescriptor() = default;
    ~TDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    void Reset(int fd) { fd_ = fd; }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

void WriteAll(int fd, std::string_view bytes, const TFileWording &wording,
              const std::filesystem::path &path) {
    while (!bytes.empty()) {
        const detail::TStepFault fault = FaultAt(TFileStep::Write);
        std::size_t want = std::min<std::size_t>(bytes.size(), SSIZE_MAX);
        if (fault.writeAtMost > 0)
            want = std::min(want, fault.writeAtMost);
        const ssize_t written = fault.error != 0 ? -1 : ::write(fd, bytes.data(), want);
        const int err = fault.error != 0 ? static_cast<int>(fault.error) : errno;
        if (written < 0 && err == EINTR)
            continue;
        if (written < 0)
            Fail(wording, path, err);
        if (written == 0) // no progress and no reason: say so rather than loop
            Fail(wording, path, EIO);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// 0, or the error of syncing the file's data to the device.
int SyncFile(int fd) {
    if (const int err = Injected(TFileStep::Sync))
        return err;
    while (::fsync(fd) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

// 0, or the error of closing. An interrupted close has still released the
// descriptor (Linux), and the data were synced before: no failure.
int Close(TDescriptor &fd) {
    const int injected = Injected(TFileStep::Close);
    const int closed = ::close(fd.Release());
    if (injected != 0)
        return injected;
    return closed != 0 && errno != EINTR ? errno : 0;
}

std::filesystem::path FolderOf(const std::filesystem::path &path) {
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// 0, or the error of syncing the folder of `path`, so that a rename, a
// creation or a removal in it reaches the device. File systems that cannot
// sync a folder say so (EINVAL, ENOTSUP), and a folder the process may write
// to but not read cannot be opened for it: nothing more can be done there.
int SyncFolder(const std::filesystem::path &path) {
    if (const int err = Injected(TFileStep::SyncFolder))
        return err;
    TDescriptor folder;
    folder.Reset(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return errno == EACCES ? 0 : errno;
    while (::fsync(folder.Get()) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP)
            return 0;
        return errno;
    }
    return 0;
}

class TFileSink final : public TDurableSink {
public:
    TFileSink(int fd, const TFileWording &wording, const std::filesystem::path &path)
        : fd_(fd), wording_(wording), path_(path) {}
    void Write(std::string_view bytes) override { WriteAll(fd_, bytes, wording_, path_); }

private:
    int fd_;
    const TFileWording &wording_;
    const std::filesystem::path &path_;
};

// Removes the temporary file unless it has been renamed.
class TTemporaryFile {
public:
    explicit TTemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TTemporaryFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TTemporaryFile(const TTemporaryFile &) = delete;
    TTemporaryFile &operator=(const TTemporaryFile &) = delete;
    const std::filesystem::path &Path() const { return path_; }
    void Renamed() { path_.clear(); }

private:
    std::filesystem::path path_;
};

} // namespace

void SaveReplacing(const std::filesystem::path &path, const TFileWording &wording,
                   const std::function<void(TDurableSink &)> &produce) {
    const std::filesystem::path target = detail::Followed(path);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    // Declared before the temporary file, so closed after its removal on a
    // failure: POSIX lets an open file be removed.
    TDescriptor fd;
    std::filesystem::path name;
    for (int attempt = 1;; ++attempt) {
        name = detail::TemporarySibling(target);
        int err = Injected(TFileStep::Create);
        if (err == 0) {
            fd.Reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (fd.Get() >= 0)
                break;
            err = errno;
        }
        if ((err == EEXIST && attempt < 100) || err == EINTR)
            continue;
        Fail(wording, path, err);
    }
    TTemporaryFile temporary(name);
    if (replacing) {
        // The old file's owner and permissions, where the process may give
        // them; a file it cannot give them to is still saved.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd.Get(), old.st_uid, old.st_gid) != 0) {
        }
        ::fchmod(fd.Get(), old.st_mode & 0777);
    }

    TFileSink sink(fd.Get(), wording, path);
    produce(sink);
    if (const int err = SyncFile(fd.Get()))
        Fail(wording, path, err);
    if (const int err = Close(fd))
        Fail(wording, path, err);
    int err = Injected(TFileStep::Rename);
    if (err == 0 && std::rename(temporary.Path().c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0)
        Fail(wording, path, err);
    temporary.Renamed();
    if (const int folderErr = SyncFolder(target))
        Fail(wording, path, folderErr);
}

void AppendDurably(const std::filesystem::path &path, std::string_view bytes, const TFileWording &wording) {
    TDescriptor fd;
    bool created = false;
    for (;;) {
        int err = Injected(TFileStep::Create);
        if (err == 0) {
            fd.Reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
            if (fd.Get() < 0 && errno == ENOENT) {
                fd.Reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
                created = fd.Get() >= 0;
                if (fd.Get() < 0 && errno == EEXIST) // made meanwhile: append to it
                    continue;
            }
            if (fd.Get() >= 0)
                break;
            err = errno;
        }
        if (err == EINTR)
            continue;
        Fail(wording, path, err);
    }

    struct stat before {};
    const bool sized = ::fstat(fd.Get(), &before) == 0;
    try {
        WriteAll(fd.Get(), bytes, wording, path);
        if (const int err = SyncFile(fd.Get()))
            Fail(wording, path, err);
    } catch (...) {
        if (sized && ::ftruncate(fd.Get(), before.st_size) != 0) {
            // the torn end stays: readers allow for it
        }
        throw;
    }
    if (const int err = Close(fd))
        Fail(wording, path, err);
    if (created)
        if (const int err = SyncFolder(path))
            Fail(wording, path, err);
}

void RemoveDurably(const std::filesystem::path &path, const TFileWording &wording) {
    int err = Injected(TFileStep::Remove);
    if (err == 0 && ::unlink(path.c_str()) != 0)
        err = errno;
    if (err == ENOENT)
        return;
    if (err != 0)
        Fail(wording, path, err);
    if (const int folderErr = SyncFolder(path))
        Fail(wording, path, folderErr);
}

} // namespace vimorel
