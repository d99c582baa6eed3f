// ReadWholeFile on POSIX systems.
#include "load/read_whole_file.h"

#include "load/file_read.h"
#include "support/large_memory.h"
#include "support/parallel_for.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>    // open
#include <sys/stat.h> // fstat
#include <unistd.h>   // read, close

namespace vimorel {

namespace {

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Below this many bytes a piece costs less than starting a thread for it.
constexpr std::size_t kBytesPerPiece = std::size_t{4} << 20;

// Reads the first `size` bytes of the file with pread, in pieces on several
// threads; returns how many were read from the start without a gap (fewer
// when the file has become shorter).
std::size_t ReadInPieces(int fd, char *into, std::size_t size, const std::filesystem::path &path) {
    const std::size_t slices = SliceCount(size, kBytesPerPiece);
    std::vector<std::size_t> got(slices, 0);
    std::vector<int> errors(slices, 0);
    RunSlices(size, slices, [&](const TSlice &slice) {
        std::size_t at = slice.begin;
        while (at < slice.end) {
            const ssize_t n = ::pread(fd, into + at, slice.end - at, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                errors[slice.index] = errno;
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        got[slice.index] = at - slice.begin;
    });
    std::size_t read = 0;
    for (std::size_t k = 0; k < slices; ++k) {
        if (errors[k] != 0)
            Fail("Impossible de lire", path, errors[k]);
        read += got[k];
        if (read < SliceOf(size, slices, k).end)
            break; // a short piece: the rest is read on as it comes
    }
    return read;
}

} // namespace

TByteBuffer ReadWholeFile(const std::filesystem::path &path) {
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        Fail("Impossible d'ouvrir", path, errno);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        Fail("Impossible de lire", path, errno);
    if (S_ISDIR(info.st_mode))
        Fail("Impossible d'ouvrir", path, EISDIR);
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes)
        throw TooLarge(path);

    // Regular files are read in one piece; pipes and devices grow as needed,
    // up to the same limit (a device such as /dev/zero never ends).
    std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16;
    TByteBuffer buffer{AllocateLargeBlock(capacity), 0};
    if (S_ISREG(info.st_mode)) {
        // A large file is read in pieces on several threads, each copying into
        // (and faulting in) its own part of the block. What the pieces leave
        // (a file that changed meanwhile) is read on below as from a pipe.
        buffer.size = ReadInPieces(fd.Get(), buffer.data.get(), capacity - 1, path);
        if (::lseek(fd.Get(), static_cast<off_t>(buffer.size), SEEK_SET) < 0)
            Fail("Impossible de lire", path, errno);
    }
    for (;;) {
        if (buffer.size == capacity)
            GrowFileBuffer(buffer, capacity, path);
        const ssize_t got = ::read(fd.Get(), buffer.data.get() + buffer.size, capacity - buffer.size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail("Impossible de lire", path, errno);
        }
        if (got == 0)
            break;
        buffer.size += static_cast<std::size_t>(got);
    }
    return buffer;
}

} // namespace vimorel
