// The Khronos glTF Validator and assimp on the characters' glTF: no error, no warning,
// nothing unused; the bones, meshes and animations that the files hold.
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "gltf/character_gltf.h"
#include "tests/character_set_fixture.h"
#include "tests/cli_support.h"
#include "tests/consumer/consumer_support.h"

namespace veldmark {
namespace {

class CharacterValidatorTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::ValidatorPresent()) {
            VELDMARK_CONSUMER_MISSING(
                "node or the gltf-validator package is absent: run tools/setup.sh");
        }
    }

    void ExpectValid(const CharacterSet& set) {
        for (bool binary : {true, false}) {
            const auto target = folder_ / (binary ? "characters.glb" : "characters.gltf");
            CharacterGltfOptions options;
            options.binary = binary;
            ASSERT_TRUE(WriteCharacterGltf(set, TextureFiles{}, target, options).ok());
            const test::Verdict verdict = test::Validate(target);
            EXPECT_EQ(verdict.errors, 0) << target << "\n" << verdict.text;
            EXPECT_EQ(verdict.warnings, 0) << target << "\n" << verdict.text;
            EXPECT_EQ(verdict.unused, 0) << verdict.text;
        }
    }

    test::TempDir folder_;
};

TEST_F(CharacterValidatorTest, ArmWithItsHeadsAttachmentPointAndWalk) {
    ExpectValid(test::Arm());
    ExpectValid(test::Arm(300));
}

TEST_F(CharacterValidatorTest, UnusablePosesKeysAndJoints) {
    CharacterSet set = test::Arm();
    CharacterModel& model = set.models[0];
    model.bones[1].rest.rotation = {0, 0, 0, 0};
    model.bones[2].rest.scale = 0;
    model.bones[0].rest.translation.x = INFINITY;
    model.meshes[0].joints[0] = 40;  // beyond the bones: the mesh is not skinned
    BoneKeys& keys = model.animations[0].bones[0];
    keys.times = {0.0f, 0.0f, NAN, 0.3f};
    keys.poses.resize(4);
    keys.poses[3].rotation = {NAN, 0, 0, 1};
    model.animations.push_back({"C05", "", "ARM", 0, 0, {{1, {}, {}}}});  // no keys at all
    set.models.emplace_back().code = "NONE";
    ExpectValid(set);
}

// The real files through the command line: all their models in one file, and each alone.
class RealCharactersTest : public CharacterValidatorTest {
protected:
    // Exports `input` to one file and split; the paths of every file written.
    std::vector<std::filesystem::path> Export(const std::filesystem::path& input,
                                              const std::string& name) {
        std::ostringstream out, err;
        const auto all = folder_ / (name + ".glb");
        EXPECT_EQ(test::RunExport({input.string(), all.string()}, out, err), 0) << err.str();
        const auto split = folder_ / name;
        std::filesystem::create_directory(split);
        EXPECT_EQ(
            test::RunExport({input.string(), "--split", "--out-dir", split.string()}, out, err), 0)
            << err.str();
        std::vector<std::filesystem::path> files{all};
        for (const auto& entry : std::filesystem::directory_iterator(split)) {
            files.push_back(entry.path());
        }
        return files;
    }

    void ExpectValidFiles(const std::vector<std::filesystem::path>& files) {
        const test::Verdict verdict = test::Validate(files);
        EXPECT_EQ(verdict.errors, 0) << verdict.text;
        EXPECT_EQ(verdict.warnings, 0) << verdict.text;
        EXPECT_EQ(verdict.unused, 0) << verdict.text;
    }
};

TEST_F(RealCharactersTest, CharactersAndModelsAllTogetherAndEachAlone) {
    VELDMARK_CORPUS_FILE(characters, "characters.wld");
    VELDMARK_CORPUS_FILE(models, "models.wld");
    const auto charactersFiles = Export(characters, "characters");
    EXPECT_EQ(charactersFiles.size(), 1u + 18u);
    ExpectValidFiles(charactersFiles);
    const auto modelsFiles = Export(models, "models");
    EXPECT_GT(modelsFiles.size(), 10u);
    ExpectValidFiles(modelsFiles);
}

// What assimp reads of the characters: a mesh a primitive, each skinned mesh's bones the
// joints of its skin, the animations.
TEST_F(RealCharactersTest, AssimpReadsTheBonesMeshesAndAnimations) {
    VELDMARK_CORPUS_FILE(characters, "characters.wld");
    const auto file = folder_ / "characters.glb";
    std::ostringstream out, err;
    ASSERT_EQ(test::RunExport({characters.string(), file.string()}, out, err), 0) << err.str();
    const std::string bytes = test::ReadFileText(file);
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 12, 4);
    const auto json = nlohmann::json::parse(bytes.substr(20, length));
    // The primitives that the default scene shows (assimp reads that scene alone: not the
    // alternate heads).
    size_t primitives = 0;
    std::vector<int> nodes = json["scenes"][0]["nodes"].get<std::vector<int>>();
    while (!nodes.empty()) {
        const auto& node = json["nodes"][nodes.back()];
        nodes.pop_back();
        if (node.contains("mesh")) {
            primitives += json["meshes"][node["mesh"].get<int>()]["primitives"].size();
        }
        for (const auto& child : node.value("children", nlohmann::json::array())) {
            nodes.push_back(child.get<int>());
        }
    }

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.string(), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::set<std::string> bones;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        for (unsigned b = 0; b < scene->mMeshes[i]->mNumBones; ++b) {
            bones.insert(scene->mMeshes[i]->mBones[b]->mName.C_Str());
        }
    }
    EXPECT_EQ(scene->mNumMeshes, primitives);
    // Every bone of the 18 skeletons, their names unique (UNI's second WINGL chain renamed).
    EXPECT_EQ(bones.size(), 536u);
    EXPECT_EQ(scene->mNumAnimations, json["animations"].size());
    EXPECT_GE(scene->mNumAnimations, 99u);
    bool walk = false;
    for (unsigned i = 0; i < scene->mNumAnimations; ++i) {
        const aiAnimation& animation = *scene->mAnimations[i];
        if (animation.mName == aiString("L01") && animation.mNumChannels == 24) {
            walk = true;  // ORC's walk moves each of its 24 bones
        }
    }
    EXPECT_TRUE(walk);
}

}  // namespace
}  // namespace veldmark
