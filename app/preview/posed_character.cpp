#include "app/preview/posed_character.h"

#include <cmath>

#include "characters/pose.h"

namespace veldmark {
namespace {

// A direction under the matrix's upper 3 x 3, made unit length again (scales are uniform).
Vec3 Turned(const Matrix4& m, const Vec3& n) {
    const Vec3 t{m[0] * n.x + m[4] * n.y + m[8] * n.z, m[1] * n.x + m[5] * n.y + m[9] * n.z,
                 m[2] * n.x + m[6] * n.y + m[10] * n.z};
    const float length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    return length > 0.0f ? Vec3{t.x / length, t.y / length, t.z / length} : n;
}

}  // namespace

ZoneModel PosedCharacter(const CharacterSet& set, size_t index, const Animation* animation,
                         float seconds) {
    ZoneModel posed;
    if (index >= set.models.size()) {
        return posed;
    }
    posed.materials = set.materials;
    posed.textures = set.textures;
    const CharacterModel& character = set.models[index];
    const std::vector<Matrix4> joints = JointMatrices(character, animation, seconds);
    const std::vector<BoneTransform> world = PoseWorld(character, animation, seconds);
    ObjectModel object;
    object.name = character.code;
    object.fragment = character.fragment;
    for (const SkinnedMesh& part : character.meshes) {
        Mesh mesh = part.mesh;
        const auto bone = static_cast<size_t>(part.attachedTo);
        if (part.attachedTo >= 0) {
            if (bone < world.size()) {
                for (Vec3& p : mesh.positions) {
                    p = Apply(world[bone], p);
                }
                for (Vec3& n : mesh.normals) {
                    n = Rotate(world[bone].rotation, n);
                }
            }
        } else if (part.joints.size() == mesh.positions.size()) {
            for (size_t i = 0; i < mesh.positions.size(); ++i) {
                const size_t joint = part.joints[i];
                if (joint >= joints.size()) {
                    continue;
                }
                mesh.positions[i] = Apply(joints[joint], mesh.positions[i]);
                if (i < mesh.normals.size()) {
                    mesh.normals[i] = Turned(joints[joint], mesh.normals[i]);
                }
            }
        }
        object.meshes.push_back(std::move(mesh));
    }
    posed.objectModels.push_back(std::move(object));
    posed.placements.push_back(Placement{});
    return posed;
}

}  // namespace veldmark
