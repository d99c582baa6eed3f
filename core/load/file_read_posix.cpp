// ReadWholeFile on POSIX systems.
#include "load/read_whole_file.h"

#include "load/file_read.h"
#include "support/large_memory.h"

#include <cerrno>
#include <optional>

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
    // A regular file fills the whole block at once: its pages are faulted in
    // on another thread meanwhile, so that the copy waits for fewer of them.
    std::optional<TPageFaultAhead> faultAhead;
    if (S_ISREG(info.st_mode)) {
        faultAhead.emplace(std::array<TPageFaultAhead::TBlock, TPageFaultAhead::kBlocks>{
            {{buffer.data.get(), capacity}, {}}});
        faultAhead->Filled(0, capacity);
    }
    for (;;) {
        if (buffer.size == capacity) {
            faultAhead.reset(); // the block is about to be given back
            GrowFileBuffer(buffer, capacity, path);
        }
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
