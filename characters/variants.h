#pragma once

#include <vector>

#include "characters/character_model.h"

namespace veldmark {

class WldFile;

// The texture variants of the built materials: materials (0x30) of the file that no palette
// (0x31) names, whose name is a built material's with other variant digits. Character
// materials are named PREFIX + VV + PP + "_MDF" (VV the variant, PP the page): the variant
// "BATHE0101_MDF" belongs to "BATHE0001_MDF".
std::vector<MaterialVariants> FindMaterialVariants(const WldFile& file,
                                                   const std::vector<Material>& materials);

}  // namespace veldmark
