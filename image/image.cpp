#include "image/image.h"

#include <cstring>

namespace veldmark {

ImageResult DecodeBitmap(std::span<const uint8_t> bytes, const DecodeOptions& options) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0) {
        return DecodeDds(bytes);
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        return DecodeBmp(bytes, options);
    }
    return Failure<ImageError>{ImageError::kUnknownFormat,
                               bytes.size() < 2
                                   ? "the file is empty or too short for any picture"
                                   : "neither a BMP (\"BM\") nor a DDS (\"DDS \") file"};
}

std::array<uint8_t, 4> MeanColour(const RgbaImage& image) {
    uint64_t sums[3] = {};
    uint64_t alpha = 0;
    const size_t pixels = image.rgba.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* pixel = image.rgba.data() + 4 * i;
        for (int c = 0; c < 3; ++c) {
            // Weighting by alpha gives a fully transparent pixel no say in the colour.
            sums[c] += uint64_t{pixel[c]} * pixel[3];
        }
        alpha += pixel[3];
    }
    // Covers an empty picture too, and keeps both divisions below from dividing by zero.
    if (alpha == 0) {
        return {0, 0, 0, 0};
    }
    auto rounded = [](uint64_t sum, uint64_t count) {
        // Adding half the divisor rounds to nearest: alphas 255 and 0 give (255 + 1) / 2 = 128.
        return static_cast<uint8_t>((sum + count / 2) / count);
    };
    return {rounded(sums[0], alpha), rounded(sums[1], alpha), rounded(sums[2], alpha),
            rounded(alpha, pixels)};
}

void FillTransparent(RgbaImage& image) {
    const std::array<uint8_t, 4> mean = MeanColour(image);
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        if (image.rgba[i + 3] == 0) {
            std::memcpy(image.rgba.data() + i, mean.data(), 3);
        }
    }
    for (std::array<uint8_t, 4>& entry : image.palette) {
        if (entry[3] == 0) {
            std::memcpy(entry.data(), mean.data(), 3);
        }
    }
}

}  // namespace veldmark
