// The zone model's object models, placements and lights, and a file of models laid out.
#include <map>

#include "tests/objects_fixture.h"
#include "tools/bitmap_writer.h"

namespace veldmark {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A source of named bitmaps: each a 2 x 2 picture of one palette colour.
TextureSource Bitmaps(std::map<std::string, uint8_t> shades) {
    // The map is captured by value, so the returned source stays usable after the argument it was
    // built from is gone, as when a test passes a temporary list of shades.
    return [shades](std::string_view name) -> std::optional<std::vector<uint8_t>> {
        const auto found = shades.find(std::string(name));
        // An unlisted name yields no bitmap at all rather than an empty one, which lets a test
        // provoke the warning about a bitmap that is not there. The lookup is exact, so the case
        // of the name matters here.
        if (found == shades.end()) {
            return std::nullopt;
        }
        BmpFields bitmap;
        bitmap.width = bitmap.height = 2;
        // All four pixels hold index 1, so the picture takes its colour from the second palette
        // entry. That entry has the same shade in each of its three channels, which lets a test
        // recognise the picture by its first colour byte alone.
        bitmap.palette = {{0, 0, 0}, {found->second, found->second, found->second}};
        bitmap.pixels = {1, 1, 1, 1};
        return WriteBmp8(bitmap);
    };
}

// The models are written as TABLE, CHAIR, UNUSED but placed as CHAIR, TABLE, chair, so the two
// orders differ. The built list has to follow the file of models, hold CHAIR once for its two
// placements and leave out UNUSED, which nothing places.
TEST(ObjectModelsTest, PlacedModelsAreBuiltOnceInTheOrderOfTheirFile) {
    test::ObjectsFixture fixture;
    fixture.Model("TABLE", test::Wedge({0, 0, 1}));
    const uint32_t chair = fixture.Model("CHAIR", test::Wedge());
    fixture.Model("UNUSED", test::Wedge());
    const uint32_t first = fixture.Place("CHAIR", {10, 20, 30}, {128, 510, 0}, 2.5f);
    fixture.Place("TABLE", {-1, -2, -3});
    fixture.Place("chair", {0, 0, 0}, {373, 0, 0});  // names match in any case
    const ModelResult result = fixture.Build();
    const ZoneModel& model = result.model;
    // The message after << is evaluated only when the check fails, so front() is not called on the
    // empty list of a passing run.
    EXPECT_TRUE(result.report.skipped.empty()) << result.report.Problems().front();

    // ASSERT stops the test here on a wrong size, because the lines below index into the vector.
    ASSERT_EQ(model.objectModels.size(), 2u);
    EXPECT_EQ(model.objectModels[0].name, "TABLE_ACTORDEF");
    EXPECT_EQ(model.objectModels[1].name, "CHAIR_ACTORDEF");
    EXPECT_EQ(model.objectModels[1].fragment, chair);
    // In the model's own space, its centre included.
    const Mesh& table = model.objectModels[0].meshes.at(0);
    // Vertex 1 of the wedge is (4, 0, 0) and TABLE's centre is (0, 0, 1), so the built position is
    // (4, 0, 1). The placement at (-1, -2, -3) must not show up in it.
    EXPECT_EQ(table.positions.at(1).x, 4);
    EXPECT_EQ(table.positions.at(1).z, 1);
    EXPECT_EQ(table.region, 0u);

    ASSERT_EQ(model.placements.size(), 3u);
    const Placement& placed = model.placements[0];
    // A placement refers to its model by index into objectModels, not by fragment number: CHAIR is
    // second in the file of models, hence 1.
    EXPECT_EQ(placed.model, 1u);
    EXPECT_EQ(placed.fragment, first);
    EXPECT_EQ(placed.position.y, 20);
    // The file counts angles in 512ths of a turn: 128 * 360 / 512 = 90 degrees, and the third
    // placement's 373 gives 262.265625. These values have exact floats, so they are compared
    // without a tolerance.
    EXPECT_EQ(placed.heading, 90);
    EXPECT_EQ(placed.pitch, 358.59375f);  // 510 512ths
    EXPECT_EQ(placed.roll, 0);
    EXPECT_EQ(placed.scale, 2.5f);
    EXPECT_EQ(model.placements[1].model, 0u);
    EXPECT_EQ(model.placements[2].model, 1u);
    EXPECT_EQ(model.placements[2].heading, 262.265625f);

    EXPECT_EQ(result.report.objectModels, 2u);
    EXPECT_EQ(result.report.placements, 3u);
    // The zone's square and the two models' wedges.
    EXPECT_EQ(result.report.meshes, 3u);
    // The report counts the meshes of zone and models together, but the model's own list holds
    // just the zone's. The wedges are reached through objectModels.
    EXPECT_EQ(model.meshes.size(), 1u);
}

TEST(ObjectModelsTest, TheModelsMaterialsAndTexturesAreKeptApartFromTheZones) {
    test::ObjectsFixture fixture;
    // The zone's GROUND_MDF shows GROUND.BMP; the models' GROUND_MDF another GROUND.BMP.
    test::ObjectsFixture zoneWithTexture;
    // The fixture's constructor has already filled its zone, so a new one takes its place before
    // the material, palette and mesh are written; otherwise they would be added to the first set.
    fixture.zone = test::ModelFixture();
    fixture.zone.Material("GROUND", 0x80000001, {"GROUND.BMP"});
    fixture.zone.Palette();
    fixture.zone.Mesh(test::Square(8, 0));
    fixture.Model("GROUND", test::Wedge(), {"GROUND.BMP"});
    fixture.Model("ROCK", test::Wedge(), {"ROCK.BMP"});
    fixture.Place("GROUND", {0, 0, 0});
    fixture.Place("ROCK", {0, 0, 0});
    const ModelResult result =
        fixture.Build({}, Bitmaps({{"GROUND.BMP", 200}}), Bitmaps({{"GROUND.BMP", 50}}));
    const ZoneModel& model = result.model;

    // Zone and models share one list of materials, the zone's first. A name already taken gets a
    // suffix, so the models' GROUND_MDF becomes GROUND_MDF_2, while ROCK_MDF keeps its name.
    ASSERT_EQ(model.materials.size(), 3u);
    EXPECT_EQ(model.materials[0].name, "GROUND_MDF");
    EXPECT_EQ(model.materials[1].name, "GROUND_MDF_2");
    EXPECT_EQ(model.materials[2].name, "ROCK_MDF");
    // Primitives index the shared list, so the models' materials start after the zone's single
    // one: 1 for GROUND and 2 for ROCK. An index counted within the models' file alone would give
    // 0 and 1 and show the zone's ground on the first model.
    EXPECT_EQ(model.objectModels[0].meshes[0].primitives.at(0).material, 1u);
    EXPECT_EQ(model.objectModels[1].meshes[0].primitives.at(0).material, 2u);
    EXPECT_EQ(model.meshes[0].primitives.at(0).material, 0u);

    // Both textures come from a bitmap called GROUND.BMP, one from each source. Sharing them by
    // file name alone would leave one texture here, and one of the shades 50 and 200 below would
    // be wrong.
    ASSERT_EQ(model.textures.size(), 2u);
    EXPECT_EQ(model.textures[model.materials[0].frames.at(0)].image.rgba.at(0), 50);
    EXPECT_EQ(model.textures[model.materials[1].frames.at(0)].image.rgba.at(0), 200);
    // ROCK.BMP is not among the models' bitmaps: one warning, naming the file of models.
    EXPECT_THAT(result.report.Problems(),
                ElementsAre(AllOf(StartsWith("models.wld: fragment "),
                                  HasSubstr("bitmap ROCK.BMP is not there"))));
    // ROCK_MDF is still among the three materials, but it has no picture and is not counted as
    // textured.
    EXPECT_EQ(result.report.texturedMaterials, 2u);

    // The pixels of the zone's and the models' textures share one budget.
    const ModelResult tight = fixture.Build({.texturePixelBudget = 4}, Bitmaps({{"GROUND.BMP", 1}}),
                                            Bitmaps({{"GROUND.BMP", 2}}));
    // Each bitmap has 2 x 2 = 4 pixels, so a budget of 4 holds exactly one of the two. With a
    // budget for each source both would fit and nothing would be skipped.
    EXPECT_EQ(tight.model.textures.size(), 1u);
    EXPECT_EQ(tight.report.skipped.Count(ModelSkipKind::kTextureBudgetSpent), 1u);
}

// A model's bitmap that the models' own do not have is looked for in the zone's: the real
// zone's archive holds 7 of its object models' bitmaps, the pines' among them.
TEST(ObjectModelsTest, AModelsBitmapIsLookedForInTheZonesToo) {
    test::ObjectsFixture fixture;
    fixture.Model("PINE", test::Wedge(), {"PINE.BMP"}, 0x80000013);  // masked
    fixture.Model("SIGN", test::Wedge(), {"SIGN.BMP"});
    fixture.Model("ROCK", test::Wedge(), {"ROCK.BMP"});
    fixture.Place("PINE", {0, 0, 0});
    fixture.Place("SIGN", {0, 0, 0});
    fixture.Place("ROCK", {0, 0, 0});
    const ModelResult result =
        fixture.Build({}, Bitmaps({{"SIGN.BMP", 200}}),
                      Bitmaps({{"GROUND.BMP", 50}, {"PINE.BMP", 90}, {"SIGN.BMP", 10}}));
    const ZoneModel& model = result.model;
    ASSERT_EQ(model.materials.size(), 4u);
    const auto shade = [&](size_t material) {
        return model.textures.at(model.materials[material].frames.at(0)).image.rgba.at(0);
    };
    EXPECT_EQ(model.materials[1].name, "PINE_MDF");
    EXPECT_EQ(shade(1), 90);  // from the zone's
    EXPECT_TRUE(model.textures.at(model.materials[1].frames.at(0)).keyed);
    EXPECT_EQ(shade(2), 200);  // the models' own come first
    // In neither: untextured, with one warning.
    EXPECT_TRUE(model.materials[3].frames.empty());
    EXPECT_THAT(result.report.Problems(), ElementsAre(HasSubstr("bitmap ROCK.BMP is not there")));
}

TEST(ObjectModelsTest, WhatLeadsNowhereIsLeftOutWithItsFileAndPlace) {
    test::ObjectsFixture fixture;
    WldBuilder& models = fixture.models;
    fixture.Model("GOOD", test::Wedge());
    // A model without a sprite, one whose use names no mesh, a skeleton and two sprites.
    models.Fragment(0x14, ModelBody(models.String("EMPTY_ACTORDEF"), 0));
    const auto material =
        static_cast<int32_t>(WriteMaterial(models, "STONE", 0x80000001, {"STONE.BMP"}));
    const auto notMesh = static_cast<int32_t>(models.Fragment(0x2D, UseBody(material)));
    models.Fragment(0x14, ModelBody(models.String("ODD_ACTORDEF"), notMesh));
    const auto skeleton = static_cast<int32_t>(models.Fragment(0x11, UseBody(material)));
    models.Fragment(0x14, ModelBody(models.String("ORC_ACTORDEF"), skeleton));
    const auto sprite = static_cast<int32_t>(models.Fragment(0x07, UseBody(material)));
    models.Fragment(0x14, ModelBody(models.String("COIN_ACTORDEF"), sprite));
    models.Fragment(0x14, ModelBody(models.String("GEM_ACTORDEF"), sprite));
    fixture.Place("GOOD", {1, 1, 1});
    const uint32_t missing = fixture.Place("NOSUCH", {0, 0, 0});
    for (const char* model : {"EMPTY", "ODD", "ORC", "COIN", "GEM", "ORC"}) {
        fixture.Place(model, {0, 0, 0});
    }
    fixture.Place("GOOD", {NAN, 0, 0});
    fixture.placements.Fragment(0x15, BodyWriter().I32(0).I32(-1));  // cut short
    fixture.Light({1, 2, 3}, 100);
    fixture.Light({1, 2, 3}, 0);
    fixture.lights.Fragment(0x28, PointLightBody(99, {0, 0, 0}, 10));  // no source
    const ModelResult result = fixture.Build();
    const ModelReport& report = result.report;

    ASSERT_EQ(result.model.placements.size(), 1u);
    EXPECT_EQ(result.model.objectModels.size(), 1u);
    ASSERT_EQ(result.model.lights.size(), 1u);
    EXPECT_EQ(report.skipped.Count(ModelSkipKind::kPlacementWithoutModel), 7u);
    EXPECT_EQ(report.skipped.Count(ModelSkipKind::kModelChainBroken), 2u);
    EXPECT_EQ(report.skipped.Count(ModelSkipKind::kModelNeedsSkeleton), 1u);
    EXPECT_EQ(report.skipped.Count(ModelSkipKind::kModelOfOtherKind), 2u);
    EXPECT_EQ(report.skipped.Count(ModelSkipKind::kPlacementNotFinite), 1u);
    EXPECT_EQ(report.skipped.Count(ModelSkipKind::kPlacementUnreadable), 1u);
    EXPECT_EQ(report.skipped.Count(ModelSkipKind::kLightWithoutReach), 1u);
    EXPECT_EQ(report.skipped.Count(ModelSkipKind::kLightWithoutSource), 1u);

    const std::vector<std::string> lines = report.Problems();
    auto line = [&](const char* start) {
        for (const std::string& text : lines) {
            if (text.find(start) != std::string::npos) {
                return text;
            }
        }
        return "no line with " + std::string(start);
    };
    EXPECT_THAT(
        line("NOSUCH"),
        StartsWith("objects.wld: " +
                   fixture.placementsFile->Locate(*fixture.placementsFile->fragments[missing]) +
                   ": places NOSUCH_ACTORDEF, which models.wld does not hold ("));
    EXPECT_THAT(line("EMPTY"), StartsWith("models.wld: fragment "));
    EXPECT_THAT(line("EMPTY"), HasSubstr("EMPTY_ACTORDEF names no sprite: left out"));
    EXPECT_THAT(line("ORC"),
                HasSubstr(": left out, made of a skeleton (0x11 -> 0x10): a character, "
                          "built with its bones by the characters' export: "
                          "ORC_ACTORDEF"));
    EXPECT_THAT(line("COIN"), HasSubstr(" and 1 more models: left out, sprites (0x07), not "
                                        "meshes: COIN_ACTORDEF and GEM_ACTORDEF (2 such models"));
    EXPECT_THAT(line("no finite"), StartsWith("objects.wld: fragment "));
    EXPECT_THAT(line("reaches nothing"), StartsWith("lights.wld: fragment "));
    EXPECT_THAT(line("light source"), StartsWith("lights.wld: fragment "));
}

// Each case breaks the path from model to mesh at a different step, and the message has to name
// the step where it stops. Both the model and its placement are reported, so every case gives
// exactly two lines.
TEST(ObjectModelsTest, ABrokenChainSaysWhereItBreaks) {
    struct Case {
        const char* what;
        const char* says;
    };
    const Case cases[] = {
        {"no sprite", "PINE_ACTORDEF names no sprite: left out"},
        {"a sprite by a name no fragment has", "names (LOST), which is not there: left out"},
        {"a use of nothing", "(type 0x2D) at offset "},
        {"a use of a material", "(type 0x30) at offset "},
        {"a material", "which is no mesh reference (0x2D): left out"},
    };
    for (const Case& c : cases) {
        test::ObjectsFixture fixture;
        WldBuilder& models = fixture.models;
        const auto material =
            static_cast<int32_t>(WriteMaterial(models, "STONE", 0x80000001, {"STONE.BMP"}));
        // Comparing the const char* itself with == would compare addresses, so the text is copied
        // into a string to choose the branch.
        const std::string what = c.what;
        // The case of no sprite has no branch below: the reference simply stays 0.
        int32_t sprite = 0;
        if (what == "a sprite by a name no fragment has") {
            // The reference is made from a string instead of a fragment number, so it has to be
            // looked up by name, and no fragment is called LOST.
            sprite = models.String("LOST");
        } else if (what == "a use of nothing") {
            // The use itself exists but refers to 0, so the message is expected to give the type
            // and offset of the use.
            sprite = static_cast<int32_t>(models.Fragment(0x2D, UseBody(0)));
        } else if (what == "a use of a material") {
            // The use leads to a real fragment of the wrong type, so the message is expected to
            // point at that material, 0x30, and not at the use.
            sprite = static_cast<int32_t>(models.Fragment(0x2D, UseBody(material)));
        } else if (what == "a material") {
            // Here the model names the material directly, without a 0x2D in between, so the first
            // step is already wrong.
            sprite = material;
        }
        const uint32_t model =
            models.Fragment(0x14, ModelBody(models.String("PINE_ACTORDEF"), sprite));
        fixture.Place("PINE", {0, 0, 0});
        const ModelResult result = fixture.Build();
        EXPECT_EQ(result.report.skipped.Count(ModelSkipKind::kModelChainBroken), 1u) << c.what;
        EXPECT_EQ(result.report.skipped.Count(ModelSkipKind::kPlacementWithoutModel), 1u) << c.what;
        const std::vector<std::string> lines = result.report.Problems();
        // The size is asserted because both lines are indexed below. Their order counts too: the
        // placement's line comes before the model's.
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_THAT(lines[0], StartsWith("objects.wld: ")) << c.what;
        EXPECT_THAT(lines[0], HasSubstr("places PINE_ACTORDEF, which is left out")) << c.what;
        EXPECT_THAT(lines[1],
                    StartsWith("models.wld: " +
                               fixture.modelsFile->Locate(*fixture.modelsFile->fragments[model])))
            << c.what;
        EXPECT_THAT(lines[1], HasSubstr(c.says)) << c.what;
    }
}

TEST(ObjectModelsTest, PlacementsParkedFarBelowTheZoneAreLeftOutUnlessKept) {
    test::ObjectsFixture fixture;
    MeshFields roof = test::Square(8, 0);
    roof.centre = {0, 0, 300};  // the zone runs from z = 0 to 300
    fixture.zone.Mesh(roof);
    fixture.Model("PINE", test::Wedge());
    fixture.Place("PINE", {1, 2, -299});    // within the zone's height below its lowest point
    fixture.Place("PINE", {3, 4, -301});    // beyond it: parked
    fixture.Place("PINE", {5, 6, -32768});  // where real zones park their pines
    const ModelResult parked = fixture.Build();
    EXPECT_TRUE(parked.report.skipped.empty()) << parked.report.Problems().front();
    ASSERT_EQ(parked.model.placements.size(), 1u);
    EXPECT_EQ(parked.model.placements[0].position.z, -299);
    EXPECT_EQ(parked.report.parked, 2u);
    EXPECT_EQ(parked.report.placements, 1u);

    const ModelResult kept = fixture.Build({.keepParked = true});
    EXPECT_EQ(kept.model.placements.size(), 3u);
    EXPECT_EQ(kept.report.parked, 0u);

    // A flat zone parks only what is more than 100 units below it.
    test::ObjectsFixture flat;
    flat.Model("PINE", test::Wedge());
    flat.Place("PINE", {1, 2, -99});
    flat.Place("PINE", {1, 2, -101});
    const ModelResult onFlat = flat.Build();
    ASSERT_EQ(onFlat.model.placements.size(), 1u);
    EXPECT_EQ(onFlat.model.placements[0].position.z, -99);
    EXPECT_EQ(onFlat.report.parked, 1u);
}

TEST(ObjectModelsTest, LightsTakeTheirSourcesColourLevelAndRadius) {
    test::ObjectsFixture fixture;
    // The fractions 0.5, 0.25 and 0.75 have exact floats, so they can be compared with EXPECT_EQ
    // after passing through the file.
    const uint32_t light = fixture.Light({1, 2, 3}, 250, {1, 0.5f, 0.25f}, 0.75f);
    const ModelResult result = fixture.Build();
    ASSERT_EQ(result.model.lights.size(), 1u);
    const Light& built = result.model.lights[0];
    // A light is spread over three fragments. The number is that of the last, the 0x28 with
    // position and radius, while the name, colour and level come from the 0x1B it leads to. The
    // fixture numbers names by fragments / 3, so the first light is L0.
    EXPECT_EQ(built.fragment, light);
    EXPECT_EQ(built.name, "L0_LDEF");
    EXPECT_EQ(built.position.z, 3);
    EXPECT_EQ(built.radius, 250);
    EXPECT_EQ(built.colour, (std::array<float, 3>{1, 0.5f, 0.25f}));
    EXPECT_EQ(built.level, 0.75f);
    EXPECT_EQ(result.report.lights, 1u);
    EXPECT_TRUE(result.model.placements.empty());
}

TEST(ObjectModelsTest, PlacementsWithoutTheirModelsAreOneWarning) {
    test::ObjectsFixture fixture;
    fixture.Place("TREE", {0, 0, 0});
    fixture.Place("TREE", {1, 0, 0});
    // The files are loaded without the fixture's Build, because that would always hand over a file
    // of models, and this test needs placements that come without one.
    fixture.Load();
    const ZoneObjects objects{{fixture.placementsFile.get(), "objects.wld"}, {}, {}, {}};
    const ModelResult result = BuildZoneModel(*fixture.zone.file, test::AnyBitmap(), objects);
    EXPECT_TRUE(result.model.placements.empty());
    // ElementsAre with one element demands a single line for both placements, with the count of 2
    // inside it.
    EXPECT_THAT(result.report.Problems(),
                ElementsAre("objects.wld: no file of object models goes with it: its placements "
                            "are left out (2 such placements left out in all)"));
    // A zone without companions is the zone alone.
    const ModelResult alone = BuildZoneModel(*fixture.zone.file, test::AnyBitmap(), ZoneObjects{});
    EXPECT_TRUE(alone.report.skipped.empty());
    EXPECT_EQ(alone.model.meshes.size(), 1u);
}

// Models of a file without a zone: each once, side by side.
TEST(ModelLibraryTest, EachModelStandsInACellOfItsOwnSeenFromAbove) {
    test::ObjectsFixture fixture;
    const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
    for (size_t i = 0; i < names.size(); ++i) {
        // The centres lie 100 apart in x and at -50 in y, so a layout that ignored where a mesh
        // sits within its model would misplace the boxes. The fifth model, for example, covers x
        // from 400 to 420 before it is placed.
        MeshFields mesh = test::Wedge({static_cast<float>(i) * 100, -50, 0});
        for (auto& v : mesh.vertices) {
            v[0] = static_cast<int16_t>(v[0] * (i + 1));  // each longer than the one before
        }
        fixture.Model(names[i], mesh);
    }
    fixture.Load();
    const ModelResult result = BuildModelLibrary(*fixture.modelsFile, test::AnyBitmap());
    const ZoneModel& model = result.model;
    ASSERT_EQ(model.objectModels.size(), 5u);
    ASSERT_EQ(model.placements.size(), 5u);
    EXPECT_TRUE(model.meshes.empty());

    // Each model's box where its placement puts it: none overlaps another, rows go down.
    struct Box {
        float minX, minY, maxX, maxY;
    };
    std::vector<Box> boxes;
    for (const Placement& placement : model.placements) {
        // These placements come from the layout and not from a file, so they have no fragment and
        // carry 0.
        EXPECT_EQ(placement.fragment, 0u);
        // With no turn and a scale of 1, a model's box in the layout is its own box moved by the
        // position. The sums below rely on this.
        EXPECT_TRUE(placement.upright() && placement.heading == 0 && placement.scale == 1);
        EXPECT_EQ(placement.position.z, 0);
        const Mesh& mesh = model.objectModels[placement.model].meshes[0];
        // The box starts inside out, with its minimum above its maximum, so that the first point
        // sets all four bounds.
        Box box{1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vec3& p : mesh.positions) {
            box = {std::min(box.minX, p.x + placement.position.x),
                   std::min(box.minY, p.y + placement.position.y),
                   std::max(box.maxX, p.x + placement.position.x),
                   std::max(box.maxY, p.y + placement.position.y)};
        }
        boxes.push_back(box);
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            // Two boxes are apart if there is a gap along at least one axis. The comparisons are
            // strict, so boxes that merely touch count as overlapping.
            const bool apart = boxes[i].maxX < boxes[j].minX || boxes[j].maxX < boxes[i].minX ||
                               boxes[i].maxY < boxes[j].minY || boxes[j].maxY < boxes[i].minY;
            EXPECT_TRUE(apart) << names[i] << " and " << names[j];
        }
    }
    // Three columns: D starts the second row, below A.
    EXPECT_LT(boxes[3].maxY, boxes[0].minY);
    // Within a row the columns run toward +x: A, B and C stand in the first row, D and E in the
    // second.
    EXPECT_LT(boxes[0].maxX, boxes[1].minX);
}

TEST(ModelLibraryTest, OneModelByNameStandsAtTheOrigin) {
    test::ObjectsFixture fixture;
    fixture.Model("PINE", test::Wedge({5, 5, 5}));
    fixture.Model("ROCK", test::Wedge());
    // The reference inside is 0, yet ELF must be reported as a model left out, not break the
    // loading of the file.
    const auto skeleton = static_cast<int32_t>(fixture.models.Fragment(0x11, UseBody(0)));
    fixture.models.Fragment(0x14, ModelBody(fixture.models.String("ELF_ACTORDEF"), skeleton));
    fixture.Load();
    // A model can be asked for with or without the _ACTORDEF ending, and in any case.
    for (const char* asked : {"ROCK", "rock_actordef", "Rock"}) {
        const ModelResult one =
            BuildModelLibrary(*fixture.modelsFile, test::AnyBitmap(), {.model = asked});
        ASSERT_EQ(one.model.objectModels.size(), 1u) << asked;
        EXPECT_EQ(one.model.objectModels[0].name, "ROCK_ACTORDEF");
        ASSERT_EQ(one.model.placements.size(), 1u);
        EXPECT_EQ(one.model.placements[0].position.x, 0);
        // ELF cannot be built, but it was not asked for, so it must not appear in the report of a
        // request for ROCK.
        EXPECT_TRUE(one.report.skipped.empty()) << asked;
    }
    const ModelResult none =
        BuildModelLibrary(*fixture.modelsFile, test::AnyBitmap(), {.model = "OAK"});
    EXPECT_TRUE(none.model.empty());
    // The answer lists the file's models in their order. ELF is among them although it cannot be
    // built, so the list tells what the file holds, not what would succeed.
    EXPECT_THAT(none.report.Problems(),
                ElementsAre("no model is named OAK; its models are PINE_ACTORDEF, ROCK_ACTORDEF "
                            "and ELF_ACTORDEF"));

    // All of them: the skeleton is listed by name, without a file name (the file is the input).
    const ModelResult all = BuildModelLibrary(*fixture.modelsFile, test::AnyBitmap());
    EXPECT_EQ(all.model.objectModels.size(), 2u);
    EXPECT_THAT(all.report.Problems(),
                ElementsAre(AllOf(StartsWith("fragment "), HasSubstr(": ELF_ACTORDEF"))));
}

}  // namespace
}  // namespace veldmark
