// PNG encoding through libspng, into memory.
#include <spng.h>

#include <array>
#include <cstring>
#include <memory>

#include "image/image.h"

namespace veldmark {
namespace {

// The picture's colours as a palette, when it has 256 or fewer, and each pixel's index. The
// format's bitmaps are palette pictures: written as such, their PNG is a quarter of the bytes
// to compress.
bool Palettise(const RgbaImage& image, std::vector<uint32_t>& colours,
               std::vector<uint8_t>& indices) {
    // Open addressing over 512 slots: a colour and its index, or empty.
    constexpr uint32_t kSlots = 512;
    std::array<uint32_t, kSlots> keys{};
    std::array<int16_t, kSlots> slots;
    slots.fill(-1);
    const size_t pixels = size_t{image.width} * image.height;
    indices.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t colour;
        std::memcpy(&colour, image.rgba.data() + 4 * i, 4);
        uint32_t at = (colour * 2654435761u) >> 23;  // 9 bits
        while (slots[at] >= 0 && keys[at] != colour) {
            at = (at + 1) & (kSlots - 1);
        }
        if (slots[at] < 0) {
            if (colours.size() == 256) {
                return false;
            }
            keys[at] = colour;
            slots[at] = static_cast<int16_t>(colours.size());
            colours.push_back(colour);
        }
        indices[i] = static_cast<uint8_t>(slots[at]);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const RgbaImage& image, int compressionLevel) {
    if (image.empty() || image.rgba.size() != 4ull * image.width * image.height) {
        return {};
    }
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(
        spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!context) {
        return {};
    }
    spng_ctx* ctx = context.get();
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, compressionLevel);
    // No row filters: palette pictures deflate best as they are. On the real zone's textures,
    // unfiltered RGBA rows came out a third smaller than adaptive filtering, in a third of the
    // time.
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);

    spng_ihdr header{};
    header.width = image.width;
    header.height = image.height;
    header.bit_depth = 8;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> indices;
    const void* pixels = image.rgba.data();
    size_t length = image.rgba.size();
    if (Palettise(image, colours, indices)) {
        header.color_type = SPNG_COLOR_TYPE_INDEXED;
        spng_plte palette{};
        spng_trns transparency{};
        palette.n_entries = static_cast<uint32_t>(colours.size());
        bool translucent = false;
        for (size_t i = 0; i < colours.size(); ++i) {
            uint8_t rgba[4];
            std::memcpy(rgba, &colours[i], 4);
            palette.entries[i] = {rgba[0], rgba[1], rgba[2], 255};
            transparency.type3_alpha[i] = rgba[3];
            translucent = translucent || rgba[3] != 255;
        }
        transparency.n_type3_entries = static_cast<uint32_t>(colours.size());
        if (spng_set_ihdr(ctx, &header) != 0 || spng_set_plte(ctx, &palette) != 0 ||
            (translucent && spng_set_trns(ctx, &transparency) != 0)) {
            return {};
        }
        pixels = indices.data();
        length = indices.size();
    } else {
        header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        if (spng_set_ihdr(ctx, &header) != 0) {
            return {};
        }
    }
    if (spng_encode_image(ctx, pixels, length, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
        return {};
    }
    size_t size = 0;
    int error = 0;
    // The buffer is the caller's to free, with the C allocator.
    const std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx, &size, &error),
                                                          std::free);
    if (!png || error != 0) {
        return {};
    }
    const auto* begin = static_cast<const uint8_t*>(png.get());
    return std::vector<uint8_t>(begin, begin + size);
}

}  // namespace veldmark
