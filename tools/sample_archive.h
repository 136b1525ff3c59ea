#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldmark {

// The bundled sample as the game ships a zone: a PFS archive that holds the sample zone's WLD
// as `wldName` and the bitmaps that its materials name.
std::vector<uint8_t> MakeSampleArchive(const std::string& wldName = "sample.wld");

}  // namespace veldmark
