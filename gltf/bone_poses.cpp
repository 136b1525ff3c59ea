#include "gltf/bone_poses.h"

#include <cmath>

namespace veldmark::gltf {
namespace {

float Finite(float value, float otherwise = 0.0f) {
    return std::isfinite(value) ? value : otherwise;
}

}  // namespace

BoneTransform Usable(const BoneTransform& pose) {
    BoneTransform usable;
    usable.translation = {Finite(pose.translation.x), Finite(pose.translation.y),
                          Finite(pose.translation.z)};
    const Quaternion& q = pose.rotation;
    const double length =
        std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
    if (std::isfinite(length) && length > 1e-6) {
        usable.rotation = {static_cast<float>(q.x / length), static_cast<float>(q.y / length),
                           static_cast<float>(q.z / length), static_cast<float>(q.w / length)};
    }
    usable.scale =
        std::isfinite(pose.scale) && std::abs(pose.scale) > kLeastScale ? pose.scale : 1.0f;
    return usable;
}

std::vector<BoneTransform> RestPoses(const CharacterModel& model) {
    std::vector<BoneTransform> poses;
    poses.reserve(model.bones.size());
    for (const Bone& bone : model.bones) {
        poses.push_back(YUpPose(Usable(bone.rest)));
    }
    return poses;
}

}  // namespace veldmark::gltf
