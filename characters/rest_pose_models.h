#pragma once

#include <vector>

#include "characters/character_model.h"
#include "model/zone_model.h"

namespace veldmark {

// b after a: the pose of a bone of pose `b` relative to a parent of pose `a` (a point p of the
// bone's space stands at a(b(p))). Uniform scales keep it a translation, a rotation and a scale.
BoneTransform Compose(const BoneTransform& a, const BoneTransform& b);
// Where the pose puts the point.
Vec3 Apply(const BoneTransform& pose, const Vec3& p);
// The rotation alone, for a normal.
Vec3 Rotate(const Quaternion& q, const Vec3& v);

// Each bone's rest pose in the space of the whole model: the rest poses composed from the root
// down. A bone whose parent is not an earlier bone counts as a root.
std::vector<BoneTransform> RestPoseOfBones(const CharacterModel& model);

// The characters in their rest pose as a file of models, for the writers of static models:
// each character one object model, named by its code, of its meshes (those attached to a bone
// put where the bone is), the alternate heads left out; the materials and textures those of
// the set. Placed as BuildModelLibrary places a file's models: side by side, or the one model
// at the origin.
ZoneModel RestPoseModels(const CharacterSet& set);

}  // namespace veldmark
