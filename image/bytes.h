#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "image/image.h"

namespace veldmark::image_detail {

// Little-endian words of a file's header; the caller has checked that they are there.
inline uint32_t U32At(std::span<const uint8_t> bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
inline uint16_t U16At(std::span<const uint8_t> bytes, size_t at) {
    uint16_t value;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

inline ImageResult Refusal(ImageError error, std::string message) {
    return Failure<ImageError>{error, std::move(message)};
}

}  // namespace veldmark::image_detail
