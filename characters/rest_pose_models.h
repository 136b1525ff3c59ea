#pragma once

#include <vector>

#include "characters/character_model.h"
#include "model/zone_model.h"

namespace veldmark {

// The characters in their rest pose as a file of models, for the writers of static models:
// each character one object model, named by its code, of its meshes (those attached to a bone
// put where the bone is), the alternate heads left out; the materials and textures those of
// the set. Placed as BuildModelLibrary places a file's models: side by side, or the one model
// at the origin.
ZoneModel RestPoseModels(const CharacterSet& set);

// Where RestPoseModels places each model, without the copy of the models: the positions alone.
std::vector<Vec3> RestPosePositions(const CharacterSet& set);

}  // namespace veldmark
