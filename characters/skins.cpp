#include "characters/skins.h"

#include <cmath>

#include "base/text.h"
#include "characters/pose.h"
#include "model/bounded.h"
#include "model/materials.h"
#include "model/mesh_builder.h"
#include "wld/fragments/data07_2d.h"
#include "wld/fragments/data10_11.h"
#include "wld/fragments/data2c.h"
#include "wld/fragments/data36.h"

namespace veldmark {
namespace {

// The mesh that a skin or item reference (0x2D) leads to; null, with a message, otherwise.
const Data36* MeshOf(CharacterContext& context, const FragmentRef& reference,
                     const EQWldDataFragment& from, const std::string& what) {
    const EQWldDataFragment* target = reference.target;
    const auto* use = As<Data2D>(target);
    const EQWldDataFragment* mesh = use != nullptr ? use->reference.target : nullptr;
    if (const auto* data = As<Data36>(mesh)) {
        return data;
    }
    context.Skip(CharacterSkipKind::kSkinNotAMesh, [&] {
        std::string why;
        if (target == nullptr) {
            why = "names nothing";
        } else if (use == nullptr) {
            why = "names " + context.Where(*target) + ", which is no mesh reference (0x2D)";
        } else if (mesh == nullptr) {
            why = "names " + context.Where(*use) + ", which names no mesh";
        } else {
            why = "leads to " + context.Where(*mesh) +
                  (As<Data2C>(mesh) != nullptr ? ", a mesh of the older form (0x2C)"
                                               : ", which is no mesh (0x36)");
        }
        return context.Where(from) + ": " + what + " " + why + ": left out";
    });
    return nullptr;
}

Vec3 Normalised(const Vec3& v) {
    const double length = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
    if (!(length > 1e-12) || !std::isfinite(length)) {
        return {0.0f, 0.0f, 1.0f};
    }
    return {static_cast<float>(v.x / length), static_cast<float>(v.y / length),
            static_cast<float>(v.z / length)};
}

}  // namespace

SkinnedMesh BuildSkinnedMesh(CharacterContext& context, const Data36& data, MeshBuilder& meshes,
                             const CharacterModel& model,
                             const std::vector<BoneTransform>& restWorld) {
    SkinnedMesh skinned;
    skinned.fragment = static_cast<uint32_t>(context.file.IndexOf(&data));
    skinned.mesh = meshes.Build(data, 0);
    Mesh& mesh = skinned.mesh;
    const size_t vertexCount = mesh.positions.size();
    skinned.joints.assign(vertexCount, 0);
    size_t vertex = 0;
    const size_t runCount = data.boneRunCount();
    for (size_t r = 0; r < runCount && vertex < vertexCount; ++r) {
        const BoneRun run = data.BoneRunAt(r);
        const size_t end = std::min(vertexCount, vertex + run.count);
        if (run.bone >= model.bones.size()) {
            context.Skip(CharacterSkipKind::kRunBeyondBones, [&] {
                return context.Where(data) +
                       Format(
                           ": bone run %zu names bone %u, beyond the skeleton's %zu bones: its "
                           "%u vertices go to bone 0",
                           r, run.bone, model.bones.size(), run.count);
            });
        } else {
            std::fill(skinned.joints.begin() + static_cast<ptrdiff_t>(vertex),
                      skinned.joints.begin() + static_cast<ptrdiff_t>(end), run.bone);
        }
        vertex = end;
    }
    uint64_t total = 0;
    for (size_t r = 0; r < runCount; ++r) {
        total += data.BoneRunAt(r).count;
    }
    if (total != vertexCount) {
        context.Skip(CharacterSkipKind::kRunsWrongTotal, [&] {
            return context.Where(data) +
                   Format(": the bone runs cover %llu vertices of %zu: %s",
                          static_cast<unsigned long long>(total), vertexCount,
                          total < vertexCount ? "the rest go to bone 0" : "the excess is ignored");
        });
    }
    for (size_t v = 0; v < vertexCount; ++v) {
        const BoneTransform& world = restWorld[skinned.joints[v]];
        const Vec3 moved = Apply(world, mesh.positions[v]);
        mesh.positions[v] = {BoundedFloat(moved.x), BoundedFloat(moved.y), BoundedFloat(moved.z)};
        mesh.normals[v] = Normalised(Rotate(world.rotation, mesh.normals[v]));
    }
    return skinned;
}

void BuildModelMeshes(CharacterContext& context, const Data10& skeleton, MeshBuilder& meshes,
                      CharacterModel& model) {
    const std::vector<BoneTransform> restWorld = RestWorld(model);
    const std::span<const FragmentRef> skins = skeleton.skins();
    for (size_t s = 0; s < skins.size(); ++s) {
        const Data36* data = MeshOf(context, skins[s], skeleton, Format("skin %zu", s));
        if (data != nullptr && meshes.CentreIsFinite(*data)) {
            model.meshes.push_back(BuildSkinnedMesh(context, *data, meshes, model, restWorld));
        }
    }
    const std::span<const Data10Entry> bones = skeleton.bones();
    for (size_t b = 0; b < bones.size(); ++b) {
        if (bones[b].attachedMesh().IsEmpty()) {
            continue;
        }
        const Data36* data =
            MeshOf(context, bones[b].attachedMesh(), skeleton, Format("the mesh of bone %zu", b));
        if (data != nullptr && meshes.CentreIsFinite(*data)) {
            SkinnedMesh attached;
            attached.fragment = static_cast<uint32_t>(context.file.IndexOf(data));
            attached.mesh = meshes.Build(*data, 0);
            attached.attachedTo = static_cast<int32_t>(b);
            model.meshes.push_back(std::move(attached));
        }
    }
}

void FindAttachmentPoints(CharacterModel& model) {
    std::vector<bool> used(model.bones.size(), false);
    for (const SkinnedMesh& mesh : model.meshes) {
        if (mesh.attachedTo >= 0) {
            used[static_cast<size_t>(mesh.attachedTo)] = true;
        }
        for (uint16_t joint : mesh.joints) {
            used[joint] = true;
        }
    }
    for (const Bone& bone : model.bones) {
        if (bone.parent >= 0) {
            used[static_cast<size_t>(bone.parent)] = true;  // a parent is no point
        }
    }
    model.attachmentPoints.clear();
    for (size_t b = 0; b < model.bones.size(); ++b) {
        // Leaves without vertices that are not points are bones the mesh left empty (FAF's hair).
        const std::string name = UpperCase(model.bones[b].name);
        const bool point = !used[b] && (name.ends_with("_POINT") || name.ends_with("_POINT_DAG"));
        model.bones[b].attachmentPoint = point;
        if (point) {
            model.attachmentPoints.push_back(static_cast<uint32_t>(b));
        }
    }
}

}  // namespace veldmark
