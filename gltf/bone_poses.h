#pragma once

#include <cmath>
#include <vector>

#include "characters/character_model.h"
#include "gltf/asset_parts.h"

// The bone poses that the characters' writer puts in an asset.
namespace veldmark::gltf {

// A pose that a glTF reader can take: finite, a unit rotation, a scale that can be undone.
BoneTransform Usable(const BoneTransform& pose);

// The least scale that can be undone.
inline constexpr float kLeastScale = 1e-6f;
// How far from 1 a rotation's squared length may be taken as unit: well within what readers
// allow, and above the rounding of a quaternion normalised in double and stored as float.
inline constexpr float kUnitSlack = 1e-6f;

// Whether a glTF reader can take the pose as it stands (a build's keys are made so).
inline bool UsableAsItStands(const BoneTransform& pose) {
    const Vec3& t = pose.translation;
    const Quaternion& q = pose.rotation;
    // NaN fails every comparison, and an infinite part the one of the squared length.
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::abs(squared - 1.0f) <= kUnitSlack && std::isfinite(t.x) && std::isfinite(t.y) &&
           std::isfinite(t.z) && std::isfinite(pose.scale) && std::abs(pose.scale) > kLeastScale;
}

// The pose as it stands when a glTF reader can take it already, else Usable(pose): the check
// costs far less than making the pose anew, key by key.
inline BoneTransform UsableKey(const BoneTransform& pose) {
    return UsableAsItStands(pose) ? pose : Usable(pose);
}

// The pose in glTF's y-up frame: the same turn of the whole model applied to both spaces.
inline BoneTransform YUpPose(const BoneTransform& pose) {
    return {YUp(pose.translation), YUp(pose.rotation), pose.scale};
}

// Each bone's rest pose as the asset's nodes hold it: usable and y up.
std::vector<BoneTransform> RestPoses(const CharacterModel& model);

}  // namespace veldmark::gltf
