// The character room on small files written by hand: skeletons, the rest pose, animations found
// by name, lending, the pose function, and what it does with broken input.
#include <cmath>

#include "characters/pose.h"
#include "tests/character_fixture.h"
#include "tools/character_checks.h"
#include "wld/fragments/data12_13.h"

namespace veldmark {
namespace {

using test::BoneMesh;
using test::CharacterFixture;
using test::FixtureBone;
using test::Moved;
using test::QuarterTurnZ;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr float kTolerance = 1e-4f;
constexpr float kHalfRoot2 = 0.70710678f;

#define EXPECT_NEAR_VEC3(actual, ex, ey, ez)            \
    do {                                                \
        const Vec3 a_ = (actual);                       \
        EXPECT_NEAR(a_.x, (ex), kTolerance) << #actual; \
        EXPECT_NEAR(a_.y, (ey), kTolerance) << #actual; \
        EXPECT_NEAR(a_.z, (ez), kTolerance) << #actual; \
    } while (false)

// ORC: a root raised by 1, a bone PE 2 along x turned a quarter about z, and a bone CH 1 along
// its parent's x at scale 2; one vertex on each, at (0, 0, 0), (1, 0, 0) and (1, 0, 0) of its
// bone's space.
uint32_t WriteChain(CharacterFixture& fixture) {
    const std::vector<FixtureBone> bones = {{"", Moved({0, 0, 256}), {1}},
                                            {"PE", QuarterTurnZ({512, 0, 0}), {2}},
                                            {"CH", Moved({256, 0, 0}, 512), {}}};
    MeshFields mesh = BoneMesh("ORC_DMSPRITEDEF", fixture.wld, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                               {{1, 0}, {1, 1}, {1, 2}});
    return fixture.Model("ORC", bones, {mesh});
}

const CharacterModel& Only(const CharacterResult& result) {
    EXPECT_EQ(result.set.models.size(), 1u);
    return result.set.models.at(0);
}

const Animation* Find(const CharacterModel& model, const std::string& code) {
    for (const Animation& animation : model.animations) {
        if (animation.code == code) {
            return &animation;
        }
    }
    return nullptr;
}

TEST(CharactersTest, TheRestPoseComposesEachBonesFirstFrameFromTheRootDown) {
    CharacterFixture fixture;
    const uint32_t skeleton = WriteChain(fixture);
    const CharacterResult result = fixture.Build();
    ASSERT_TRUE(fixture.loaded);
    // Nothing but the note that no track animates it.
    ASSERT_EQ(result.report.skipped.entries().size(), 1u);
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kModelWithoutAnimation), 1u);
    EXPECT_EQ(CheckCharacters(result.set), "");
    const CharacterModel& model = Only(result);
    EXPECT_EQ(model.code, "ORC");
    EXPECT_EQ(model.name, "ORC_ACTORDEF");
    EXPECT_EQ(model.fragment, skeleton + 2);  // after the 0x11
    ASSERT_EQ(model.bones.size(), 3u);
    EXPECT_EQ(model.bones[0].name, "ORC_DAG");
    EXPECT_EQ(model.bones[2].name, "ORCCH_DAG");
    EXPECT_EQ(model.bones[0].parent, -1);
    EXPECT_EQ(model.bones[1].parent, 0);
    EXPECT_EQ(model.bones[2].parent, 1);
    EXPECT_NE(model.bones[1].track, 0u);
    // 11585 / 16384, normalised.
    EXPECT_NEAR(model.bones[1].rest.rotation.z, kHalfRoot2, 1e-6);
    EXPECT_NEAR(model.bones[1].rest.rotation.w, kHalfRoot2, 1e-6);
    EXPECT_EQ(model.bones[1].rest.translation.x, 2.0f);
    EXPECT_EQ(model.bones[2].rest.scale, 2.0f);

    ASSERT_EQ(model.meshes.size(), 1u);
    const SkinnedMesh& skinned = model.meshes[0];
    EXPECT_EQ(skinned.attachedTo, -1);
    EXPECT_THAT(skinned.joints, ElementsAre(0, 1, 2));
    const Mesh& mesh = skinned.mesh;
    // Root: (0, 0, 1). PE stands at (2, 0, 1) turned a quarter: its (1, 0, 0) is (2, 1, 1).
    // CH stands at PE's (1, 0, 0) = (2, 1, 1), turned as PE, at scale 2: (2, 3, 1).
    EXPECT_NEAR_VEC3(mesh.positions[0], 0, 0, 1);
    EXPECT_NEAR_VEC3(mesh.positions[1], 2, 1, 1);
    EXPECT_NEAR_VEC3(mesh.positions[2], 2, 3, 1);
    // Normals along +x, turned with their bones.
    EXPECT_NEAR_VEC3(mesh.normals[0], 1, 0, 0);
    EXPECT_NEAR_VEC3(mesh.normals[1], 0, 1, 0);
    EXPECT_NEAR_VEC3(mesh.normals[2], 0, 1, 0);
    // The stored corners 0, 1, 2 wind against the normals, as the zone's do.
    ASSERT_EQ(mesh.primitives.size(), 1u);
    EXPECT_THAT(mesh.primitives[0].indices, ElementsAre(2, 1, 0));
    EXPECT_TRUE(model.attachmentPoints.empty());
    EXPECT_EQ(result.report.models, 1u);
    EXPECT_EQ(result.report.bones, 3u);
    EXPECT_EQ(result.report.vertices, 3u);
    EXPECT_EQ(result.report.triangles, 1u);
}

// Many tracks, read on as many threads as the build may use: every track's keys where they
// belong, and the bad frames told as the first of them in the file's order, all counted.
TEST(CharactersTest, TheFramesOfManyTracksAreReadWhereTheyBelongAndTheirFaultsInOrder) {
    CharacterFixture fixture;
    fixture.Model("ORC", {{"", Moved({0, 0, 0}), {1}}, {"PE", Moved({0, 0, 0}), {}}});
    constexpr int kCodes = 120;
    const ShortFrame bad{{0, 0, 0, 0}, {}, 256};
    uint32_t firstBad = 0;
    for (int code = 0; code < kCodes; ++code) {
        const auto x = static_cast<int16_t>(256 * code);
        std::vector<ShortFrame> frames = {Moved({x, 0, 0}), Moved({x, 256, 0}), Moved({x, 512, 0})};
        if (code == 70 || code == 90) {
            frames[code == 70 ? 2 : 1] = bad;
        }
        const uint32_t track = fixture.Track(Format("%03dORCPE_TRACK", code), frames);
        if (code == 70) {
            firstBad = track - 1;  // its definition, written just before it
        }
    }
    const CharacterResult result = fixture.Build();
    const CharacterModel& model = Only(result);
    ASSERT_EQ(model.animations.size(), static_cast<size_t>(kCodes));
    for (int code = 0; code < kCodes; ++code) {
        const Animation& animation = model.animations[static_cast<size_t>(code)];
        ASSERT_EQ(animation.code, Format("%03d", code));
        ASSERT_EQ(animation.bones.size(), 1u) << animation.code;
        const BoneKeys& keys = animation.bones[0];
        EXPECT_THAT(keys.times, ElementsAre(0.0f, 0.1f, 0.2f)) << animation.code;
        ASSERT_EQ(keys.poses.size(), 3u) << animation.code;
        EXPECT_EQ(keys.poses[0].translation.x, static_cast<float>(code)) << animation.code;
        EXPECT_EQ(keys.poses[1].translation.y, code == 90 ? 0.0f : 1.0f) << animation.code;
        EXPECT_EQ(keys.poses[2].translation.y, code == 70 ? 0.0f : 2.0f) << animation.code;
        EXPECT_NEAR(animation.seconds, 0.2f, 1e-6) << animation.code;
        // The keys' room is the model's, not a block of the heap each.
        ASSERT_NE(model.keyMemory, nullptr);
        EXPECT_EQ(keys.times.get_allocator().resource(), model.keyMemory.get());
        EXPECT_EQ(keys.poses.get_allocator().resource(), model.keyMemory.get());
    }
    EXPECT_EQ(result.report.tracks, static_cast<uint32_t>(kCodes));
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kFrameInvalid), 2u);
    for (const auto& skip : result.report.skipped.entries()) {
        if (skip.kind == CharacterSkipKind::kFrameInvalid) {
            EXPECT_THAT(skip.first, ::testing::StartsWith(Format("fragment %u ", firstBad)));
            EXPECT_THAT(skip.first, HasSubstr("frame 2 has"));
        }
    }
}

TEST(CharactersTest, AnimationsAreFoundByTheCodeBeforeTheBonesTrackName) {
    CharacterFixture fixture;
    WriteChain(fixture);
    // Walk: PE from its rest to unturned at (2, 0, 0) and on to (4, 0, 0), 100 ms a frame.
    fixture.Track("L01ORCPE_TRACK",
                  {QuarterTurnZ({512, 0, 0}), Moved({512, 0, 0}), Moved({1024, 0, 0})});
    fixture.Track("L01ORCPE_TRACK", {Moved({9, 9, 9})});  // the second of a name
    fixture.Track("L01ORCXX_TRACK", {Moved({0, 0, 0})});  // a bone ORC lacks
    fixture.Track("L01DRKPE_TRACK", {Moved({0, 0, 0})});  // a model the file lacks
    fixture.Track("X99ORC_TRACK", {Moved({0, 0, 512})}, std::nullopt);
    // A second code and an underscore: read as L02ORCCH_TRACK.
    fixture.Track("L02L01_ORCCH_TRACK", {Moved({256, 0, 0}, 512)});
    const CharacterResult result = fixture.Build();
    EXPECT_EQ(CheckCharacters(result.set), "");
    const CharacterModel& model = Only(result);
    ASSERT_EQ(model.animations.size(), 3u);
    EXPECT_EQ(model.animations[0].code, "L01");
    EXPECT_EQ(model.animations[1].code, "L02");
    EXPECT_EQ(model.animations[2].code, "X99");

    const Animation& walk = model.animations[0];
    EXPECT_EQ(walk.description, "walk");
    EXPECT_EQ(walk.source, "ORC");
    EXPECT_EQ(walk.frames, 3u);
    EXPECT_NEAR(walk.seconds, 0.2f, 1e-6);
    ASSERT_EQ(walk.bones.size(), 1u);  // the root and CH keep their rest
    EXPECT_EQ(walk.bones[0].bone, 1u);
    EXPECT_THAT(walk.bones[0].times, ElementsAre(0.0f, 0.1f, 0.2f));
    EXPECT_EQ(walk.bones[0].poses[2].translation.x, 4.0f);  // the first of the name
    EXPECT_EQ(model.animations[1].bones.at(0).bone, 2u);
    EXPECT_EQ(model.animations[1].description, "run");
    const Animation& odd = model.animations[2];
    EXPECT_EQ(odd.description, "");
    EXPECT_EQ(odd.frames, 1u);
    EXPECT_EQ(odd.seconds, 0.0f);
    EXPECT_EQ(odd.bones.at(0).bone, 0u);

    const auto& skipped = result.report.skipped;
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kTrackNameRepeated), 1u);
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kTrackWithoutBone), 1u);
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kTrackWithoutSkeleton), 1u);
    for (const auto& skip : skipped.entries()) {
        EXPECT_THAT(skip.first, HasSubstr("(type 0x13) at offset ")) << skip.first;
    }
    EXPECT_EQ(result.report.animations, 3u);
    EXPECT_EQ(result.report.tracks, 3u);
}

TEST(CharactersTest, TheJointMatricesCarryTheRestPoseToTheSampledPose) {
    CharacterFixture fixture;
    WriteChain(fixture);
    fixture.Track("L01ORCPE_TRACK", {QuarterTurnZ({512, 0, 0}), Moved({512, 0, 0})});
    const CharacterResult result = fixture.Build();
    const CharacterModel& model = Only(result);
    const Animation* walk = Find(model, "L01");
    ASSERT_NE(walk, nullptr);
    const PooledVector<Vec3>& rest = model.meshes.at(0).mesh.positions;
    auto posed = [&](const Animation* animation, float seconds, size_t vertex) {
        const std::vector<Matrix4> joints = JointMatrices(model, animation, seconds);
        return Apply(joints.at(model.meshes[0].joints[vertex]), rest[vertex]);
    };
    for (size_t v = 0; v < rest.size(); ++v) {
        const Vec3 still = posed(nullptr, 0.0f, v);
        EXPECT_NEAR_VEC3(still, rest[v].x, rest[v].y, rest[v].z);
    }
    // At the second key PE stands unturned at (2, 0, 1): its (1, 0, 0) is (3, 0, 1), and CH's
    // vertex (2, 0, 0) beyond CH at (3, 0, 1) is (5, 0, 1).
    EXPECT_NEAR_VEC3(posed(walk, 0.1f, 1), 3, 0, 1);
    EXPECT_NEAR_VEC3(posed(walk, 0.1f, 2), 5, 0, 1);
    // Halfway PE is turned an eighth: (2 + cos 45, sin 45, 1).
    EXPECT_NEAR_VEC3(posed(walk, 0.05f, 1), 2 + kHalfRoot2, kHalfRoot2, 1);
    // Before the first key the first, after the last the last.
    EXPECT_NEAR_VEC3(posed(walk, -1.0f, 1), 2, 1, 1);
    EXPECT_NEAR_VEC3(posed(walk, 7.0f, 1), 3, 0, 1);
    EXPECT_NEAR_VEC3(posed(walk, 0.0f, 0), 0, 0, 1);  // the root has no keys
}

TEST(CharactersTest, SamplingTurnsAlongTheShorterArcAndInterpolatesLinearly) {
    BoneKeys keys;
    keys.times = {0.0f, 1.0f, 3.0f};
    BoneTransform a, b, c;
    b.rotation = {0, 0, -kHalfRoot2, -kHalfRoot2};  // a quarter about +z, the sign flipped
    b.translation = {2, 0, 0};
    b.scale = 3;
    c.translation = {2, 4, 0};
    keys.poses = {a, b, c};
    const BoneTransform half = Sample(keys, 0.5f, {});
    EXPECT_NEAR_VEC3(Rotate(half.rotation, {1, 0, 0}), kHalfRoot2, kHalfRoot2, 0);
    EXPECT_NEAR_VEC3(half.translation, 1, 0, 0);
    EXPECT_NEAR(half.scale, 2, kTolerance);
    const BoneTransform later = Sample(keys, 2.0f, {});
    EXPECT_NEAR_VEC3(later.translation, 2, 2, 0);
    EXPECT_NEAR(later.scale, 2, kTolerance);
    BoneTransform rest;
    rest.scale = 5;
    EXPECT_EQ(Sample(BoneKeys{}, 1.0f, rest).scale, 5.0f);  // no keys: the rest
    // A matrix is the transform: column-major, translation last.
    const Matrix4 m = MatrixOf(b);
    EXPECT_NEAR_VEC3(Apply(m, {1, 0, 0}), 2, 3, 0);
    EXPECT_EQ(m[12], 2.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_NEAR_VEC3(Apply(Compose(b, Inverse(b)), {1, 2, 3}), 1, 2, 3);
}

TEST(CharactersTest, SameNamedBonesTakeTheTracksOfTheirNameInTurn) {
    CharacterFixture fixture;
    // UNI has two chains named WINGL1-3: here two bones WI.
    fixture.Model("UNI", {{"", Moved({0, 0, 0}), {1, 2}},
                          {"WI", Moved({256, 0, 0}), {}},
                          {"WI", Moved({-256, 0, 0}), {}}});
    fixture.Track("L01UNIWI_TRACK", {Moved({0, 0, 256})});
    fixture.Track("L01UNIWI_TRACK", {Moved({0, 0, 512})});
    const CharacterResult result = fixture.Build();
    const CharacterModel& model = Only(result);
    EXPECT_EQ(model.bones[1].name, "UNIWI_DAG");
    EXPECT_EQ(model.bones[2].name, "UNIWI_DAG_2");
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kBoneNameTwice), 1u);
    const Animation* walk = Find(model, "L01");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->bones.size(), 2u);
    EXPECT_EQ(walk->bones[0].poses[0].translation.z, 1.0f);
    EXPECT_EQ(walk->bones[1].poses[0].translation.z, 2.0f);
    EXPECT_EQ(CheckCharacters(result.set), "");
}

TEST(CharactersTest, ModelsBorrowTheAnimationsOfTheirLenderForCodesTheyLack) {
    CharacterFixture fixture;
    const std::vector<FixtureBone> bones = {{"", Moved({0, 0, 0}), {1}},
                                            {"BI", Moved({256, 0, 0}), {}}};
    fixture.Model("GOL", bones);
    fixture.Model("BRM", bones);
    fixture.Model("ORC", bones);
    fixture.Track("L01GIABI_TRACK", {Moved({0, 0, 256})});  // GOL = GIA is built in
    fixture.Track("L02GOLBI_TRACK", {Moved({0, 0, 512})});
    fixture.Track("L02GIABI_TRACK", {Moved({0, 0, 768})});  // GOL has its own L02
    fixture.Track("C05ORCBI_TRACK", {Moved({0, 0, 256})});
    {
        const CharacterResult result = fixture.Build();
        const CharacterModel& gol = result.set.models.at(0);
        ASSERT_EQ(gol.animations.size(), 2u);
        EXPECT_EQ(gol.animations[0].code, "L01");
        EXPECT_EQ(gol.animations[0].source, "GIA");
        EXPECT_EQ(gol.animations[0].bones.at(0).bone, 1u);
        EXPECT_EQ(gol.animations[1].source, "GOL");
        EXPECT_EQ(gol.animations[1].bones.at(0).poses[0].translation.z, 2.0f);
        EXPECT_TRUE(result.set.models.at(1).animations.empty());
        EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kModelWithoutAnimation), 1u);
        EXPECT_THAT(result.report.skipped.entries().back().first, HasSubstr("BRM"));
        EXPECT_EQ(result.report.borrowedAnimations, 1u);
    }
    CharacterOptions options;
    options.animationSources = {{"brm", "orc"}, {"GOL", "NONE"}};  // a pair replaces the built-in
    const CharacterResult result = fixture.Build(options);
    EXPECT_EQ(result.set.models.at(0).animations.size(), 1u);
    const CharacterModel& brm = result.set.models.at(1);
    ASSERT_EQ(brm.animations.size(), 1u);
    EXPECT_EQ(brm.animations[0].code, "C05");
    EXPECT_EQ(brm.animations[0].source, "ORC");
    EXPECT_EQ(brm.animations[0].description, "primary attack");
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kModelWithoutAnimation), 0u);
}

TEST(CharactersTest, TracksOfFurtherFilesComeAfterTheFilesOwn) {
    CharacterFixture global;
    global.Model("ELF", {{"", Moved({0, 0, 0}), {}}});  // its own tracks are no animation
    global.Track("L01ORC_TRACK", {Moved({0, 0, 512})});
    global.Track("D05ORC_TRACK", {Moved({0, 0, 768})});
    global.Build();
    CharacterFixture fixture;
    fixture.Model("ORC", {{"", Moved({0, 0, 0}), {}}});
    fixture.Track("L01ORC_TRACK", {Moved({0, 0, 256})});
    CharacterOptions options;
    options.animationFiles = {{global.file.get(), "global_chr.wld"}};
    const CharacterResult result = fixture.Build(options);
    const CharacterModel& model = Only(result);
    ASSERT_EQ(model.animations.size(), 2u);
    EXPECT_EQ(model.animations[0].code, "D05");
    EXPECT_EQ(model.animations[0].description, "death");
    EXPECT_EQ(model.animations[1].bones.at(0).poses[0].translation.z, 1.0f);
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kTrackNameRepeated), 1u);
    EXPECT_THAT(result.report.skipped.entries().at(0).first, HasSubstr("global_chr.wld: "));
}

TEST(CharactersTest, PointsHeadsItemsAndVariantsAreFound) {
    CharacterFixture fixture;
    // ORC: a vertex on PE; R_POINT holds none.
    MeshFields body =
        BoneMesh("ORC_DMSPRITEDEF", fixture.wld, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{3, 1}});
    fixture.Model("ORC",
                  {{"", Moved({0, 0, 0}), {1, 2}},
                   {"PE", Moved({0, 0, 256}), {}},
                   {"R_POINT", Moved({256, 0, 0}), {}}},
                  {body});
    // A head that nothing references, and one of another model.
    MeshFields head =
        BoneMesh("ORCHE01_DMSPRITEDEF", fixture.wld, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{3, 1}});
    head.fragment1 = static_cast<int32_t>(fixture.palette);
    fixture.wld.Fragment(0x36, MeshBody(head));
    MeshFields other = head;
    other.name = fixture.wld.String("ELFHE01_DMSPRITEDEF");
    fixture.wld.Fragment(0x36, MeshBody(other));
    // An item: a sword that hangs whole from bone 1.
    MeshFields sword =
        BoneMesh("SWORD_DMSPRITEDEF", fixture.wld, {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {});
    sword.fragment1 = static_cast<int32_t>(fixture.palette);
    const auto swordUse = static_cast<int32_t>(fixture.wld.Fragment(
        0x2D, UseBody(static_cast<int32_t>(fixture.wld.Fragment(0x36, MeshBody(sword))))));
    fixture.Model("IT2", {{"", Moved({0, 0, 256}), {1}}, {"BLADE", Moved({0, 0, 0}), {}}}, {},
                  [&](SkeletonFields& skeleton) { skeleton.bones[1].attachedMesh = swordUse; });
    // A texture variant of the palette's material, in no palette.
    WriteMaterial(fixture.wld, "SKIN0101", 0x80000001, {});
    WriteMaterial(fixture.wld, "LOOSE0101", 0x80000001, {});  // of no built material
    // A boat: a model of a mesh, no character.
    const auto boat = static_cast<int32_t>(fixture.wld.Fragment(
        0x2D, UseBody(static_cast<int32_t>(fixture.wld.Fragment(0x36, MeshBody(sword))))));
    fixture.wld.Fragment(0x14, ModelBody(fixture.wld.String("BOAT_ACTORDEF"), boat));

    const CharacterResult result = fixture.Build();
    EXPECT_EQ(CheckCharacters(result.set), "");
    ASSERT_EQ(result.set.models.size(), 2u);
    const CharacterModel& orc = result.set.models[0];
    EXPECT_THAT(orc.attachmentPoints, ElementsAre(2));
    EXPECT_TRUE(orc.bones[2].attachmentPoint);
    EXPECT_FALSE(orc.bones[0].attachmentPoint);
    ASSERT_EQ(orc.alternateHeads.size(), 1u);
    EXPECT_EQ(orc.alternateHeads[0].mesh.name, "ORCHE01_DMSPRITEDEF");
    EXPECT_THAT(orc.alternateHeads[0].joints, ElementsAre(1, 1, 1));
    EXPECT_NEAR_VEC3(orc.alternateHeads[0].mesh.positions[1], 1, 0, 1);

    const CharacterModel& item = result.set.models[1];
    ASSERT_EQ(item.meshes.size(), 1u);
    EXPECT_EQ(item.meshes[0].attachedTo, 1);
    EXPECT_TRUE(item.meshes[0].joints.empty());
    EXPECT_NEAR_VEC3(item.meshes[0].mesh.positions[1], 1, 0, 5);  // in its bone's space
    EXPECT_TRUE(item.attachmentPoints.empty());

    ASSERT_EQ(result.set.variants.size(), 1u);
    EXPECT_EQ(result.set.materials.at(result.set.variants[0].material).name, "SKIN0001_MDF");
    EXPECT_THAT(result.set.variants[0].variants, ElementsAre("SKIN0101_MDF"));
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kNotACharacter), 1u);
    EXPECT_THAT(result.report.skipped.entries().at(0).first, HasSubstr("BOAT_ACTORDEF"));
}

TEST(CharactersTest, OneModelIsKeptByItsNameInAnyCase) {
    CharacterFixture fixture;
    fixture.Model("ORC", {{"", Moved({0, 0, 0}), {}}});
    fixture.Model("ELF", {{"", Moved({0, 0, 0}), {}}});
    fixture.Track("L01ELF_TRACK", {Moved({0, 0, 0})});
    for (const char* name : {"elf", "ELF_ACTORDEF", "Elf_ActorDef"}) {
        CharacterOptions options;
        options.model = name;
        const CharacterResult result = fixture.Build(options);
        ASSERT_EQ(result.set.models.size(), 1u) << name;
        EXPECT_EQ(result.set.models[0].code, "ELF");
        EXPECT_TRUE(result.report.skipped.empty()) << result.report.Problems().front();
    }
    CharacterOptions options;
    options.model = "DRK";
    const CharacterResult result = fixture.Build(options);
    EXPECT_TRUE(result.set.empty());
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kModelNotFound), 1u);
}

// Broken input: each case is left out or mended with its place, and what is built keeps every
// promise.
TEST(CharactersTest, BrokenInputIsSkippedWithItsPlace) {
    struct Case {
        const char* what;
        CharacterSkipKind kind;
        std::function<void(CharacterFixture&)> write;
    };
    const std::vector<FixtureBone> two = {{"", Moved({0, 0, 0}), {1}},
                                          {"PE", Moved({0, 0, 0}), {}}};
    auto mesh = [](CharacterFixture& f, std::vector<std::array<uint16_t, 2>> runs) {
        return BoneMesh("ORC_DMSPRITEDEF", f.wld, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, runs);
    };
    const std::vector<Case> cases = {
        {"a cycle", CharacterSkipKind::kBoneTreeBroken,
         [&](CharacterFixture& f) {
             f.Model("ORC", {{"", Moved({0, 0, 0}), {1}}, {"PE", Moved({0, 0, 0}), {0}}});
         }},
        {"a child beyond the bones", CharacterSkipKind::kChildBeyondBones,
         [&](CharacterFixture& f) {
             f.Model("ORC", {{"", Moved({0, 0, 0}), {1, 7}}, two[1]});
         }},
        {"a second parent", CharacterSkipKind::kBoneTreeBroken,
         [&](CharacterFixture& f) {
             f.Model("ORC", {{"", Moved({0, 0, 0}), {1, 2}},
                             {"PE", Moved({0, 0, 0}), {2}},
                             {"CH", Moved({0, 0, 0}), {}}});
         }},
        {"a track of no frames", CharacterSkipKind::kTrackWithoutFrames,
         [&](CharacterFixture& f) {
             f.Model("ORC", two, {}, [&](SkeletonFields& s) {
                 s.bones[1].track = static_cast<int32_t>(WriteTrack(f.wld, "EMPTY_TRACK", {}));
             });
         }},
        {"an animation track of no frames", CharacterSkipKind::kTrackWithoutFrames,
         [&](CharacterFixture& f) {
             f.Model("ORC", two);
             f.Track("L01ORCPE_TRACK", {});
         }},
        {"a zero quaternion", CharacterSkipKind::kFrameInvalid,
         [&](CharacterFixture& f) {
             f.Model("ORC", {two[0], {"PE", ShortFrame{{0, 0, 0, 0}, {256, 0, 0}, 256}, {}}});
         }},
        {"a scale of 0", CharacterSkipKind::kFrameInvalid,
         [&](CharacterFixture& f) {
             f.Model("ORC", {two[0], {"PE", Moved({0, 0, 0}, 0), {}}});
         }},
        {"a quaternion that is no number", CharacterSkipKind::kFrameInvalid,
         [&](CharacterFixture& f) {
             f.Model("ORC", two, {}, [&](SkeletonFields& s) {
                 const float nan = std::nanf("");
                 const uint32_t definition =
                     f.wld.Fragment(0x12, FloatTrackDefinitionBody(f.wld.String("NAN_TRACKDEF"),
                                                                   {{nan, 0, 0, 0, 0, 0, 0, 1}}));
                 s.bones[1].track = static_cast<int32_t>(f.wld.Fragment(
                     0x13, TrackBody(f.wld.String("NAN_TRACK"), static_cast<int32_t>(definition))));
             });
         }},
        {"a key of a zero quaternion", CharacterSkipKind::kFrameInvalid,
         [&](CharacterFixture& f) {
             f.Model("ORC", two);
             f.Track("L01ORCPE_TRACK", {Moved({0, 0, 0}), ShortFrame{{0, 0, 0, 0}, {}, 256}});
         }},
        {"runs short of the vertices", CharacterSkipKind::kRunsWrongTotal,
         [&](CharacterFixture& f) {
             f.Model("ORC", two, {mesh(f, {{1, 1}})});
         }},
        {"runs beyond the vertices", CharacterSkipKind::kRunsWrongTotal,
         [&](CharacterFixture& f) {
             f.Model("ORC", two, {mesh(f, {{2, 1}, {5, 0}})});
         }},
        {"a run naming a bone beyond the skeleton", CharacterSkipKind::kRunBeyondBones,
         [&](CharacterFixture& f) {
             f.Model("ORC", two, {mesh(f, {{1, 1}, {2, 9}})});
         }},
        {"two bones of one name", CharacterSkipKind::kBoneNameTwice,
         [&](CharacterFixture& f) {
             f.Model("ORC", {{"", Moved({0, 0, 0}), {1}}, {"", Moved({0, 0, 0}), {}}});
         }},
        {"a skeleton of two actors", CharacterSkipKind::kSkeletonTwice,
         [&](CharacterFixture& f) { f.Actor("ELF", f.Model("ORC", two)); }},
        {"two actors of one name", CharacterSkipKind::kModelNameTwice,
         [&](CharacterFixture& f) {
             f.Model("ORC", two);
             f.Model("ORC", two);
         }},
        {"a skin that is no mesh", CharacterSkipKind::kSkinNotAMesh,
         [&](CharacterFixture& f) {
             f.Model("ORC", two, {},
                     [&](SkeletonFields& s) { s.skins = {static_cast<int32_t>(f.material)}; });
         }},
        {"a bone without a track", CharacterSkipKind::kBoneWithoutTrack,
         [&](CharacterFixture& f) {
             f.Model("ORC", two, {}, [&](SkeletonFields& s) { s.bones[1].track = 0; });
         }},
        {"a skeleton without bones", CharacterSkipKind::kSkeletonChainBroken,
         [&](CharacterFixture& f) { f.Model("ORC", {}); }},
        {"an actor whose 0x11 names no skeleton", CharacterSkipKind::kSkeletonChainBroken,
         [&](CharacterFixture& f) { f.Actor("ORC", f.material); }},
        {"a skeleton no actor uses", CharacterSkipKind::kSkeletonWithoutActor,
         [&](CharacterFixture& f) {
             SkeletonFields skeleton;
             skeleton.bones.push_back({});
             f.wld.Fragment(0x10, SkeletonBody(skeleton));
         }},
        {"frames without a frame time", CharacterSkipKind::kTrackWithoutSleep,
         [&](CharacterFixture& f) {
             f.Model("ORC", two);
             f.Track("L01ORCPE_TRACK", {Moved({0, 0, 0}), Moved({1, 0, 0})}, std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        CharacterFixture fixture;
        c.write(fixture);
        const CharacterResult result = fixture.Build();
        ASSERT_TRUE(fixture.loaded) << c.what;
        EXPECT_EQ(result.report.skipped.Count(c.kind), 1u) << c.what;
        for (const auto& skip : result.report.skipped.entries()) {
            if (skip.kind == c.kind) {
                EXPECT_THAT(skip.first, ::testing::MatchesRegex(
                                            "fragment [0-9]+ \\(type 0x[0-9A-F]{2}\\) at offset "
                                            "[0-9]+.*"))
                    << c.what;
            }
        }
        EXPECT_EQ(CheckCharacters(result.set), "") << c.what;
    }
}

TEST(CharactersTest, TheFramesOfATrackDefinitionDecodeInBothForms) {
    WldBuilder wld;
    wld.Fragment(
        0x12, TrackDefinitionBody(wld.String("A"), {{{-16384, 8192, 0, 0}, {-256, 128, 1}, 512}}));
    wld.Fragment(0x12,
                 FloatTrackDefinitionBody(wld.String("B"), {{0.5f, 0.5f, 0.5f, 0.5f, 1, 2, 3, 4}}));
    const test::LoadedFile loaded = test::Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const auto* short_ = loaded.As<Data12>(1);
    ASSERT_NE(short_, nullptr);
    ASSERT_EQ(short_->frameCount(), 1u);
    const TrackFrame a = short_->Frame(0);
    EXPECT_THAT(a.rotation, ElementsAre(-1.0f, 0.5f, 0.0f, 0.0f));
    EXPECT_THAT(a.translation, ElementsAre(-1.0f, 0.5f, 1.0f / 256));
    EXPECT_EQ(a.scale, 2.0f);
    const TrackFrame b = loaded.As<Data12>(2)->Frame(0);
    EXPECT_THAT(b.rotation, ElementsAre(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_THAT(b.translation, ElementsAre(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(b.scale, 4.0f);
}

// The fuzzer's seed holds every form the room reads, and builds clean.
TEST(CharactersTest, TheSampleCharacterFileHoldsEveryForm) {
    WldFile file;
    ASSERT_TRUE(file.Load(SampleCharacterFile()));
    const CharacterResult result = BuildCharacters(file, NoTextures());
    EXPECT_EQ(CheckCharacters(result.set), "");
    EXPECT_TRUE(result.report.skipped.empty()) << result.report.Problems().front();
    ASSERT_EQ(result.set.models.size(), 3u);
    const CharacterModel& orc = result.set.models[0];
    EXPECT_EQ(orc.meshes.size(), 2u);
    EXPECT_EQ(orc.alternateHeads.size(), 1u);
    EXPECT_THAT(orc.attachmentPoints, ElementsAre(2));
    ASSERT_EQ(orc.animations.size(), 2u);
    EXPECT_EQ(orc.animations[0].frames, 3u);
    EXPECT_EQ(orc.animations[1].code, "L02");
    const CharacterModel& gol = result.set.models[1];
    EXPECT_NEAR(gol.bones[1].rest.rotation.w, 0.5f, 1e-6);  // a frame of floats
    ASSERT_EQ(gol.animations.size(), 1u);
    EXPECT_EQ(gol.animations[0].source, "GIA");
    EXPECT_EQ(result.set.models[2].meshes.at(0).attachedTo, 1);
    ASSERT_EQ(result.set.variants.size(), 1u);
    EXPECT_THAT(result.set.variants[0].variants, ElementsAre("ORCCH0101_MDF"));
}

}  // namespace
}  // namespace veldmark
