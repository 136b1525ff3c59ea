#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace veldmark {

// The text of a piece, in memory that is not cleared before it is written into and that is
// kept from one piece to the next.
struct PieceBuffer {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    size_t size = 0;

    // Room for `count` bytes from the start; what the buffer held is gone.
    char* Reserve(size_t count) {
        if (capacity < count) {
            bytes = std::make_unique_for_overwrite<char[]>(count);
            capacity = count;
        }
        size = 0;
        return bytes.get();
    }
    std::string_view text() const { return {bytes.get(), size}; }
};

// Makes `pieces` pieces of text on `threads` threads and hands them to `deliver` one at a time,
// in the order of their numbers, on the calling thread. `make(piece, worker, out)` fills `out`;
// `worker`, below `threads`, tells the threads apart so that each may keep state of its own.
// At most threads + 2 pieces are made ahead of the one delivered, which bounds the memory. An
// exception from `make` or `deliver` stops the work and comes out of this call once every
// thread has stopped.
void MakePiecesInOrder(
    size_t pieces, unsigned threads,
    const std::function<void(size_t piece, unsigned worker, PieceBuffer& out)>& make,
    const std::function<void(std::string_view text)>& deliver);

}  // namespace veldmark
