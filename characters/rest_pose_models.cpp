#include "characters/rest_pose_models.h"

#include "characters/pose.h"
#include "model/build_model.h"

namespace veldmark {
namespace {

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

// The models' meshes in their rest pose; with `pointsOnly`, of their positions alone (what
// the layout looks at).
ZoneModel RestPose(const CharacterSet& set, bool pointsOnly) {
    ZoneModel library;
    if (!pointsOnly) {
        library.materials = set.materials;
        library.textures = set.textures;
    }
    for (const CharacterModel& character : set.models) {
        ObjectModel object;
        object.name = character.code;
        object.fragment = character.fragment;
        const std::vector<BoneTransform> rest = RestWorld(character);
        for (const SkinnedMesh& part : character.meshes) {
            Mesh points;
            points.positions = part.mesh.positions;
            const Mesh& mesh = pointsOnly ? points : part.mesh;
            const auto bone = static_cast<size_t>(part.attachedTo);
            object.meshes.push_back(
                part.attachedTo >= 0 && bone < rest.size() ? Posed(mesh, rest[bone]) : mesh);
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

}  // namespace

ZoneModel RestPoseModels(const CharacterSet& set) {
    return RestPose(set, false);
}

std::vector<Vec3> RestPosePositions(const CharacterSet& set) {
    std::vector<Vec3> positions;
    for (const Placement& placement : RestPose(set, true).placements) {
        positions.push_back(placement.position);
    }
    return positions;
}

}  // namespace veldmark
