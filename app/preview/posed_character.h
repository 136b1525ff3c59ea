#pragma once

#include <cstddef>

#include "characters/character_model.h"
#include "model/zone_model.h"

namespace veldmark {

// The model `index` of `set` in the pose that `animation` (null: the rest pose) gives it at
// `seconds`, as one object placed at the origin, with the set's materials and textures: what the
// preview draws. Skinned vertices go where the pose's joint matrices carry them, the meshes that
// hang from a bone with that bone: the skinning that the glTF export writes (characters/pose.h).
ZoneModel PosedCharacter(const CharacterSet& set, size_t index, const Animation* animation,
                         float seconds);

}  // namespace veldmark
