#pragma once
// The block of bytes a file is read into and converted in: one heap block,
// filled without being zeroed first, handed on by move from the reader to the
// decoding and on to the table that adopts it.

#include <cstddef>
#include <memory> // the owned block
#include <string_view>

namespace vimorel {

struct TByteBuffer {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// Errors: none (a plain holder; whoever fills it allocates).

} // namespace vimorel
