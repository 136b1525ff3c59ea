// PNG encoding through libspng, into memory.
#include <spng.h>

#include <cstring>
#include <memory>

#include "image/image.h"

namespace veldmark {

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
    // No row filters: the format's pictures are palette pictures, whose repeating 4-byte
    // colours deflate best as they are. Unfiltered rows came out a third smaller than
    // adaptive filtering, in a third of the time, on the real zone's textures.
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    spng_ihdr header{};
    header.width = image.width;
    header.height = image.height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (spng_set_ihdr(ctx, &header) != 0 ||
        spng_encode_image(ctx, image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0) {
        return {};
    }
    size_t length = 0;
    int error = 0;
    // The buffer is the caller's to free, with the C allocator.
    const std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx, &length, &error),
                                                          std::free);
    if (!png || error != 0) {
        return {};
    }
    const auto* begin = static_cast<const uint8_t*>(png.get());
    return std::vector<uint8_t>(begin, begin + length);
}

}  // namespace veldmark
