#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldmark {
class Archive;
}

namespace veldmark::bench {

// An 8-bit bitmap of 128 x 128 of 256 shades in bands, the size and kind of the game's.
std::vector<uint8_t> StandInBitmap(uint32_t seed);

// An object archive that holds `wld` as `wldName` and, when `bitmaps`, a stand-in for each
// bitmap that its models' materials name (what the game's object archive holds).
std::vector<uint8_t> ObjectArchive(const std::string& wldName, const std::vector<uint8_t>& wld,
                                   bool bitmaps);
// The same with every bitmap that `realBitmaps` holds taken from it (the zone archive holds
// those of the real zone's pines), and a stand-in for each of the others.
std::vector<uint8_t> ObjectArchive(const std::string& wldName, const std::vector<uint8_t>& wld,
                                   const Archive& realBitmaps);

}  // namespace veldmark::bench
