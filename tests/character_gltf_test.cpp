#include "gltf/character_gltf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <tuple>

#include "characters/rest_pose_models.h"
#include "tests/character_set_fixture.h"
#include "tests/glb_poser.h"

namespace veldmark {
namespace {

using test::Arm;
using test::GlbPoser;
using test::kQuarterZ;
using test::Point;

GlbPoser Written(const CharacterSet& set, const CharacterGltfOptions& options = {}) {
    GlbPoser poser;
    poser.Read(GlbBytes(MakeCharacterGltf(set, TextureFiles{}, options, "arm")));
    return poser;
}

void ExpectNear(const Point& actual, const Point& expected) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << "coordinate " << i;
    }
}

TEST(CharacterGltf, ModelNodeWithItsBonesAsJointsAndItsMeshesSharingOneSkin) {
    const GlbPoser glb = Written(Arm(), {.positions = {{5, 6, 7}}});
    const auto& json = glb.json();
    const int model = glb.Find("nodes", "ARM");
    ASSERT_GE(model, 0);
    EXPECT_EQ(json["nodes"][model]["translation"], (nlohmann::json{5, 7, -6}));  // y up
    ASSERT_EQ(json["skins"].size(), 1u);
    const auto& skin = json["skins"][0];
    std::vector<std::string> joints;
    for (const auto& joint : skin["joints"]) {
        joints.push_back(json["nodes"][joint.get<int>()]["name"]);
    }
    EXPECT_EQ(joints, (std::vector<std::string>{"ARMROOT_DAG", "ARMTIP_DAG", "ARMR_POINT_DAG"}));
    EXPECT_EQ(json["nodes"][glb.Find("nodes", "ARMR_POINT_DAG")]["extras"]["attachmentPoint"],
              true);
    EXPECT_EQ(json["nodes"][model]["children"], (nlohmann::json{glb.Find("nodes", "ARMROOT_DAG")}));
    const int body = glb.Find("nodes", "ARM_DMSPRITEDEF");
    const int head = glb.Find("nodes", "ARMHE00_DMSPRITEDEF");
    EXPECT_EQ(json["nodes"][body]["skin"], 0);
    EXPECT_EQ(json["nodes"][head]["skin"], 0);
    // The default scene: the model and its meshes at the root, not the alternate head.
    EXPECT_EQ(json["scene"], 0);
    EXPECT_EQ(json["scenes"][0]["nodes"], (nlohmann::json{model, body, head}));
    const auto& primitive = json["meshes"][json["nodes"][body]["mesh"].get<int>()]["primitives"][0];
    EXPECT_EQ(json["accessors"][primitive["attributes"]["JOINTS_0"].get<int>()]["componentType"],
              5121);
    EXPECT_EQ(json["materials"][1]["extras"]["variants"], (nlohmann::json{"ARMHE01_MDF"}));
}

TEST(CharacterGltf, PosedFromTheAssetsOwnAccessorsAtRestAndInItsWalk) {
    CharacterSet set = Arm();
    // An idle that lifts ROOT: the walk, which does not key ROOT, holds it at rest.
    set.models[0].animations.push_back(
        {"O01", "idle", "ARM", 1, 0, {{0, {0.0f}, {{{0, 0, 3}, kQuarterZ, 1}}}}});
    const GlbPoser glb = Written(set);
    const int body = glb.Find("nodes", "ARM_DMSPRITEDEF");
    const std::vector<Point> rest = glb.SkinnedVertices(body, -1, 0);
    const std::vector<Point> expectedRest = {{0, 1, 0},  {0, 1, -1}, {-1, 1, 0},
                                             {0, 1, -2}, {0, 1, -3}, {0, 2, -2}};
    ASSERT_EQ(rest.size(), expectedRest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        ExpectNear(rest[i], expectedRest[i]);
    }
    const int walk = glb.Find("animations", "L01");
    ASSERT_GE(walk, 0);
    const auto& animation = glb.json()["animations"][walk];
    EXPECT_EQ(animation["extras"]["model"], "ARM");
    EXPECT_EQ(animation["extras"]["description"], "walk");
    // Channels for what some animation moves: TIP's rotation, and ROOT's translation held at
    // rest; nothing for what none moves.
    ASSERT_EQ(animation["channels"].size(), 2u);
    EXPECT_EQ(animation["channels"][0]["target"],
              (nlohmann::json{{"node", glb.Find("nodes", "ARMTIP_DAG")}, {"path", "rotation"}}));
    EXPECT_EQ(
        animation["channels"][1]["target"],
        (nlohmann::json{{"node", glb.Find("nodes", "ARMROOT_DAG")}, {"path", "translation"}}));
    EXPECT_EQ(glb.Floats(animation["samplers"][1]["output"]), (std::vector<float>{0, 1, 0}));
    // At 0.1 s TIP has turned a quarter more: its corners at local (0,0,0), (1,0,0), (0,0,1)
    // stand at (0,2,1), (-1,2,1), (0,2,2); ROOT's have not moved.
    const std::vector<Point> posed = glb.SkinnedVertices(body, walk, 0.1);
    ASSERT_EQ(posed.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        ExpectNear(posed[i], expectedRest[i]);
    }
    ExpectNear(posed[3], {0, 1, -2});
    ExpectNear(posed[4], {-1, 1, -2});
    ExpectNear(posed[5], {0, 2, -2});
}

TEST(CharacterGltf, RotationKeysTakeTheSignNearerTheKeyBefore) {
    CharacterSet set = Arm();
    BoneKeys& keys = set.models[0].animations[0].bones[0];
    keys.poses[1].rotation = {0, 0, -std::sqrt(0.5f), -std::sqrt(0.5f)};  // the same turn
    keys.times.push_back(0.2f);
    keys.poses.push_back({{2, 0, 0}, {0, 0, 0, -1}, 1});
    const GlbPoser glb = Written(set);
    const auto& animation = glb.json()["animations"][0];
    ASSERT_EQ(animation["channels"][0]["target"]["path"], "rotation");
    const std::vector<float> rotations = glb.Floats(animation["samplers"][0]["output"]);
    const float half = std::sqrt(0.5f);
    EXPECT_EQ(rotations, (std::vector<float>{0, 0, 0, 1, 0, half, 0, half, 0, 0, 0, 1}));
}

TEST(CharacterGltf, AlternateHeadInASceneOfItsOwnInPlaceOfTheDefault) {
    const GlbPoser glb = Written(Arm());
    const auto& json = glb.json();
    ASSERT_EQ(json["scenes"].size(), 2u);
    EXPECT_EQ(json["scenes"][1]["name"], "ARMHE01");
    const int other = glb.Find("nodes", "ARMHE01_DMSPRITEDEF");
    EXPECT_EQ(json["nodes"][other]["skin"], 0);
    EXPECT_EQ(
        json["scenes"][1]["nodes"],
        (nlohmann::json{glb.Find("nodes", "ARM"), glb.Find("nodes", "ARM_DMSPRITEDEF"), other}));
}

TEST(CharacterGltf, MeshAttachedToABoneHangsFromItsJoint) {
    CharacterSet set = Arm();
    SkinnedMesh sword = set.models[0].meshes[1];
    sword.mesh.name = "SWORD_DMSPRITEDEF";
    sword.joints.clear();
    sword.attachedTo = 2;
    set.models[0].meshes = {sword};
    const GlbPoser glb = Written(set);
    const auto& json = glb.json();
    EXPECT_FALSE(json.contains("skins"));
    const int node = glb.Find("nodes", "SWORD_DMSPRITEDEF");
    EXPECT_EQ(json["nodes"][glb.Find("nodes", "ARMR_POINT_DAG")]["children"],
              (nlohmann::json{node}));
    EXPECT_FALSE(json["nodes"][node].contains("skin"));
    // The tip of the arm in the rest pose: (0, 2.5, 1), y up.
    const auto world = glb.World(node, -1, 0);
    ExpectNear({world[12], world[13], world[14]}, {0, 1, -2.5});
}

TEST(CharacterGltf, JointsPast256AreShorts) {
    const GlbPoser glb = Written(Arm(300));
    const auto& json = glb.json();
    const int body = glb.Find("nodes", "ARM_DMSPRITEDEF");
    const auto& primitive = json["meshes"][json["nodes"][body]["mesh"].get<int>()]["primitives"][0];
    EXPECT_EQ(json["accessors"][primitive["attributes"]["JOINTS_0"].get<int>()]["componentType"],
              5123);
    EXPECT_EQ(json["skins"][0]["joints"].size(), 303u);
    ExpectNear(glb.SkinnedVertices(body, 0, 0.1)[4], {-1, 1, -2});
}

TEST(CharacterGltf, UnusablePosesAndKeysAreMadeUsable) {
    CharacterSet set = Arm();
    CharacterModel& model = set.models[0];
    model.bones[1].rest.rotation = {0, 0, 0, 0};
    model.bones[2].rest.scale = 0;
    model.bones[0].parent = 2;  // a parent after the bone: a root
    BoneKeys& keys = model.animations[0].bones[0];
    keys.times = {0.0f, 0.0f, NAN, 0.3f};
    keys.poses.resize(4);
    keys.poses[3].rotation = {NAN, 0, 0, 1};
    model.animations[0].bones.push_back({7, {0.0f}, {{}}});  // no such bone
    // A primitive of a material the set lacks: the mesh is written from a copy without it.
    Mesh& head = model.meshes[1].mesh;
    head.primitives.push_back({9, {0, 1, 2}, {}});
    const GlbPoser glb = Written(set);
    const auto& json = glb.json();
    const auto& headMesh =
        json["meshes"][json["nodes"][glb.Find("nodes", "ARMHE00_DMSPRITEDEF")]["mesh"].get<int>()];
    ASSERT_EQ(headMesh["primitives"].size(), 1u);
    EXPECT_EQ(glb.Floats(headMesh["primitives"][0]["attributes"]["POSITION"]),
              (std::vector<float>{0, 1, -2, 0, 1, -3, 0, 2, -2}));  // y up
    const auto& rotation = json["nodes"][glb.Find("nodes", "ARMTIP_DAG")];
    EXPECT_FALSE(rotation.contains("rotation"));
    const int input = json["animations"][0]["samplers"][0]["input"];
    EXPECT_EQ(json["accessors"][input]["count"], 2);
    EXPECT_EQ(json["accessors"][input]["max"], (nlohmann::json{0.3}));
}

// The rotations written for ARMTIP's walk (rest, a quarter turn about z, a third key) when one
// key is not usable as it stands: that key is made usable, wherever it is in the run, and the
// others are written as they stand, y up, each the nearer sign to the one before.
TEST(CharacterGltf, KeyNotUsableAsItStandsIsWrittenUsableWhereverItIsInItsRun) {
    const float half = std::sqrt(0.5f);
    const struct {
        const char* name;
        size_t key;
        Quaternion rotation;
        std::vector<float> written;
    } cases[] = {
        {"every key usable", 2, {0, 0, 0, 1}, {0, 0, 0, 1, 0, half, 0, half, 0, 0, 0, 1}},
        {"the first twice its length", 0, {0, 0, 0, 2}, {0, 0, 0, 1, 0, half, 0, half, 0, 0, 0, 1}},
        {"the first not finite", 0, {NAN, 0, 0, 1}, {0, 0, 0, 1, 0, half, 0, half, 0, 0, 0, 1}},
        {"the second four times its length", 1, {0, 0, 4, 0}, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"the last four times its length, its sign flipped",
         2,
         {0, 0, -4, 0},
         {0, 0, 0, 1, 0, half, 0, half, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        CharacterSet set = Arm();
        BoneKeys& keys = set.models[0].animations[0].bones[0];
        keys.times.push_back(0.2f);
        keys.poses.push_back({{2, 0, 0}, {}, 1});
        keys.poses[c.key].rotation = c.rotation;
        const GlbPoser glb = Written(set);
        const auto& animation = glb.json()["animations"][0];
        ASSERT_EQ(animation["channels"].size(), 1u) << c.name;
        ASSERT_EQ(animation["channels"][0]["target"]["path"], "rotation") << c.name;
        EXPECT_EQ(glb.Floats(animation["samplers"][0]["output"]), c.written) << c.name;
    }
}

// A bone's channels are the paths that some key moves from the rest pose once the key is made
// usable: a part that is not finite, or a scale that cannot be undone, is made so first, also in
// the keys after the rotation is found to move.
TEST(CharacterGltf, PathsMovedByKeysAfterTheRotationMovesAreThoseOfTheUsableKeys) {
    const struct {
        const char* name;
        BoneTransform key;  // the third key of ARMTIP's walk, after one that turns it
        std::vector<std::string> paths;
    } cases[] = {
        {"the rest translation and scale", {{2, 0, 0}, {}, 1}, {"rotation"}},
        {"a translation that moves", {{2, 1, 0}, {}, 1}, {"translation", "rotation"}},
        {"a part of the translation not finite", {{2, NAN, 0}, {}, 1}, {"rotation"}},
        {"an infinite translation", {{INFINITY, 0, 0}, {}, 1}, {"translation", "rotation"}},
        {"a scale that moves", {{2, 0, 0}, {}, 2}, {"rotation", "scale"}},
        {"a scale of 0", {{2, 0, 0}, {}, 0}, {"rotation"}},
        {"a scale not finite", {{2, 0, 0}, {}, NAN}, {"rotation"}},
        {"a scale too small to undo", {{2, 0, 0}, {}, 1e-7f}, {"rotation"}},
    };
    for (const auto& c : cases) {
        CharacterSet set = Arm();
        BoneKeys& keys = set.models[0].animations[0].bones[0];
        keys.times.push_back(0.2f);
        keys.poses.push_back(c.key);
        const GlbPoser glb = Written(set);
        std::vector<std::string> paths;
        for (const auto& channel : glb.json()["animations"][0]["channels"]) {
            paths.push_back(channel["target"]["path"]);
        }
        EXPECT_EQ(paths, c.paths) << c.name;
    }
}

// The export makes the models' nodes on a second thread while the calling thread frees the
// loaded file; whichever ends first prepares the animations. Whichever it is, each animation
// moves the joints of its own model, and the asset is the one made on one thread.
TEST(CharacterGltf, AnimationsPreparedBesideTheModelsMoveTheirOwnModelsJoints) {
    CharacterSet set = Arm();
    set.models.push_back(set.models[0]);
    set.models.back().code = "STILL";
    set.models.back().animations.clear();
    set.models.push_back(set.models[0]);
    set.models.back().code = "ARO";
    set.models.back().animations[0].code = "L02";
    set.models.back().animations[0].bones[0].bone = 0;
    const std::vector<uint8_t> alone = GlbBytes(MakeCharacterGltf(set, TextureFiles{}, {}, "arm"));
    const struct {
        const char* name;
        std::function<void()> meanwhile;
    } ways[] = {
        {"the calling thread ends first", [] {}},
        {"the models' thread ends first",
         [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }},
    };
    for (const auto& way : ways) {
        CharacterGltfOptions options;
        options.meanwhile = way.meanwhile;
        const std::vector<uint8_t> bytes =
            GlbBytes(MakeCharacterGltf(set, TextureFiles{}, options, "arm"));
        GlbPoser glb;
        glb.Read(bytes);
        const auto& json = glb.json();
        ASSERT_EQ(json["animations"].size(), 2u) << way.name;
        for (const auto& [animation, model, bone] :
             {std::tuple{0, "ARM", "ARMTIP_DAG"}, std::tuple{1, "ARO", "ARMROOT_DAG"}}) {
            const auto& channels = json["animations"][animation]["channels"];
            ASSERT_FALSE(channels.empty()) << way.name << ", " << model;
            for (const auto& channel : channels) {
                const int target = channel["target"]["node"];
                EXPECT_EQ(json["nodes"][target]["name"], bone) << way.name << ", " << model;
                // The bone's node is its model's: the model's node, or a joint below it.
                std::vector<int> below{glb.Find("nodes", model)};
                bool found = false;
                while (!below.empty() && !found) {
                    const int node = below.back();
                    below.pop_back();
                    found = node == target;
                    for (const auto& child :
                         json["nodes"][node].value("children", nlohmann::json::array())) {
                        below.push_back(child);
                    }
                }
                EXPECT_TRUE(found) << way.name << ": node " << target << " is not below " << model;
            }
        }
        EXPECT_TRUE(bytes == alone) << way.name;
    }
}

TEST(RestPoseModels, EachCharacterAnObjectModelWithItsAttachedMeshesWhereTheirBoneIs) {
    CharacterSet set = Arm();
    SkinnedMesh sword = set.models[0].meshes[1];
    sword.joints.clear();
    sword.attachedTo = 2;
    sword.mesh.positions = {{1, 0, 0}};
    set.models[0].meshes.push_back(sword);
    set.models.push_back(set.models[0]);
    set.models[1].code = "ARN";
    const ZoneModel library = RestPoseModels(set);
    ASSERT_EQ(library.objectModels.size(), 2u);
    EXPECT_EQ(library.objectModels[1].name, "ARN");
    ASSERT_EQ(library.objectModels[0].meshes.size(), 3u);
    const Vec3 tip = library.objectModels[0].meshes[2].positions[0];  // (0, 2.5, 1) + (0, 1, 0)
    EXPECT_NEAR(tip.x, 0, 1e-6);
    EXPECT_NEAR(tip.y, 3.5, 1e-6);
    EXPECT_NEAR(tip.z, 1, 1e-6);
    ASSERT_EQ(library.placements.size(), 2u);
    EXPECT_NE(library.placements[0].position.x, library.placements[1].position.x);
    EXPECT_EQ(library.materials.size(), 2u);
}

// The glTF export's positions, found without the copy of the models: the same places, the
// attached meshes taken where their bones hold them.
TEST(RestPoseModels, ThePositionsAloneAreThePlacementsOfTheModels) {
    CharacterSet set = Arm();
    SkinnedMesh sword = set.models[0].meshes[1];
    sword.joints.clear();
    sword.attachedTo = 2;
    sword.mesh.positions = {{40, 0, 0}, {0, -30, 5}};  // far out once the bone turns them
    set.models.push_back(set.models[0]);
    set.models.back().code = "ARN";
    set.models.back().meshes = {sword};
    set.models.push_back(set.models[0]);
    set.models.back().code = "ARO";
    for (const size_t count : {size_t{1}, size_t{3}}) {
        CharacterSet some = set;
        some.models.resize(count);
        const ZoneModel library = RestPoseModels(some);
        const std::vector<Vec3> positions = RestPosePositions(some);
        ASSERT_EQ(positions.size(), library.placements.size()) << count << " models";
        for (size_t i = 0; i < positions.size(); ++i) {
            const Vec3 placed = library.placements[i].position;
            EXPECT_EQ(positions[i].x, placed.x) << count << " models, model " << i;
            EXPECT_EQ(positions[i].y, placed.y) << count << " models, model " << i;
            EXPECT_EQ(positions[i].z, placed.z) << count << " models, model " << i;
        }
    }
}

}  // namespace
}  // namespace veldmark
