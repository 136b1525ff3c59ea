// Writes chosen characters of a character file, each posed at a moment of one of its
// animations, as a GLB of static meshes in a row: the pictures of the README are f3d's
// renders of it (tools/render_characters.sh), f3d having no way to show a moment of an
// animation.
//   veldmark-pose IN.wld OUT.glb CODE SECONDS MODEL...    (CODE "-": the rest pose)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "characters/build_characters.h"
#include "characters/pose.h"
#include "gltf/gltf_writer.h"
#include "model/build_model.h"
#include "wld/wld_file.h"

using namespace veldmark;

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: veldmark-pose IN.wld OUT.glb CODE SECONDS MODEL...\n");
        return 2;
    }
    WldFile file;
    if (!file.Load(std::filesystem::path(argv[1]))) {
        std::fprintf(stderr, "%s: cannot be loaded\n", argv[1]);
        return 1;
    }
    const std::string code = argv[3];
    const float seconds = std::strtof(argv[4], nullptr);
    const CharacterResult built =
        BuildCharacters(file, FolderTextureSource(std::filesystem::path(argv[1]).parent_path()));
    ZoneModel model;
    model.materials = built.set.materials;
    model.textures = built.set.textures;
    for (int i = 5; i < argc; ++i) {
        const CharacterModel* found = nullptr;
        for (const CharacterModel& character : built.set.models) {
            found = character.code == argv[i] ? &character : found;
        }
        if (found == nullptr) {
            std::fprintf(stderr, "%s: no model %s\n", argv[1], argv[i]);
            return 1;
        }
        const Animation* animation = nullptr;
        for (const Animation& candidate : found->animations) {
            animation = candidate.code == code ? &candidate : animation;
        }
        if (animation == nullptr && code != "-") {
            std::fprintf(stderr, "%s: %s has no animation %s\n", argv[1], argv[i], code.c_str());
            return 1;
        }
        const std::vector<Matrix4> joints = JointMatrices(*found, animation, seconds);
        ObjectModel object;
        object.name = found->code;
        for (const SkinnedMesh& part : found->meshes) {
            Mesh mesh = part.mesh;
            for (size_t v = 0; v < mesh.positions.size() && v < part.joints.size(); ++v) {
                const Matrix4& joint = joints.at(part.joints[v]);
                mesh.positions[v] = Apply(joint, mesh.positions[v]);
                const Vec3 n = Apply(joint, mesh.normals[v]);
                const Vec3 origin = Apply(joint, Vec3{});
                mesh.normals[v] = {n.x - origin.x, n.y - origin.y, n.z - origin.z};
            }
            object.meshes.push_back(std::move(mesh));
        }
        model.objectModels.push_back(std::move(object));
    }
    // In a row across the way they face (+x), 12 units apart, the first on the left.
    for (uint32_t i = 0; i < model.objectModels.size(); ++i) {
        Placement placement;
        placement.model = i;
        placement.position = {0, 12.0f * static_cast<float>(i), 0};
        model.placements.push_back(placement);
    }
    const Result<GltfReport, OutputError> result =
        WriteGltf(model, EncodeTextures(model), argv[2], {});
    if (!result.ok()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], result.failure().message.c_str());
        return 1;
    }
    return 0;
}
