// Bitmap decoding from any bytes: BMP and DDS, keyed and not, and the PNG of what decodes.
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veldmark;
    for (bool key : {false, true}) {
        const ImageResult result = DecodeBitmap(std::span(data, size), {.keyIndexZero = key});
        if (!result.ok()) {
            VELDMARK_FUZZ_CHECK(!result.failure().message.empty());
            continue;
        }
        const RgbaImage& image = result.value();
        VELDMARK_FUZZ_CHECK(image.rgba.size() == 4ull * image.width * image.height);
        MeanColour(image);
        // Encoding is the same for any picture; small ones keep the fuzzer fast.
        if (uint64_t{image.width} * image.height <= 64 * 64) {
            VELDMARK_FUZZ_CHECK(!EncodePng(image).empty());
        }
    }
    return 0;
}
