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

}  // namespace

ZoneModel RestPoseModels(const CharacterSet& set) {
    ZoneModel library;
    library.materials = set.materials;
    library.textures = set.textures;
    for (const CharacterModel& character : set.models) {
        ObjectModel object;
        object.name = character.code;
        object.fragment = character.fragment;
        const std::vector<BoneTransform> rest = RestWorld(character);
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

std::vector<Vec3> RestPosePositions(const CharacterSet& set) {
    // The footprints of the points RestPose would place, without copying them.
    std::vector<Footprint> boxes;
    for (const CharacterModel& character : set.models) {
        Footprint& box = boxes.emplace_back();
        std::vector<BoneTransform> rest;
        for (const SkinnedMesh& part : character.meshes) {
            const auto bone = static_cast<size_t>(part.attachedTo);
            if (part.attachedTo >= 0 && rest.empty()) {
                rest = RestWorld(character);
            }
            const bool posed = part.attachedTo >= 0 && bone < rest.size();
            for (const Vec3& p : part.mesh.positions) {
                box.Add(posed ? Apply(rest[bone], p) : p);
            }
        }
    }
    std::vector<Vec3> positions;
    if (boxes.size() == 1) {
        positions.push_back({});
        return positions;
    }
    for (const Placement& placement : SideBySide(boxes)) {
        positions.push_back(placement.position);
    }
    return positions;
}

}  // namespace veldmark
