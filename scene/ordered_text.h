#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace veldmark {

// A piece of text in a buffer that is not cleared before it is written into, and keeps its
// memory from one piece to the next.
struct TextPiece {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    size_t size = 0;

    // Room for `count` bytes from the start; what the piece held is gone.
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

// Makes `pieces` pieces of text on `threads` threads (the caller's among them) and hands them
// to `deliver` in the order of their numbers, one call at a time, from whichever thread
// finished the piece due: each call takes every piece that is ready in turn, so that output
// goes in large writes. `make(piece, worker, out)` fills `out`; `worker` (below `threads`) tells
// the threads apart, so that each can keep state of its own. At most threads + 2 pieces wait to be
// delivered, which bounds the memory. An exception from `make` or `deliver` stops the work and
// comes out of this call once every thread has stopped.
void MakeInOrder(size_t pieces, unsigned threads,
                 const std::function<void(size_t piece, unsigned worker, TextPiece& out)>& make,
                 const std::function<void(std::span<const std::string_view> texts)>& deliver);

}  // namespace veldmark
