#pragma once

#include <array>
#include <vector>

#include "characters/character_model.h"

namespace veldmark {

// Posing a character: what a preview draws and what a test compares a writer's output with.
//
// A pose is one transform per bone. A bone's world transform is its parent's world transform
// composed with its own (T R S, uniform scale, so that the composition is again T R S). The
// joint matrix of a bone, world transform x the inverse of its rest world transform, carries a
// vertex of the rest pose (SkinnedMesh positions) to where the pose puts it: skinning with one
// bone a vertex is joint[joints[v]] applied to positions[v].

// A 4 x 4 matrix in column-major order, as glTF and OpenGL take it: element (row r, column c)
// is m[4 * c + r]; a point p goes to (m[0] p.x + m[4] p.y + m[8] p.z + m[12], ...).
using Matrix4 = std::array<float, 16>;

Matrix4 MatrixOf(const BoneTransform& transform);
// The point's place under the transform: translation + rotation (scale p).
Vec3 Apply(const BoneTransform& transform, const Vec3& point);
Vec3 Apply(const Matrix4& matrix, const Vec3& point);
Vec3 Rotate(const Quaternion& rotation, const Vec3& vector);
// `parent` after `child`: a point of the child's space in the parent's parent space.
BoneTransform Compose(const BoneTransform& parent, const BoneTransform& child);
// The transform that undoes `transform` (whose scale is above 0).
BoneTransform Inverse(const BoneTransform& transform);

// The bones' world transforms in the rest pose, in bone order.
std::vector<BoneTransform> RestWorld(const CharacterModel& model);

// The bone's pose at `seconds` as glTF's LINEAR sampler gives it: before the first key the
// first, after the last key the last, and between two keys translation and scale interpolated
// linearly and the rotation by spherical linear interpolation along the shorter arc. Keys
// without any pose give `rest`.
BoneTransform Sample(const BoneKeys& keys, float seconds, const BoneTransform& rest);

// The bones' world transforms at `seconds` into `animation` (null: the rest pose). A bone that
// the animation has no keys for keeps its rest transform relative to its parent. Time is not
// wrapped: a caller that loops takes seconds modulo Animation::seconds. World scales are kept
// within [10^-6, 10^6] and translations within 10^15, so that every matrix made of them is
// finite.
std::vector<BoneTransform> PoseWorld(const CharacterModel& model, const Animation* animation,
                                     float seconds);

// The joint matrices of that pose, one per bone: world x inverse rest world.
std::vector<Matrix4> JointMatrices(const CharacterModel& model, const Animation* animation,
                                   float seconds);

}  // namespace veldmark
