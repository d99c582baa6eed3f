#include "standard_output.h"

#include "write_all.h"

#include "support/errors.h"

#include <cerrno>
#include <cstring>
#include <utility> // std::exchange

namespace vimorel::cli {

TStandardOutput::TStandardOutput(int fd, std::function<void()> beforeFirstWrite)
    : fd_(fd), beforeFirstWrite_(std::move(beforeFirstWrite)), buffer_(new char[kBufferSize]) {}

void TStandardOutput::Append(std::string_view bytes) {
    if (bytes.empty()) // the empty line of a pair may come without a pointer
        return;
    // Large pieces (the search's blocks of pairs) go out as they are rather
    // than copied.
    if (bytes.size() > kBufferSize - used_ || bytes.size() >= kBufferSize / 2) {
        Flush();
        if (bytes.size() >= kBufferSize / 2) {
            WriteOut(bytes);
            return;
        }
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void TStandardOutput::Append(std::initializer_list<std::string_view> pieces) {
    std::size_t total = 0;
    for (const std::string_view piece : pieces)
        total += piece.size();
    if (total > kBufferSize - used_) {
        Flush();
        if (total >= kBufferSize) {
            for (const std::string_view piece : pieces)
                Append(piece);
            return;
        }
    }
    char *at = buffer_.get() + used_;
    for (const std::string_view piece : pieces) {
        if (piece.size() <= 2) { // the line ends: no call for a byte or two
            for (const char c : piece)
                *at++ = c;
        } else {
            std::memcpy(at, piece.data(), piece.size());
            at += piece.size();
        }
    }
    used_ += total;
}

void TStandardOutput::Flush() {
    WriteOut({buffer_.get(), used_});
    used_ = 0;
}

void TStandardOutput::WriteOut(std::string_view bytes) {
    if (bytes.empty())
        return;
    if (beforeFirstWrite_)
        std::exchange(beforeFirstWrite_, nullptr)();
    if (!WriteAll(fd_, bytes))
        throw TUserError("impossible d'écrire la sortie standard : " + FrenchSystemReason(errno));
}

} // namespace vimorel::cli
