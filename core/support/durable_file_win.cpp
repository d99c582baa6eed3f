// durable_file.h on Windows: CreateFileW, WriteFile, FlushFileBuffers and
// CloseHandle, each checked, then MoveFileExW with MOVEFILE_WRITE_THROUGH,
// which returns only once the rename is on the device (Windows has no sync of
// a folder, and needs none after it). The messages give Windows' own text for
// the error, as Windows' programs do.
#include "support/durable_file.h"

#include "support/durable_file_steps.h"
#include "support/errors.h"
#include "support/system_message_win.h"

#include "support/windows_api.h"

#include <algorithm>
#include <utility> // std::exchange

namespace vimorel {

namespace {

using detail::FaultAt;
using detail::TFileStep;

[[noreturn]] void Fail(const TFileWording &wording, const std::filesystem::path &path, DWORD error) {
    const bool diskFull = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
    throw TUserError(FileFailureMessage(wording, path, WindowsSystemMessage(error), diskFull));
}

// The hook's error for `step`, 0 for none.
DWORD Injected(TFileStep step) {
    return static_cast<DWORD>(FaultAt(step).error);
}

class THandle {
public:
    THandle() = default;
    ~THandle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    THandle(const THandle &) = delete;
    THandle &operator=(const THandle &) = delete;
    void Reset(HANDLE handle) { handle_ = handle; }
    HANDLE Get() const { return handle_; }
    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

void WriteAll(HANDLE file, std::string_view bytes, const TFileWording &wording,
              const std::filesystem::path &path) {
    while (!bytes.empty()) {
        const detail::TStepFault fault = FaultAt(TFileStep::Write);
        // WriteFile counts in 32 bits.
        std::size_t want = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
        if (fault.writeAtMost > 0)
            want = std::min(want, fault.writeAtMost);
        DWORD written = 0;
        DWORD error = static_cast<DWORD>(fault.error);
        if (error == 0 && !WriteFile(file, bytes.data(), static_cast<DWORD>(want), &written, nullptr))
            error = GetLastError();
        if (error != 0)
            Fail(wording, path, error);
        if (written == 0) // no progress and no reason: say so rather than loop
            Fail(wording, path, ERROR_WRITE_FAULT);
        bytes.remove_prefix(written);
    }
}

// 0, or the error of flushing the file's data to the device.
DWORD SyncFile(HANDLE file) {
    if (const DWORD error = Injected(TFileStep::Sync))
        return error;
    return FlushFileBuffers(file) ? 0 : GetLastError();
}

// 0, or the error of closing.
DWORD Close(THandle &file) {
    const DWORD injected = Injected(TFileStep::Close);
    const bool closed = CloseHandle(file.Release());
    if (injected != 0)
        return injected;
    return closed ? 0 : GetLastError();
}

class TFileSink final : public TDurableSink {
public:
    TFileSink(HANDLE file, const TFileWording &wording, const std::filesystem::path &path)
        : file_(file), wording_(wording), path_(path) {}
    void Write(std::string_view bytes) override { WriteAll(file_, bytes, wording_, path_); }

private:
    HANDLE file_;
    const TFileWording &wording_;
    const std::filesystem::path &path_;
};

// The temporary file: closed, then removed, unless it has been renamed
// (Windows removes no file that is open without sharing).
class TTemporaryFile {
public:
    TTemporaryFile() = default;
    ~TTemporaryFile() {
        if (file.Open())
            CloseHandle(file.Release());
        if (!path.empty())
            DeleteFileW(path.c_str());
    }
    TTemporaryFile(const TTemporaryFile &) = delete;
    TTemporaryFile &operator=(const TTemporaryFile &) = delete;

    std::filesystem::path path;
    THandle file;
};

} // namespace

void SaveReplacing(const std::filesystem::path &path, const TFileWording &wording,
                   const std::function<void(TDurableSink &)> &produce) {
    const std::filesystem::path target = detail::Followed(path);
    // The old file's hidden and indexing attributes go to the new one; the
    // others are the system's for a new file (a read-only file is refused
    // at the rename, as it should be).
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (const DWORD old = GetFileAttributesW(target.c_str());
        old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY) &&
        (old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)))
        attributes = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);

    TTemporaryFile temporary;
    for (int attempt = 1;; ++attempt) {
        const std::filesystem::path name = detail::TemporarySibling(target);
        DWORD error = Injected(TFileStep::Create);
        if (error == 0) {
            temporary.file.Reset(
                CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
            if (temporary.file.Open()) {
                temporary.path = name;
                break;
            }
            error = GetLastError();
        }
        if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100)
            continue;
        Fail(wording, path, error);
    }

    TFileSink sink(temporary.file.Get(), wording, path);
    produce(sink);
    if (const DWORD error = SyncFile(temporary.file.Get()))
        Fail(wording, path, error);
    if (const DWORD error = Close(temporary.file))
        Fail(wording, path, error);
    DWORD error = Injected(TFileStep::Rename);
    if (error == 0 && !MoveFileExW(temporary.path.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0)
        Fail(wording, path, error);
    temporary.path.clear();
}

void AppendDurably(const std::filesystem::path &path, std::string_view bytes, const TFileWording &wording) {
    THandle file;
    DWORD error = Injected(TFileStep::Create);
    if (error == 0) {
        // The file's folder gives it its permissions (a user's own folders are
        // their own); flushing the file also flushes its entry in the folder.
        file.Reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Open())
            error = GetLastError();
    }
    if (error != 0)
        Fail(wording, path, error);

    LARGE_INTEGER before{};
    const bool sized = GetFileSizeEx(file.Get(), &before);
    const LARGE_INTEGER none{};
    if (!SetFilePointerEx(file.Get(), none, nullptr, FILE_END))
        Fail(wording, path, GetLastError());
    try {
        WriteAll(file.Get(), bytes, wording, path);
        if (const DWORD synced = SyncFile(file.Get()))
            Fail(wording, path, synced);
    } catch (...) {
        // The torn end stays when this fails: readers allow for it.
        if (sized && SetFilePointerEx(file.Get(), before, nullptr, FILE_BEGIN))
            SetEndOfFile(file.Get());
        throw;
    }
    if (const DWORD closed = Close(file))
        Fail(wording, path, closed);
}

void RemoveDurably(const std::filesystem::path &path, const TFileWording &wording) {
    DWORD error = Injected(TFileStep::Remove);
    if (error == 0 && !DeleteFileW(path.c_str()))
        error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return;
    if (error != 0)
        Fail(wording, path, error);
}

} // namespace vimorel
