// The character path: a file's characters built alone, with the file as its own further file of
// animations and with lenders named, every index and number of the result checked, and every
// animation posed at its keys, between them and past its end; each set written as glTF and in
// its rest pose (under the sanitizers: nothing read or written out of bounds).
#include <cmath>
#include <cstdint>
#include <vector>

#include "characters/build_characters.h"
#include "characters/pose.h"
#include "characters/rest_pose_models.h"
#include "fuzz/fuzz_support.h"
#include "gltf/character_gltf.h"
#include "tools/character_checks.h"
#include "wld/wld_file.h"

namespace {

void CheckPoses(const veldmark::CharacterModel& model, const veldmark::Animation* animation,
                float seconds) {
    const std::vector<veldmark::Matrix4> joints =
        veldmark::JointMatrices(model, animation, seconds);
    VELDMARK_FUZZ_CHECK(joints.size() == model.bones.size());
    for (const veldmark::Matrix4& joint : joints) {
        for (float value : joint) {
            VELDMARK_FUZZ_CHECK(std::isfinite(value));
        }
    }
}

void Check(const veldmark::CharacterResult& result) {
    VELDMARK_FUZZ_CHECK(veldmark::CheckCharacters(result.set).empty());
    VELDMARK_FUZZ_CHECK(result.report.models == result.set.models.size());
    uint64_t vertices = 0;
    uint32_t animations = 0;
    for (const veldmark::CharacterModel& model : result.set.models) {
        for (const auto* list : {&model.meshes, &model.alternateHeads}) {
            for (const veldmark::SkinnedMesh& mesh : *list) {
                vertices += mesh.mesh.positions.size();
            }
        }
        CheckPoses(model, nullptr, 0.0f);
        for (const veldmark::Animation& animation : model.animations) {
            ++animations;
            CheckPoses(model, &animation, 0.0f);
            CheckPoses(model, &animation, animation.seconds * 0.37f);
            CheckPoses(model, &animation, animation.seconds + 1.0f);
        }
    }
    VELDMARK_FUZZ_CHECK(result.report.vertices == vertices);
    VELDMARK_FUZZ_CHECK(result.report.animations == animations);
    for (const std::string& line : result.report.Problems()) {
        VELDMARK_FUZZ_CHECK(!line.empty());
    }
    veldmark::CharacterGltfOptions gltf;
    gltf.positions = veldmark::RestPosePositions(result.set);
    const veldmark::GltfAsset asset =
        veldmark::MakeCharacterGltf(result.set, veldmark::TextureFiles{}, gltf, "characters");
    VELDMARK_FUZZ_CHECK(asset.skins <= result.set.models.size());
    VELDMARK_FUZZ_CHECK(veldmark::GlbBytes(asset).size() % 4 == 0);
    const veldmark::ZoneModel rest = veldmark::RestPoseModels(result.set);
    VELDMARK_FUZZ_CHECK(rest.objectModels.size() == result.set.models.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    veldmark::WldFile file;
    file.Load(std::span<const uint8_t>(data, size));
    Check(veldmark::BuildCharacters(file, veldmark::NoTextures()));
    veldmark::CharacterOptions options;
    options.animationFiles = {{&file, "again.wld"}, {nullptr, "none"}};
    options.animationSources = {{"ORC", "GOL"}, {"GOL", "ORC"}};
    options.textures = false;
    Check(veldmark::BuildCharacters(file, veldmark::NoTextures(), options));
    options.model = "orc";
    Check(veldmark::BuildCharacters(file, veldmark::NoTextures(), options));
    return 0;
}
