// The preview's description of a scene, and the direction field's reading, without Qt.
#include <gtest/gtest.h>

#include <cmath>

#include "app/direction_text.h"
#include "app/preview/model_preview.h"
#include "app/preview/posed_character.h"
#include "app/preview/preview_scene.h"
#include "characters/build_characters.h"
#include "characters/pose.h"
#include "scene/scene.h"
#include "tests/model_fixture.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

// The cross product of two edges, scaled to unit length: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0,
// 0, 1), so a face points towards the side from which its corners run counter-clockwise. The
// triangle must have an area, or the division by a zero length gives NaN and the comparisons with
// it fail.
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3 v{c.x - a.x, c.y - a.y, c.z - a.z};
    const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return {n.x / length, n.y / length, n.z / length};
}

TEST(PreviewOfSceneTest, SharesCornersWhereFacesMeetSmoothly) {
    Scene scene;
    ASSERT_TRUE(scene.loadedFile.Load(test::SourcePath("examples/sample.wld")));
    scene.BuildTree();
    const PreviewScene preview = PreviewOfScene(scene);
    EXPECT_EQ(preview.TriangleCount(), scene.buildReport().triangles);
    ASSERT_EQ(preview.meshes.size(), 1u);
    ASSERT_EQ(preview.materials.size(), 1u);
    EXPECT_EQ(preview.materials[0].mode, SurfaceMode::kOpaque);
    const PreviewMesh& mesh = preview.meshes[0];
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    // Unshared corners would give as many positions as indices. Fewer than half means that a
    // position serves more than two corners on average.
    EXPECT_LT(mesh.positions.size(), mesh.indices.size() / 2) << "corners are shared";
    // Each corner's normal is of unit length and within 45 degrees of its face's (the sum of
    // faces that each are within 45 degrees of the first: a little more in all).
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        // The face's own normal is worked out from the positions, independently of the stored
        // normals that it is compared with.
        const Vec3 face =
            FaceNormal(mesh.positions[mesh.indices[i]], mesh.positions[mesh.indices[i + 1]],
                       mesh.positions[mesh.indices[i + 2]]);
        for (size_t k = 0; k < 3; ++k) {
            const Vec3& n = mesh.normals[mesh.indices[i + k]];
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0, 1e-5);
            // Both vectors are of unit length, so the product is the cosine of the angle between
            // them; 0.5 is 60 degrees, which leaves the room over 45 that the comment above asks
            // for.
            EXPECT_GT(n.x * face.x + n.y * face.y + n.z * face.z, 0.5f) << "triangle " << i / 3;
        }
    }
    // The bounds that `info` shows for the sample.
    const PreviewBounds bounds = preview.Bounds();
    ASSERT_TRUE(bounds.valid);
    EXPECT_EQ(bounds.min.x, -20.0f);
    EXPECT_EQ(bounds.min.z, 0.0f);
    EXPECT_EQ(bounds.max.y, 20.0f);
    EXPECT_EQ(bounds.max.z, 13.0f);
}

TEST(PreviewOfSceneTest, NoTreeGivesNothingToDraw) {
    // BuildTree is not called, so there is no root to read triangles from. The result must be
    // empty with invalid bounds.
    const Scene scene;
    const PreviewScene preview = PreviewOfScene(scene);
    EXPECT_TRUE(preview.meshes.empty());
    EXPECT_EQ(preview.TriangleCount(), 0u);
    EXPECT_FALSE(preview.Bounds().valid);
}

TEST(PreviewOfSceneTest, StopsAtItsLimitAndCountsWhatItLeavesOut) {
    Scene scene;
    scene.root = std::make_unique<Node>();
    scene.root->leaf = true;
    const Triangle triangle{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}};
    scene.root->polygons = std::vector<Triangle>(kPreviewMaxTriangles + 5, triangle);
    const PreviewScene preview = PreviewOfScene(scene);
    EXPECT_EQ(preview.TriangleCount(), kPreviewMaxTriangles);
    EXPECT_EQ(preview.trianglesLeftOut, 5u);
    EXPECT_EQ(preview.meshes[0].positions.size(), 3u) << "one triangle's corners, shared";
}

TEST(PreviewSceneTest, BoundsAndCountsSkipWhatNamesNothing) {
    PreviewScene scene;
    PreviewMesh mesh;
    // The last position, (100, 100, 100), is named by no index and must not widen the bounds.
    mesh.positions = {{1, 2, 3}, {-1, 5, 0}, {0, 0, 9}, {100, 100, 100}};
    mesh.indices = {0, 1, 2, 0, 1, 7};
    // The third batch would need indices 4 to 9 of a list of six, so it is left out whole.
    mesh.batches = {{0, 3, 0}, {3, 3, 0}, {4, 6, 0}};
    // The count goes by the batches and does not look at the vertices: the triangle with vertex 7
    // is counted, though the bounds skip it.
    scene.meshes.push_back(mesh);
    // The second batch names vertex 7 (skipped in the bounds), the third runs past the indices.
    EXPECT_EQ(scene.TriangleCount(), 2u);
    const PreviewBounds bounds = scene.Bounds();
    ASSERT_TRUE(bounds.valid);
    EXPECT_EQ(bounds.min.x, -1.0f);
    EXPECT_EQ(bounds.max.y, 5.0f);
    EXPECT_EQ(bounds.max.z, 9.0f);
}

TEST(PreviewOfModelTest, FollowsTheGltfExportsRulesForMaterials) {
    ZoneModel model;
    model.textures.push_back({"GRASS.BMP", false, {2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}}});
    struct Case {
        RenderMethod method;
        float opacity;
        std::vector<uint32_t> frames;
        SurfaceMode mode;
        float factor;
        int32_t texture;
    };
    const Case cases[] = {
        {RenderMethod::kOpaque, 1.0f, {0}, SurfaceMode::kOpaque, 1.0f, 0},
        {RenderMethod::kMasked, 1.0f, {0}, SurfaceMode::kMasked, 1.0f, 0},
        {RenderMethod::kTransparent, 0.4f, {0}, SurfaceMode::kTransparent, 0.4f, 0},
        {RenderMethod::kAdditive, 1.0f, {}, SurfaceMode::kAdditive, 1.0f, -1},
        {RenderMethod::kSky, 1.0f, {0, 0}, SurfaceMode::kSky, 1.0f, 0},
        {RenderMethod::kInvisible, 1.0f, {}, SurfaceMode::kInvisible, 0.25f, -1},
        {RenderMethod::kOpaque, 1.0f, {7}, SurfaceMode::kOpaque, 1.0f, -1},  // no such texture
    };
    for (const Case& c : cases) {
        Material material;
        material.method = c.method;
        material.opacity = c.opacity;
        material.frames = c.frames;
        model.materials.push_back(material);
    }
    Mesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.normals.assign(4, {0, 0, 1});
    mesh.uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 0.25f}};
    mesh.primitives = {{2, {0, 1, 2}, {0}}, {5, {1, 3, 2, 0, 1, 3}, {0, 0}}};
    model.meshes.push_back(mesh);

    const PreviewScene preview = PreviewOfModel(model);
    ASSERT_EQ(preview.materials.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PreviewMaterial& material = preview.materials[i];
        EXPECT_EQ(material.mode, cases[i].mode) << i;
        EXPECT_EQ(material.factor, cases[i].factor) << i;
        EXPECT_EQ(material.texture, cases[i].texture) << i;
        const Colour colour = cases[i].texture < 0 ? kPreviewGrey : Colour{255, 255, 255, 255};
        EXPECT_EQ(material.colour.r, colour.r) << i << ": grey where there is no texture";
    }
    ASSERT_EQ(preview.textures.size(), 1u);
    EXPECT_EQ(preview.textures[0].width, 2u);
    EXPECT_EQ(preview.textures[0].rgba, model.textures[0].image.rgba);

    ASSERT_EQ(preview.meshes.size(), 1u);
    const PreviewMesh& out = preview.meshes[0];
    EXPECT_EQ(out.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 0, 1, 3}));
    ASSERT_EQ(out.batches.size(), 2u);
    EXPECT_EQ(out.batches[0].firstIndex, 0u);
    EXPECT_EQ(out.batches[0].indexCount, 3u);
    EXPECT_EQ(out.batches[0].material, 2u);
    EXPECT_EQ(out.batches[1].firstIndex, 3u);
    EXPECT_EQ(out.batches[1].indexCount, 6u);
    EXPECT_EQ(out.batches[1].material, 5u);
    // The textures' top row comes first: v turned over.
    ASSERT_EQ(out.uvs.size(), 4u);
    EXPECT_EQ(out.uvs[2].v, 0.0f);
    EXPECT_EQ(out.uvs[3].v, 0.75f);
    EXPECT_TRUE(out.colours.empty()) << "the model has none";
    EXPECT_EQ(preview.TriangleCount(), 3u);
    EXPECT_EQ(preview.trianglesLeftOut, 0u);
}

// SmallModel with WedgeModel placed three times: turned a quarter about the vertical, turned
// every way and mirrored, and a placement of a model that is not there.
ZoneModel PlacedWedges() {
    // The placements replace any that SmallModel has, and the wedge is looked up as
    // objectModels[0] by the tests.
    ZoneModel model = test::SmallModel();
    model.objectModels.push_back(test::WedgeModel());
    Placement turned;
    turned.position = {10, 20, 1};
    turned.heading = 90;
    turned.scale = 2;
    Placement mirrored;
    mirrored.position = {-5, 0, 3};
    mirrored.heading = 30;
    mirrored.pitch = 20;
    mirrored.roll = -45;
    // A negative scale turns the model through its origin as well as halving it, so a transform
    // that drops the sign is found out.
    mirrored.scale = -0.5f;
    Placement nowhere;
    // No object model has this index, so the preview must leave the placement out without losing
    // the other two.
    nowhere.model = 4;
    model.placements = {turned, mirrored, nowhere};
    return model;
}

TEST(PreviewOfModelTest, PlacedModelsAreMeshesOfTheirOwnSpaceWithTheTransformsOfTheWriters) {
    const ZoneModel model = PlacedWedges();
    const PreviewScene preview = PreviewOfModel(model);
    // One mesh for the wedge and not one for each placement: the geometry is kept once, and the
    // placements on it say where it is drawn.
    ASSERT_EQ(preview.meshes.size(), model.meshes.size() + 1);
    const PreviewMesh& wedge = preview.meshes.back();
    EXPECT_EQ(wedge.positions.size(), 3u) << "in the model's space, once";
    EXPECT_EQ(wedge.positions[1].x, 4.0f);
    ASSERT_EQ(wedge.batches.size(), 2u);
    EXPECT_EQ(wedge.batches[1].material, 3u) << "the model's primitives keep their materials";
    ASSERT_EQ(wedge.placements.size(), 2u) << "the placement of no model is left out";
    for (size_t i = 0; i < 2; ++i) {
        // The transform that the writers use is the reference, so the preview and the written
        // files cannot drift apart unnoticed.
        const PlacementTransform writers(model.placements[i]);
        for (const Vec3& corner : model.objectModels[0].meshes[0].positions) {
            const Vec3 shown = wedge.placements[i].Apply(corner);
            const Vec3 written = writers.Point(corner);
            EXPECT_NEAR(shown.x, written.x, 1e-5) << i;
            EXPECT_NEAR(shown.y, written.y, 1e-5) << i;
            EXPECT_NEAR(shown.z, written.z, 1e-5) << i;
        }
    }
    // The quarter turn puts the wedge's tip, (4, 0, 0) at twice its size, along +y.
    const Vec3 tip = wedge.placements[0].Apply({4, 0, 0});
    EXPECT_NEAR(tip.x, 10.0f, 1e-5);
    EXPECT_NEAR(tip.y, 28.0f, 1e-5);
    EXPECT_NEAR(tip.z, 1.0f, 1e-5);

    // Two triangles a placement; the bounds hold every corner where the writers put it.
    EXPECT_EQ(preview.TriangleCount(), PreviewOfModel(test::SmallModel()).TriangleCount() + 4);
    // Begins with the bounds of the zone alone and widens them by each placed corner, so the
    // preview's bounds are checked against sums made outside it.
    PreviewBounds expected = PreviewOfModel(test::SmallModel()).Bounds();
    for (size_t i = 0; i < 2; ++i) {
        for (const Vec3& corner : model.objectModels[0].meshes[0].positions) {
            const Vec3 p = PlacementTransform(model.placements[i]).Point(corner);
            expected.min = {std::min(expected.min.x, p.x), std::min(expected.min.y, p.y),
                            std::min(expected.min.z, p.z)};
            expected.max = {std::max(expected.max.x, p.x), std::max(expected.max.y, p.y),
                            std::max(expected.max.z, p.z)};
        }
    }
    const PreviewBounds bounds = preview.Bounds();
    ASSERT_TRUE(bounds.valid);
    EXPECT_NEAR(bounds.max.y, 28.0f, 1e-5) << "the tip";
    for (const auto& [shown, written] :
         {std::pair{bounds.min, expected.min}, std::pair{bounds.max, expected.max}}) {
        EXPECT_NEAR(shown.x, written.x, 1e-5);
        EXPECT_NEAR(shown.y, written.y, 1e-5);
        EXPECT_NEAR(shown.z, written.z, 1e-5);
    }
    EXPECT_LT(bounds.min.x, -5.0f) << "the mirrored wedge points back";
}

TEST(PreviewOfModelTest, PlacementsPastTheLimitAreLeftOutWhole) {
    ZoneModel model;
    model.materials.resize(1);
    ObjectModel large;
    Mesh mesh;
    // Just over a third of the limit, so two placements fit and a third does not. Were the limit
    // 9, each would have 4 triangles: two make 8, three would make 12.
    const uint64_t triangles = kPreviewMaxTriangles / 3 + 1;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Primitive primitive;
    for (uint64_t i = 0; i < triangles; ++i) {
        primitive.indices.insert(primitive.indices.end(), {0, 1, 2});
    }
    mesh.primitives.push_back(std::move(primitive));
    large.meshes.push_back(std::move(mesh));
    model.objectModels.push_back(std::move(large));
    // Five placements with their default values, all of the one large model.
    model.placements.resize(5);
    const PreviewScene preview = PreviewOfModel(model);
    ASSERT_EQ(preview.meshes.size(), 1u);
    EXPECT_EQ(preview.meshes[0].placements.size(), 2u);
    EXPECT_EQ(preview.TriangleCount(), 2 * triangles);
    // The three that do not fit are counted in full; no part of a placement is drawn to fill up
    // the limit.
    EXPECT_EQ(preview.trianglesLeftOut, 3 * triangles);
    EXPECT_LE(preview.TriangleCount(), kPreviewMaxTriangles);
}

// The view fits the zone and what stands in it, not what a file places far outside it.
TEST(PreviewOfModelTest, TheViewFitsTheZoneAndThePlacementsInIt) {
    ZoneModel model = PlacedWedges();
    Placement inside;
    inside.position = {3, 3, 1};
    Placement below;
    below.position = {2, 2, -32768};
    // Replaces the placements of PlacedWedges with one that stands in the zone and one far below
    // it.
    model.placements = {inside, below};
    const PreviewScene preview = PreviewOfModel(model);
    const PreviewBounds all = preview.Bounds();
    const PreviewBounds fitted = preview.FitBounds();
    ASSERT_TRUE(fitted.valid);
    EXPECT_EQ(all.min.z, -32768.0f);
    EXPECT_EQ(fitted.min.z, 0.0f) << "the zone's ground";
    // The wedge is 4 long and placed at x = 3, so it reaches 7. A placement that counts as in the
    // zone adds its full extent and is not cut off at the zone's edge.
    EXPECT_EQ(fitted.max.x, 7.0f) << "the wedge in the zone, whole, past the zone's 6";
    EXPECT_EQ(fitted.max.z, 9.0f);

    // Models alone are fitted whole.
    model.meshes.clear();
    const PreviewScene models = PreviewOfModel(model);
    EXPECT_EQ(models.FitBounds().min.z, -32768.0f);
    EXPECT_EQ(models.FitBounds().max.x, 7.0f);
}

TEST(DirectionTextTest, ReadsThreeFiniteNumbersNotAllZero) {
    struct Case {
        const char* text;
        std::optional<Vector> direction;
    };
    const Case cases[] = {
        {"1.21, -0.23, 1", Vector{1.21, -0.23, 1.0}},
        {"1.21,-0.23,1", Vector{1.21, -0.23, 1.0}},
        {"  0 0 +1 ", Vector{0.0, 0.0, 1.0}},
        {"1e2,\t-2.5e-1, 3", Vector{100.0, -0.25, 3.0}},
        {"0, 0, 0", std::nullopt},
        {"1, 2", std::nullopt},
        {"1, 2, 3, 4", std::nullopt},
        {"1, 2, x", std::nullopt},
        {"1, 2, 3x", std::nullopt},
        {"1, nan, 3", std::nullopt},
        {"1, inf, 3", std::nullopt},
        {"1; 2; 3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Vector> read = ParseDirection(c.text);
        ASSERT_EQ(read.has_value(), c.direction.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(read->x, c.direction->x) << c.text;
            EXPECT_EQ(read->y, c.direction->y) << c.text;
            EXPECT_EQ(read->z, c.direction->z) << c.text;
        }
    }
    EXPECT_EQ(DirectionText(Scene::kPresetDirection), "1.21, -0.23, 1");
    EXPECT_EQ(DirectionText({0.70710678118, -0.5, 1e-9}), "0.70710678118, -0.5, 1e-09");
    // What the field shows reads back as the very V that the exports use: no rounding.
    const Vector camera{0.1 + 0.2, -1.0 / 3.0, 0.7071067811865476};
    const std::optional<Vector> shown = ParseDirection(DirectionText(camera));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->x, camera.x);
    EXPECT_EQ(shown->y, camera.y);
    EXPECT_EQ(shown->z, camera.z);
    EXPECT_EQ(DirectionText(camera),
              "0.30000000000000004, -0.3333333333333333, 0.7071067811865476");
}

// The preview's character is posed as the glTF export skins it: each vertex of a skinned mesh
// where its bone's joint matrix carries it, a mesh that hangs from a bone where the bone's world
// pose puts it, at the time of the animation.
TEST(PosedCharacterTest, TheRealCharactersArePosedByTheirJointMatrices) {
    const std::filesystem::path file =
        std::filesystem::path(VELDMARK_CORPUS_DIR) / "characters.wld";
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "no " << file;
    }
    WldFile wld;
    ASSERT_TRUE(wld.Load(file));
    const CharacterSet set = BuildCharacters(wld, {}, {.textures = false}).set;
    ASSERT_FALSE(set.empty());
    size_t moved = 0;
    size_t checked = 0;
    for (size_t index = 0; index < set.models.size(); ++index) {
        const CharacterModel& character = set.models[index];
        if (character.animations.empty()) {
            continue;
        }
        const Animation& animation = character.animations.front();
        const float seconds = animation.seconds / 2;
        const ZoneModel posed = PosedCharacter(set, index, &animation, seconds);
        ASSERT_EQ(posed.objectModels.size(), 1u);
        ASSERT_EQ(posed.placements.size(), 1u);
        const std::vector<Matrix4> joints = JointMatrices(character, &animation, seconds);
        const std::vector<BoneTransform> world = PoseWorld(character, &animation, seconds);
        ASSERT_EQ(posed.objectModels[0].meshes.size(), character.meshes.size());
        for (size_t m = 0; m < character.meshes.size(); ++m) {
            const SkinnedMesh& part = character.meshes[m];
            const Mesh& mesh = posed.objectModels[0].meshes[m];
            ASSERT_EQ(mesh.positions.size(), part.mesh.positions.size());
            for (size_t v = 0; v < mesh.positions.size(); ++v) {
                const Vec3 rest = part.mesh.positions[v];
                const Vec3 want = part.attachedTo >= 0
                                      ? Apply(world[static_cast<size_t>(part.attachedTo)], rest)
                                      : Apply(joints[part.joints[v]], rest);
                EXPECT_EQ(mesh.positions[v].x, want.x);
                EXPECT_EQ(mesh.positions[v].y, want.y);
                EXPECT_EQ(mesh.positions[v].z, want.z);
                moved += std::abs(want.x - rest.x) + std::abs(want.y - rest.y) +
                             std::abs(want.z - rest.z) >
                         1e-3f;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 1000u);
    EXPECT_GT(moved, checked / 10) << "halfway through their animations, the models have moved";
    // The rest pose leaves every skinned vertex where it is.
    const ZoneModel rest = PosedCharacter(set, 0, nullptr, 0.0f);
    const SkinnedMesh& first = set.models[0].meshes[0];
    if (first.attachedTo < 0 && !first.mesh.positions.empty()) {
        EXPECT_NEAR(rest.objectModels[0].meshes[0].positions[0].x, first.mesh.positions[0].x,
                    1e-3f);
    }
    EXPECT_TRUE(PosedCharacter(set, set.models.size(), nullptr, 0.0f).objectModels.empty());
}

}  // namespace
}  // namespace veldmark
