// The Khronos glTF Validator on the characters' glTF: no error, no warning, nothing unused.
#include <nlohmann/json.hpp>

#include "gltf/character_gltf.h"
#include "tests/character_fixture.h"
#include "tests/consumer/consumer_support.h"

namespace veldmark {
namespace {

class CharacterValidatorTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::ValidatorPresent()) {
            GTEST_SKIP() << "node or the gltf-validator package is absent: run tools/setup.sh";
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
            EXPECT_EQ(verdict.text.find("UNUSED_OBJECT"), std::string::npos) << verdict.text;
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

}  // namespace
}  // namespace veldmark
