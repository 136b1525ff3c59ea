#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace veldmark {

// An 8-bit bitmap with a palette, as the format's archives hold them.
struct BmpFields {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::array<uint8_t, 3>> palette;  // R, G, B; written as B, G, R, 0
    std::vector<uint8_t> pixels;                  // palette indices, rows from the top
    bool topDown = false;                         // store the rows from the top (height < 0)
};
// The whole file: file header, BITMAPINFOHEADER, palette, rows padded to 4 bytes.
std::vector<uint8_t> WriteBmp8(const BmpFields& bitmap);

// A DDS file of one level of DXT blocks ("DXT1", "DXT3" or "DXT5"), the blocks as given.
std::vector<uint8_t> WriteDds(uint32_t width, uint32_t height, std::string_view fourCc,
                              const std::vector<uint8_t>& blocks);

}  // namespace veldmark
