// DirectDraw surfaces of DXT1, DXT3 or DXT5 blocks, which some archives store under .bmp names.
#include <squish.h>

#include <cstring>

#include "base/text.h"
#include "image/bytes.h"
#include "image/image.h"

namespace veldmark {
namespace {

using image_detail::Refusal;
using image_detail::U32At;

// The pixel data starts at byte 128, the sum of the magic and the header. The length check against
// that sum comes first in DecodeDds and covers each header read after it.
constexpr uint32_t kMagicBytes = 4;     // "DDS "
constexpr uint32_t kHeaderBytes = 124;  // DDS_HEADER, after the magic
constexpr uint32_t kFourCcOffset = 84;  // in the file: the pixel format's FourCC
constexpr uint32_t kDataOffset = kMagicBytes + kHeaderBytes;

}  // namespace

ImageResult DecodeDds(std::span<const uint8_t> bytes) {
    if (bytes.size() < kDataOffset) {
        return Refusal(ImageError::kTruncated,
                       Format("a DDS file needs %u bytes of header, the file has %zu", kDataOffset,
                              bytes.size()));
    }
    if (std::memcmp(bytes.data(), "DDS ", kMagicBytes) != 0) {
        return Refusal(ImageError::kUnknownFormat, "no DDS file: it does not start with \"DDS \"");
    }
    const uint32_t height = U32At(bytes, 12);
    const uint32_t width = U32At(bytes, 16);
    char fourCc[5] = {};
    std::memcpy(fourCc, bytes.data() + kFourCcOffset, 4);
    int flags = 0;
    if (std::strcmp(fourCc, "DXT1") == 0) {
        flags = squish::kDxt1;
    } else if (std::strcmp(fourCc, "DXT3") == 0) {
        flags = squish::kDxt3;
    } else if (std::strcmp(fourCc, "DXT5") == 0) {
        flags = squish::kDxt5;
    } else {
        return Refusal(ImageError::kUnsupported,
                       Format("pixel format %02X %02X %02X %02X at offset %u: DXT1, DXT3 and "
                              "DXT5 are read",
                              bytes[kFourCcOffset], bytes[kFourCcOffset + 1],
                              bytes[kFourCcOffset + 2], bytes[kFourCcOffset + 3], kFourCcOffset));
    }
    if (width == 0 || height == 0) {
        return Refusal(ImageError::kBadHeader,
                       Format("a picture of %u x %u pixels at offset 12", width, height));
    }
    if (uint64_t{width} * height > kMaxPixels) {
        return Refusal(ImageError::kTooLarge,
                       Format("%u x %u pixels, more than %llu", width, height,
                              static_cast<unsigned long long>(kMaxPixels)));
    }
    // 8 bytes (DXT1) or 16 bytes a block of 4 x 4 pixels.
    const uint64_t blocks = (uint64_t{width} + 3) / 4 * ((uint64_t{height} + 3) / 4);
    const uint64_t needed = blocks * (flags == squish::kDxt1 ? 8 : 16);
    if (needed > bytes.size() - kDataOffset) {
        return Refusal(ImageError::kTruncated,
                       Format("%u x %u pixels of %s from offset %u need %llu bytes, the file "
                              "has %zu",
                              width, height, fourCc, kDataOffset,
                              static_cast<unsigned long long>(needed), bytes.size()));
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(4ull * width * height);
    // DDS rows run from the top, as the picture's do.
    squish::DecompressImage(image.rgba.data(), static_cast<int>(width), static_cast<int>(height),
                            bytes.data() + kDataOffset, flags);
    return image;
}

}  // namespace veldmark
