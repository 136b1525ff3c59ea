#include "app/preview/mipmaps.h"

#include <algorithm>
#include <cstdint>

namespace veldmark {
namespace {

PreviewTexture Halved(const PreviewTexture& from) {
    PreviewTexture half;
    half.width = std::max(from.width / 2, 1u);
    half.height = std::max(from.height / 2, 1u);
    half.rgba.resize(size_t{half.width} * half.height * 4);
    const auto texel = [&from](uint32_t x, uint32_t y) {
        return &from.rgba[(size_t{std::min(y, from.height - 1)} * from.width +
                           std::min(x, from.width - 1)) *
                          4];
    };
    uint8_t* out = half.rgba.data();
    for (uint32_t y = 0; y < half.height; ++y) {
        for (uint32_t x = 0; x < half.width; ++x) {
            const uint8_t* a = texel(2 * x, 2 * y);
            const uint8_t* b = texel(2 * x + 1, 2 * y);
            const uint8_t* c = texel(2 * x, 2 * y + 1);
            const uint8_t* d = texel(2 * x + 1, 2 * y + 1);
            for (int channel = 0; channel < 4; ++channel) {
                *out++ = static_cast<uint8_t>(
                    (a[channel] + b[channel] + c[channel] + d[channel] + 2) / 4);
            }
        }
    }
    return half;
}

}  // namespace

std::vector<PreviewTexture> MipmapsOf(const PreviewTexture& texture) {
    std::vector<PreviewTexture> levels;
    if (texture.width == 0 || texture.height == 0 ||
        uint64_t{texture.width} * texture.height * 4 != texture.rgba.size()) {
        return levels;
    }
    const PreviewTexture* last = &texture;
    while (last->width > 1 || last->height > 1) {
        levels.push_back(Halved(*last));
        last = &levels.back();
    }
    return levels;
}

}  // namespace veldmark
