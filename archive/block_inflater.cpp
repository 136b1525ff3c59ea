/*
 * Inflates zlib streams one at a time through a libdeflate state that each BlockInflater owns and
 * reuses.
 */
#include "archive/block_inflater.h"

#include <libdeflate.h>

namespace veldmark {

void BlockInflater::Free::operator()(libdeflate_decompressor* state) const {
    libdeflate_free_decompressor(state);
}

// A failed allocation throws nothing here: the state stays null and Inflate answers kNoInflater.
BlockInflater::BlockInflater() : state_(libdeflate_alloc_decompressor()) {}

BlockInflater::~BlockInflater() = default;

BlockResult BlockInflater::Inflate(std::span<const uint8_t> in, std::span<uint8_t> out,
                                   size_t& produced) {
    produced = 0;
    if (!state_) {
        return BlockResult::kNoInflater;
    }
    // libdeflate writes within `out` only and reports a stream that needs more room.
    switch (libdeflate_zlib_decompress(state_.get(), in.data(), in.size(), out.data(), out.size(),
                                       &produced)) {
        case LIBDEFLATE_SUCCESS:
            // Given a place for the size, libdeflate counts a short stream as a success, so the
            // size decides: 8100 bytes in a room of 8192 are kTooShort.
            return produced == out.size() ? BlockResult::kOk : BlockResult::kTooShort;
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            return BlockResult::kTooLong;
        default:
            return BlockResult::kDamaged;
    }
}

}  // namespace veldmark
