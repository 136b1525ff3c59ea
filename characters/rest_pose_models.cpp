#include "characters/rest_pose_models.h"

#include "model/build_model.h"

namespace veldmark {
namespace {

Quaternion Product(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// A mesh moved by a pose: its points, and its normals turned.
Mesh Posed(const Mesh& mesh, const BoneTransform& pose) {
    Mesh moved = mesh;
    for (Vec3& p : moved.positions) {
        p = Apply(pose, p);
    }
    for (Vec3& n : moved.normals) {
        n = Rotate(pose.rotation, n);
    }
    return moved;
}

}  // namespace

Vec3 Rotate(const Quaternion& q, const Vec3& v) {
    // v + 2w (u x v) + 2 u x (u x v), u the vector part
    const float cx = q.y * v.z - q.z * v.y;
    const float cy = q.z * v.x - q.x * v.z;
    const float cz = q.x * v.y - q.y * v.x;
    return {v.x + 2 * (q.w * cx + q.y * cz - q.z * cy), v.y + 2 * (q.w * cy + q.z * cx - q.x * cz),
            v.z + 2 * (q.w * cz + q.x * cy - q.y * cx)};
}

Vec3 Apply(const BoneTransform& pose, const Vec3& p) {
    const Vec3 r = Rotate(pose.rotation, {p.x * pose.scale, p.y * pose.scale, p.z * pose.scale});
    return {pose.translation.x + r.x, pose.translation.y + r.y, pose.translation.z + r.z};
}

BoneTransform Compose(const BoneTransform& a, const BoneTransform& b) {
    return {Apply(a, b.translation), Product(a.rotation, b.rotation), a.scale * b.scale};
}

std::vector<BoneTransform> RestPoseOfBones(const CharacterModel& model) {
    std::vector<BoneTransform> poses;
    poses.reserve(model.bones.size());
    for (const Bone& bone : model.bones) {
        const bool rooted = bone.parent >= 0 && static_cast<size_t>(bone.parent) < poses.size();
        poses.push_back(rooted ? Compose(poses[static_cast<size_t>(bone.parent)], bone.rest)
                               : bone.rest);
    }
    return poses;
}

ZoneModel RestPoseModels(const CharacterSet& set) {
    ZoneModel library;
    library.materials = set.materials;
    library.textures = set.textures;
    for (const CharacterModel& character : set.models) {
        ObjectModel object;
        object.name = character.code;
        object.fragment = character.fragment;
        const std::vector<BoneTransform> rest = RestPoseOfBones(character);
        for (const SkinnedMesh& part : character.meshes) {
            const auto bone = static_cast<size_t>(part.attachedTo);
            object.meshes.push_back(part.attachedTo >= 0 && bone < rest.size()
                                        ? Posed(part.mesh, rest[bone])
                                        : part.mesh);
        }
        library.objectModels.push_back(std::move(object));
    }
    if (library.objectModels.size() == 1) {
        library.placements.push_back(Placement{});
    } else {
        LayOutSideBySide(library);
    }
    return library;
}

}  // namespace veldmark
