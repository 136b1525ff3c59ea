#include "wavefront/obj_writer.h"

#include <algorithm>

#include "tests/model_fixture.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

TEST(ObjWriterTest, WritesObjectsMaterialRunsAndTheirMaterialLibrary) {
    ZoneModel model = test::SmallModel();
    model.meshes.resize(2);  // GROUND and TREE
    const TextureFiles textures = EncodeTextures(model);
    const ObjAsset asset = MakeObj(model, textures, {}, "zone");
    // Face numbers start at 1 and do not start again with a new object: GROUND has four vertices,
    // so the first of TREE is 5. One number serves v, vt and vn alike, which holds only while the
    // three lists keep the same length.
    EXPECT_EQ(asset.obj,
              "# Veldmark 1.1\n"
              "mtllib zone.mtl\n"
              "o GROUND\n"
              "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 0 4 0\n"
              "vt 0 0\nvt 0.5 0.25\nvt 1 0.5\nvt 1.5 0.75\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "usemtl GRASS_MDF\n"
              "f 1/1/1 2/2/2 3/3/3\n"
              "f 1/1/1 3/3/3 4/4/4\n"
              "o TREE\n"
              "v 1 1 2\nv 2 1 2\nv 1 2 3\n"
              "vt 0 0\nvt 0.5 0.25\nvt 1 0.5\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "usemtl LEAVES_MDF\n"
              "f 5/5/5 6/6/6 7/7/7\n");
    // The keyed image is named twice, as map_Kd for colour and as map_d for opacity; the unkeyed
    // zone_grass.png has no map_d line.
    EXPECT_EQ(asset.mtl,
              "# Veldmark 1.1\n"
              "\nnewmtl GRASS_MDF\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n"
              "map_Kd zone_grass.png\n"
              "\nnewmtl LEAVES_MDF\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n"
              "map_Kd zone_leaves_keyed.png\nmap_d zone_leaves_keyed.png\n");
    ASSERT_EQ(asset.images.size(), 2u);
    EXPECT_EQ(asset.images[0].first, "zone_grass.png");
    EXPECT_EQ(asset.objects, 2u);
    EXPECT_EQ(asset.triangles, 3u);
    EXPECT_EQ(asset.materials, 2u);
}

TEST(ObjWriterTest, InvisibleAndCollisionSurfacesAreObjectsOfTheirOwn) {
    const ZoneModel model = test::SmallModel();
    const TextureFiles textures = EncodeTextures(model);
    const ObjAsset plain = MakeObj(model, textures, {}, "zone");
    EXPECT_EQ(plain.objects, 3u);  // HIDDEN has nothing to draw
    EXPECT_EQ(plain.obj.find("o HIDDEN"), std::string::npos);
    EXPECT_EQ(plain.mtl.find("WALL_MDF"), std::string::npos);
    EXPECT_NE(plain.mtl.find("newmtl WATER_MDF\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 0.5\n"),
              std::string::npos);
    // GROUND gives 2 and TREE gives 1, as in the test above, which leaves 3 for the third object.
    EXPECT_EQ(plain.triangles, 6u);

    const ObjAsset all = MakeObj(model, textures, {.invisible = true, .collision = true}, "zone");
    // Still 3: the invisible and collision objects are left out of this count, although their
    // triangles are in the total at the end.
    EXPECT_EQ(all.objects, 3u);
    // The two WALL triangles in one object, their vertices numbered after the 11 before them.
    EXPECT_NE(all.obj.find("o invisible\nv 0 0 0\nv 4 0 0\nv 0 4 0\nv 0 0 9\nv 1 0 9\nv 0 1 9\n"),
              std::string::npos);
    EXPECT_NE(all.obj.find("usemtl WALL_MDF\nf 12/12/12 13/13/13 14/14/14\n"
                           "f 15/15/15 16/16/16 17/17/17\n"),
              std::string::npos);
    EXPECT_NE(all.mtl.find("newmtl WALL_MDF\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 0.25\n"),
              std::string::npos);
    // Collision: every triangle but the passable crown: 2 + 1 + 1 + 3.
    const size_t collision = all.obj.find("o collision\n");
    ASSERT_NE(collision, std::string::npos);
    const std::string tail = all.obj.substr(collision);
    // Counting the letter works because no line but a face has a small f in it from here on. It
    // also shows that the collision object comes last, as the two invisible faces after it would
    // make 9.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), 'f'), 7);
    EXPECT_NE(tail.find("usemtl collision\n"), std::string::npos);
    EXPECT_EQ(all.triangles, 6u + 2u + 7u);
}

TEST(ObjWriterTest, TheSetOfFilesTakesItsPlaceOrNoneOfIt) {
    const ZoneModel model = test::SmallModel();
    const TextureFiles textures = EncodeTextures(model);
    test::TempDir folder;
    const Result<ObjReport, OutputError> written =
        WriteObj(model, textures, folder / "my zone.obj", {});
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value().textures, 3u);
    for (const char* name : {"my zone.obj", "my zone.mtl", "my zone_grass.png",
                             "my zone_leaves_keyed.png", "my zone_water1.png"}) {
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
    EXPECT_EQ(test::ReadFileText(folder / "my zone.obj"),
              MakeObj(model, textures, {}, "my zone").obj);

    // A file of the set that cannot be made (a folder stands at the .mtl's place): no file of
    // the set takes its place, and none is left half made.
    test::WriteFileBytes(folder / "b.obj", {'o', 'l', 'd'});
    std::filesystem::create_directory(folder / "b.mtl");
    const Result<ObjReport, OutputError> failed = WriteObj(model, textures, folder / "b.obj", {});
    EXPECT_FALSE(failed.ok());
    EXPECT_THAT(failed.failure().message, testing::HasSubstr("b.mtl"));
    EXPECT_EQ(test::ReadFileText(folder / "b.obj"), "old");
    EXPECT_FALSE(std::filesystem::exists(folder / "b_grass.png"));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
}

TEST(ObjWriterTest, EachPlacementIsAnObjectOfItsOwnWhereItPutsTheModel) {
    ZoneModel model = test::SmallModel();
    model.meshes.resize(1);  // GROUND
    model.objectModels.push_back(test::WedgeModel());
    Placement turned;
    turned.fragment = 12;
    turned.position = {10, 20, 30};
    turned.heading = 90;
    turned.scale = 2;
    Placement mirrored = turned;
    mirrored.fragment = 0;  // of no fragment: the model's name alone
    mirrored.scale = -1;
    model.placements = {turned, mirrored, Placement{.model = 9}};  // the last names no model
    const ObjAsset asset = MakeObj(model, EncodeTextures(model), {}, "zone");

    const size_t at = asset.obj.find("o WEDGE_ACTORDEF_12\n");
    ASSERT_NE(at, std::string::npos) << asset.obj;
    // At scale 2 the second and third corners lie (0, 8, 0) and (-2, 0, 4) from the position; at
    // scale -1 they lie (0, -4, 0) and (1, 0, -2), half as far and on the other side. Normals keep
    // length 1 whatever the scale. Taking the corners as 10, 9, 8 keeps the side the face shows in
    // step with the negated normals.
    EXPECT_EQ(asset.obj.substr(at),
              "o WEDGE_ACTORDEF_12\n"
              "v 10 20 30\nv 10 28 30\nv 8 20 34\n"
              "vt 0 0\nvt 1 0\nvt 0 1\n"
              "vn 0 1 0\nvn 0 0 1\nvn 0 0 1\n"
              "usemtl GRASS_MDF\n"
              "f 5/5/5 6/6/6 7/7/7\n"
              // Mirrored: the corners turn round, and so do the normals.
              "o WEDGE_ACTORDEF\n"
              "v 10 20 30\nv 10 16 30\nv 11 20 28\n"
              "vt 0 0\nvt 1 0\nvt 0 1\n"
              "vn 0 -1 0\nvn 0 0 -1\nvn 0 0 -1\n"
              "usemtl GRASS_MDF\n"
              "f 10/10/10 9/9/9 8/8/8\n");
    // Placements have a count of their own: GROUND is the one object, and the placement of model 9
    // is in neither count.
    EXPECT_EQ(asset.placements, 2u);
    EXPECT_EQ(asset.objects, 1u);
    EXPECT_EQ(asset.triangles, 2u + 2u);
}

TEST(ObjWriterTest, PlacementsPastTheBudgetOfPlacedVerticesAreLeftOut) {
    ZoneModel model = test::SmallModel();
    model.objectModels.push_back(test::WedgeModel());  // three vertices
    model.placements.resize(4);
    const TextureFiles textures = EncodeTextures(model);
    const ObjAsset within = MakeObj(model, textures, {.placedVertexBudget = 12}, "zone");
    EXPECT_EQ(within.placements, 4u);
    EXPECT_TRUE(within.skipped.empty());
    const ObjAsset past = MakeObj(model, textures, {.placedVertexBudget = 7}, "zone");
    EXPECT_EQ(past.placements, 2u);
    EXPECT_EQ(past.skipped.Count(ObjSkipKind::kPlacementOverBudget), 2u);
    ASSERT_EQ(past.skipped.Lines().size(), 1u);
    EXPECT_EQ(
        past.skipped.Lines()[0],
        "the placement of WEDGE_ACTORDEF (fragment 0) is left out of the OBJ: its 3 vertices would "
        "pass its budget of 7 placed vertices (glTF writes each model once and places them "
        "all) (2 placements left out of the OBJ in all)");
    EXPECT_EQ(std::count(past.obj.begin(), past.obj.end(), '\n'),
              std::count(within.obj.begin(), within.obj.end(), '\n') - 2 * 12);
}

// The .obj is written as its meshes' lines are made on several threads into a ring of 8 MiB,
// their texts handed to the file in writes of about a MiB: its text is the one made in memory,
// for an empty model, a small model (with the merged meshes too), a model of 3,000 small meshes
// (more texts than one writev takes, when they go in one write), a terrain of 8.6 MiB of text in
// 49 meshes (the ring goes round), and the same with the merged collision mesh of all its
// triangles after them, larger than the ring.
TEST(ObjWriterTest, TheFileWrittenIsTheTextMadeInMemory) {
    WldFile terrainFile;
    ASSERT_TRUE(terrainFile.Load(MakeTerrainZone(100000)));
    const ZoneModel terrain = BuildZoneModel(terrainFile, NoTextures(), {.invisible = true}).model;
    const ZoneModel small = test::SmallModel();
    ZoneModel many = small;
    many.meshes.clear();
    while (many.meshes.size() < 3000) {
        many.meshes.insert(many.meshes.end(), small.meshes.begin(), small.meshes.end());
    }
    struct Case {
        const ZoneModel* model;
        ObjOptions options;
    };
    const ZoneModel empty;
    for (const Case& c : std::vector<Case>{{&empty, {}},
                                           {&small, {}},
                                           {&small, {.invisible = true, .collision = true}},
                                           {&many, {}},
                                           {&terrain, {}},
                                           {&terrain, {.collision = true}}}) {
        SCOPED_TRACE(c.model == &terrain ? "terrain"
                     : c.model == &empty ? "empty"
                     : c.model == &many  ? "many meshes"
                                         : "small model");
        const TextureFiles textures = EncodeTextures(*c.model);
        test::TempDir folder;
        ASSERT_TRUE(WriteObj(*c.model, textures, folder / "z.obj", c.options).ok());
        const ObjAsset asset = MakeObj(*c.model, textures, c.options, "z");
        const std::string obj = test::ReadFileText(folder / "z.obj");
        EXPECT_TRUE(obj == asset.obj);
        EXPECT_EQ(test::ReadFileText(folder / "z.mtl"), asset.mtl);
        if (c.model == &terrain) {
            EXPECT_GT(obj.size(), size_t{8} << 20);  // past the text made ahead
        }
        if (c.model == &many) {
            EXPECT_GT(asset.objects, 1024u);  // each an `o` line and its lines: two texts
        }
    }
}

}  // namespace
}  // namespace veldmark
