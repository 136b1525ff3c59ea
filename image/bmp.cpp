// Windows bitmaps: uncompressed, 8 bits per pixel with a palette, or 24 and 32 bits per pixel.
#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "image/bytes.h"
#include "image/image.h"

namespace veldmark {
namespace {

using image_detail::Refusal;
using image_detail::U16At;
using image_detail::U32At;

// Both headers together take 54 bytes, and the fixed header fields read below all lie within them.
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;  // BITMAPINFOHEADER; later versions extend it
constexpr uint32_t kUncompressed = 0;      // BI_RGB

}  // namespace

ImageResult DecodeBmp(std::span<const uint8_t> bytes, const DecodeOptions& options) {
    if (bytes.size() < kFileHeaderBytes + kInfoHeaderBytes) {
        return Refusal(ImageError::kTruncated,
                       Format("a bitmap needs %u bytes of headers, the file has %zu",
                              kFileHeaderBytes + kInfoHeaderBytes, bytes.size()));
    }
    if (bytes[0] != 'B' || bytes[1] != 'M') {
        return Refusal(ImageError::kUnknownFormat, "no bitmap: the file does not start with BM");
    }
    const uint32_t pixelOffset = U32At(bytes, 10);
    const uint32_t infoBytes = U32At(bytes, 14);
    const auto width = static_cast<int32_t>(U32At(bytes, 18));
    const auto rawHeight = static_cast<int32_t>(U32At(bytes, 22));
    const uint16_t bitsPerPixel = U16At(bytes, 28);
    const uint32_t compression = U32At(bytes, 30);
    const uint32_t coloursUsed = U32At(bytes, 46);

    if (infoBytes < kInfoHeaderBytes || infoBytes > bytes.size() - kFileHeaderBytes) {
        return Refusal(ImageError::kBadHeader,
                       Format("the info header at offset 14 claims %u bytes", infoBytes));
    }
    if (compression != kUncompressed) {
        return Refusal(
            ImageError::kUnsupported,
            Format("compression %u at offset 30: only uncompressed bitmaps are read", compression));
    }
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        return Refusal(
            ImageError::kUnsupported,
            Format("%u bits per pixel at offset 28: 8, 24 and 32 are read", bitsPerPixel));
    }
    // A negative height stores the rows from the top; INT32_MIN has no positive counterpart.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) {
        return Refusal(ImageError::kBadHeader,
                       Format("a picture of %d x %d pixels at offset 18", width, rawHeight));
    }
    const bool bottomUp = rawHeight > 0;
    const auto height = static_cast<uint32_t>(bottomUp ? rawHeight : -rawHeight);
    if (uint64_t{static_cast<uint32_t>(width)} * height > kMaxPixels) {
        return Refusal(ImageError::kTooLarge,
                       Format("%d x %u pixels, more than %llu", width, height,
                              static_cast<unsigned long long>(kMaxPixels)));
    }

    // The palette follows the info header, 4 bytes (B, G, R, unused) an entry.
    // An index beyond a short palette reads opaque black.
    std::array<std::array<uint8_t, 4>, 256> palette;
    palette.fill({0, 0, 0, 255});
    uint32_t paletteSize = 0;
    if (bitsPerPixel == 8) {
        paletteSize = coloursUsed == 0 ? 256 : coloursUsed;
        const uint64_t paletteAt = uint64_t{kFileHeaderBytes} + infoBytes;
        if (paletteSize > 256) {
            return Refusal(ImageError::kBadHeader,
                           Format("%u palette colours at offset 46, more than 256", paletteSize));
        }
        if (paletteAt + 4ull * paletteSize > bytes.size()) {
            return Refusal(
                ImageError::kTruncated,
                Format("the palette of %u colours at offset %llu runs past the end "
                       "of the file's %zu bytes",
                       paletteSize, static_cast<unsigned long long>(paletteAt), bytes.size()));
        }
        for (uint32_t i = 0; i < paletteSize; ++i) {
            const uint8_t* entry = bytes.data() + paletteAt + 4ull * i;
            palette[i] = {entry[2], entry[1], entry[0], 255};
        }
        if (options.keyIndexZero) {
            palette[0][3] = 0;
        }
    }

    const uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(width)} * bitsPerPixel + 31) / 32 * 4;
    const uint64_t lastRowBytes = uint64_t{static_cast<uint32_t>(width)} * bitsPerPixel / 8;
    const uint64_t needed = uint64_t{pixelOffset} + rowBytes * (height - 1) + lastRowBytes;
    if (needed > bytes.size()) {
        return Refusal(ImageError::kTruncated,
                       Format("%d x %u pixels at %u bits from offset %u need %llu bytes, the "
                              "file has %zu",
                              width, height, bitsPerPixel, pixelOffset,
                              static_cast<unsigned long long>(needed), bytes.size()));
    }

    RgbaImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = height;
    image.rgba.resize(4ull * image.width * height);
    if (bitsPerPixel == 8) {
        // The palette goes with the picture, so that its PNG file need not find one again.
        image.indices.resize(size_t{image.width} * height);
        uint8_t largest = 0;
        for (uint32_t row = 0; row < height; ++row) {
            const uint8_t* in = bytes.data() + pixelOffset + rowBytes * row;
            const uint32_t pictureRow = bottomUp ? height - 1 - row : row;
            uint8_t* out = image.rgba.data() + 4ull * image.width * pictureRow;
            uint8_t* index = image.indices.data() + size_t{image.width} * pictureRow;
            std::memcpy(index, in, image.width);
            for (uint32_t x = 0; x < image.width; ++x, out += 4) {
                std::memcpy(out, palette[in[x]].data(), 4);
                largest = std::max(largest, in[x]);
            }
        }
        image.palette.assign(palette.begin(), palette.begin() + largest + 1);
        return image;
    }
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* in = bytes.data() + pixelOffset + rowBytes * row;
        const uint32_t pictureRow = bottomUp ? height - 1 - row : row;
        uint8_t* out = image.rgba.data() + 4ull * image.width * pictureRow;
        for (uint32_t x = 0; x < image.width; ++x, out += 4) {
            const uint8_t* pixel = in + x * (bitsPerPixel / 8);
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
            out[3] = 255;  // the fourth byte of BI_RGB pixels carries no alpha
        }
    }
    return image;
}

}  // namespace veldmark
