// ReadWholeFile on Windows: through the wide path, so that every name opens,
// whatever the code page; the same French messages as elsewhere, the system's
// error codes told by the errno value that means the same.
#include "load/read_whole_file.h"

#include "load/file_read.h"
#include "support/large_memory.h"

#include "support/windows_api.h"

#include <algorithm>
#include <cerrno>

namespace vimorel {

namespace {

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
    }
}

class THandle {
public:
    explicit THandle(HANDLE handle) : handle_(handle) {}
    ~THandle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    THandle(const THandle &) = delete;
    THandle &operator=(const THandle &) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

} // namespace

TByteBuffer ReadWholeFile(const std::filesystem::path &path) {
    // Others may keep the file open, even for writing, as a spreadsheet does.
    THandle file(CreateFileW(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder does not open as a file, and the system calls that "access denied".
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            Fail("Impossible d'ouvrir", path, EISDIR);
        Fail("Impossible d'ouvrir", path, ErrnoOf(error));
    }
    const bool onDisk = GetFileType(file.Get()) == FILE_TYPE_DISK;
    LARGE_INTEGER size{};
    if (onDisk && !GetFileSizeEx(file.Get(), &size))
        Fail("Impossible de lire", path, ErrnoOf(GetLastError()));

    if (onDisk && static_cast<std::uintmax_t>(size.QuadPart) > kMaxFileBytes)
        throw TooLarge(path);

    // Files on disk are read in one piece; pipes and devices grow as needed,
    // up to the same limit.
    std::size_t capacity = onDisk ? static_cast<std::size_t>(size.QuadPart) + 1 : 1 << 16;
    TByteBuffer buffer{AllocateLargeBlock(capacity), 0};
    for (;;) {
        if (buffer.size == capacity)
            GrowFileBuffer(buffer, capacity, path);
        // ReadFile counts in 32 bits.
        const auto want = static_cast<DWORD>(std::min<std::size_t>(capacity - buffer.size, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer.data.get() + buffer.size, want, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) // the writing end of a pipe has closed: its end
                break;
            Fail("Impossible de lire", path, ErrnoOf(error));
        }
        if (got == 0)
            break;
        buffer.size += got;
    }
    return buffer;
}

} // namespace vimorel
