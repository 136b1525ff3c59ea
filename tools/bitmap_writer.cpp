/*
 * Builds picture files in memory, header first and pixel data last, with the sizes and offsets
 * computed up front because the headers declare them.
 */
#include "tools/bitmap_writer.h"

#include "tools/wld_builder.h"

namespace veldmark {

std::vector<uint8_t> WriteBmp8(const BmpFields& bitmap) {
    // Rounds up to a multiple of 4: a width of 5 gives rows of 8 bytes, 3 of them padding.
    const uint32_t rowBytes = (bitmap.width + 3) / 4 * 4;
    const auto colours = static_cast<uint32_t>(bitmap.palette.size());
    const uint32_t pixelOffset = 14 + 40 + 4 * colours;
    const uint32_t imageBytes = rowBytes * bitmap.height;
    BodyWriter out;
    out.U8('B').U8('M').U32(pixelOffset + imageBytes).U32(0).U32(pixelOffset);
    out.U32(40).I32(static_cast<int32_t>(bitmap.width));
    out.I32(bitmap.topDown ? -static_cast<int32_t>(bitmap.height)
                           : static_cast<int32_t>(bitmap.height));
    out.U16(1).U16(8).U32(0).U32(imageBytes).U32(0).U32(0).U32(colours).U32(0);
    for (const auto& colour : bitmap.palette) {
        out.U8(colour[2]).U8(colour[1]).U8(colour[0]).U8(0);
    }
    for (uint32_t row = 0; row < bitmap.height; ++row) {
        // A bottom-up file of height 3 takes picture rows 2, 1, 0. `pixels` must hold width *
        // height bytes.
        const uint32_t pictureRow = bitmap.topDown ? row : bitmap.height - 1 - row;
        out.Bytes(bitmap.pixels.data() + size_t{pictureRow} * bitmap.width, bitmap.width);
        out.Zeros(rowBytes - bitmap.width);
    }
    return out.bytes();
}

std::vector<uint8_t> WriteDds(uint32_t width, uint32_t height, std::string_view fourCc,
                              const std::vector<uint8_t>& blocks) {
    BodyWriter out;
    out.Bytes("DDS ", 4);
    out.U32(124).U32(0x00081007).U32(height).U32(width);  // caps, height, width, pixel format
    // Flag 0x80000 above makes this field the byte size of the blocks.
    out.U32(static_cast<uint32_t>(blocks.size())).U32(0).U32(1).Zeros(44);
    // Reads four characters, so fourCc must have at least that many.
    out.U32(32).U32(0x4).Bytes(fourCc.data(), 4).Zeros(20);  // the pixel format: a FourCC
    out.U32(0x1000).Zeros(16);
    out.Bytes(blocks.data(), blocks.size());
    return out.bytes();
}

}  // namespace veldmark
