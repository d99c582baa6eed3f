// ReadWholeFile on Windows: through the wide path, so that every name opens,
// whatever the code page; the messages name the file as elsewhere, with
// Windows' own text for the error, as Windows' programs give it.
#include "load/read_whole_file.h"

#include "load/file_read.h"
#include "support/large_memory.h"
#include "support/system_message_win.h"

#include "support/windows_api.h"

#include <algorithm>

namespace vimorel {

namespace {

// "<what> le fichier « path » : <Windows' own message for the error>".
[[noreturn]] void FailWithSystemError(const char *what, const std::filesystem::path &path, DWORD error) {
    Fail(what, path, WindowsSystemMessage(error));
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
    // A folder does not open as a file: the system calls that "access denied", and so does the message.
    if (file.Get() == INVALID_HANDLE_VALUE)
        FailWithSystemError("Impossible d'ouvrir", path, GetLastError());
    const bool onDisk = GetFileType(file.Get()) == FILE_TYPE_DISK;
    LARGE_INTEGER size{};
    if (onDisk && !GetFileSizeEx(file.Get(), &size))
        FailWithSystemError("Impossible de lire", path, GetLastError());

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
            FailWithSystemError("Impossible de lire", path, error);
        }
        if (got == 0)
            break;
        buffer.size += got;
    }
    return buffer;
}

} // namespace vimorel
