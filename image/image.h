#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"

namespace veldmark {

// A picture as 8-bit RGBA, its rows from top to bottom as the picture is seen, the layout that
// PNG and glTF images take.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // 4 × width × height bytes
    // The same picture as a palette, when it came with one (an 8-bit bitmap): each pixel's
    // index into `palette`, whose entries are RGBA as the pixels are, the last one used by some
    // pixel. What changes `rgba` changes the palette alike, or clears both. Empty otherwise.
    std::vector<uint8_t> indices;
    std::vector<std::array<uint8_t, 4>> palette;

    bool empty() const { return width == 0 || height == 0; }
};

// Why a bitmap could not be decoded.
enum class ImageError {
    kNone,
    kUnknownFormat,  // neither a BMP nor a DDS file
    kTruncated,      // the header or the pixels run past the end of the bytes
    kBadHeader,      // sizes or offsets that contradict each other or the file
    kUnsupported,    // a layout this reader does not take (compression, bit depth)
    kTooLarge,       // more pixels than kMaxPixels
};

// The picture, or what is wrong with the bytes (with the offset or the sizes).
using ImageResult = Result<RgbaImage, ImageError>;

struct DecodeOptions {
    // The colour key of masked materials: pixels of palette index 0 are transparent (alpha 0).
    // It goes by the index, not by the colour, so another index of the same colour stays
    // opaque. A bitmap without a palette has no key.
    bool keyIndexZero = false;
};

// The largest picture decoded: 4096 × 4096 pixels, 64 MiB of RGBA. The format's bitmaps are
// 32 to 256 pixels square.
inline constexpr uint64_t kMaxPixels = uint64_t{4096} * 4096;

// A BMP (uncompressed, 8 bits per pixel with a palette, 24 or 32 bits; bottom-up or top-down)
// or a DDS (DXT1, DXT3 or DXT5, its first level), told apart by their first bytes whatever the
// file is named.
ImageResult DecodeBitmap(std::span<const uint8_t> bytes, const DecodeOptions& options = {});
ImageResult DecodeBmp(std::span<const uint8_t> bytes, const DecodeOptions& options = {});
ImageResult DecodeDds(std::span<const uint8_t> bytes);

// The picture as a PNG file: 8-bit indexed (with the alpha of each palette entry) with the
// picture's own palette when it has one, otherwise when it has 256 colours or fewer (in the order
// they first come), otherwise 8-bit RGBA. `compressionLevel` is libdeflate's, 0 (stored) to 12.
// Empty when the encoder fails, which it does only for an empty picture or when memory runs out.
std::vector<uint8_t> EncodePng(const RgbaImage& image, int compressionLevel = 1);

// The mean colour of the picture's pixels weighted by their alpha, and the mean alpha: the one
// colour that stands for a texture where a format has no textures. Transparent black for a
// picture without any opaque pixel.
std::array<uint8_t, 4> MeanColour(const RgbaImage& image);

// Gives every fully transparent pixel the mean colour of the others (its alpha stays 0), so that
// a viewer that filters or blends the picture, or ignores its alpha, shows no fringe of the key
// colour (magenta, often) around the opaque parts.
void FillTransparent(RgbaImage& image);

}  // namespace veldmark
