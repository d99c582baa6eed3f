#pragma once
// Standard output written through a buffer of its own, so that a large table
// or report goes out as it is made instead of being held whole.
//
// Errors: a write that fails throws TUserError (errors.h) with the French
// message "impossible d'écrire la sortie standard : " and the reason.

#include "decisions/record_formats.h" // TOutputSink

#include <functional>
#include <memory>
#include <string_view>

namespace vimorel::cli {

class TStandardOutput final : public TOutputSink {
public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    // Writes to the file descriptor fd; beforeFirstWrite, if given, runs once
    // just before the first byte goes out (to clear a progress display).
    explicit TStandardOutput(int fd, std::function<void()> beforeFirstWrite = {});
    TStandardOutput(const TStandardOutput &) = delete;
    TStandardOutput &operator=(const TStandardOutput &) = delete;

    void Append(std::string_view bytes) override;
    void Append(std::initializer_list<std::string_view> pieces) override;
    // Writes what the buffer still holds.
    void Flush();

private:
    void WriteOut(std::string_view bytes);

    int fd_;
    std::function<void()> beforeFirstWrite_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

} // namespace vimorel::cli
