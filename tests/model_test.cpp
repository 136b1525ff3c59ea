#include "model/build_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "base/text.h"
#include "model/surfaces.h"
#include "tests/model_fixture.h"
#include "tools/bitmap_writer.h"
#include "wld/fragments/data36.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

using test::ModelFixture;
using test::Square;

TEST(ModelTest, VerticesAreSharedAndTrianglesGroupedByMaterialInTheOrderOfTheirRuns) {
    ModelFixture zone;
    // STONE gets palette index 0 and GRASS index 1. The runs below use them the other way round,
    // so primitives in palette order would fail the test.
    const uint16_t stone = zone.Material("STONE", 0x80000001, {"STONE.BMP"});
    const uint16_t grass = zone.Material("GRASS", 0x80000001, {"GRASS.BMP"});
    zone.Palette();
    MeshFields mesh;
    mesh.centre = {100, 200, 300};
    // Stored coordinates are divided by 2 to this power and added to the centre: vertex 0 has x =
    // 100 + 4 / 4 = 101, and vertex 3 has y = 200 - 8 / 4 = 198.
    mesh.scaleShift = 2;
    mesh.vertices = {{4, 0, 0}, {0, 8, 0}, {0, 0, 12}, {-4, -8, 0}};
    mesh.triangles = {{0, 1, 2}, {1, 2, 3}, {0, 2, 3}};
    // 0x10 marks the second polygon as passable. It is the first polygon of the STONE run, hence
    // the flags {1, 0} expected of that primitive.
    mesh.polygonWords = {0, 0x10, 0};
    // u, v = (256, -128), (64, 0), (0, 9728), (-256, 256) / 256
    const int16_t uvs[] = {256, -128, 64, 0, 0, 9728, -256, 256};
    // Four bytes a vertex: a 16-bit u and a 16-bit v.
    mesh.list2.resize(sizeof uvs);
    std::memcpy(mesh.list2.data(), uvs, sizeof uvs);
    // Three signed bytes a vertex, so 0x81 is -127. The last normal is deliberately short, to show
    // that lengths are evened out.
    mesh.list3 = {0, 0, 127, 127, 0, 0, 0, 0x81, 0, 0, 0, 64};
    mesh.list4 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // B, G, R, A
    // Runs out of palette order: one polygon of GRASS, then two of STONE.
    AddRun(mesh.list7, 1, grass);
    AddRun(mesh.list7, 2, stone);
    zone.Mesh(mesh);

    // With textures off no bitmap is looked for, so the report can be expected to be empty though
    // STONE.BMP and GRASS.BMP exist nowhere.
    const ModelResult result = zone.Build({.vertexColours = true, .textures = false});
    ASSERT_TRUE(zone.loaded) << zone.file->report().Describe();
    // The streamed message is evaluated only if the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(result.report.skipped.empty()) << result.report.Problems().front();
    ASSERT_EQ(result.model.meshes.size(), 1u);
    const Mesh& built = result.model.meshes[0];
    // The region's number among the regions, counted from 1, not the number of its fragment.
    EXPECT_EQ(built.region, 1u);
    ASSERT_EQ(built.positions.size(), 4u);
    EXPECT_EQ(built.positions[0].x, 101.0f);
    EXPECT_EQ(built.positions[1].y, 202.0f);
    EXPECT_EQ(built.positions[2].z, 303.0f);
    EXPECT_EQ(built.positions[3].y, 198.0f);
    EXPECT_EQ(built.uvs[0].u, 1.0f);
    EXPECT_EQ(built.uvs[0].v, -0.5f);
    EXPECT_EQ(built.uvs[2].v, 38.0f);
    EXPECT_EQ(built.normals[1].x, 1.0f);
    EXPECT_EQ(built.normals[2].y, -1.0f);  // -127 / 127
    EXPECT_EQ(built.normals[3].z, 1.0f);   // 64 / 127, made unit length
    ASSERT_EQ(built.colours.size(), 4u);
    // Vertex 1 has the bytes 5, 6, 7, 8, stored as B, G, R, A, so red is 7 and blue is 5.
    EXPECT_EQ(built.colours[1].r, 7);
    EXPECT_EQ(built.colours[1].b, 5);
    EXPECT_EQ(built.colours[1].a, 8);

    ASSERT_EQ(built.primitives.size(), 2u);
    const Material& first = result.model.materials[built.primitives[0].material];
    const Material& second = result.model.materials[built.primitives[1].material];
    EXPECT_EQ(first.name, "GRASS_MDF");
    EXPECT_EQ(second.name, "STONE_MDF");
    // Last corner first.
    EXPECT_EQ(built.primitives[0].indices, (std::vector<uint32_t>{2, 1, 0}));
    // Polygons {1, 2, 3} and {0, 2, 3} with their corners reversed. Files store the corners
    // clockwise about the normals, and the model wants them counter-clockwise.
    EXPECT_EQ(built.primitives[1].indices, (std::vector<uint32_t>{3, 2, 1, 3, 2, 0}));
    EXPECT_EQ(built.primitives[1].passable, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(result.report.passableTriangles, 1u);
    EXPECT_EQ(result.report.triangles, 3u);

    // Without the option, no colours.
    EXPECT_TRUE(zone.Build().model.meshes[0].colours.empty());
}

TEST(ModelTest, RenderMethodsComeFromTheLowByteOfParams1) {
    struct Case {
        uint32_t bits;
        RenderMethod method;
        float opacity;
    };
    // 0x80000013 and 0x80000113 differ only above the low byte and give the same method.
    const Case cases[] = {
        {0x00000000, RenderMethod::kInvisible, 1.0f},
        {0x80000001, RenderMethod::kOpaque, 1.0f},
        {0x80000013, RenderMethod::kMasked, 1.0f},
        {0x80000005, RenderMethod::kTransparent, 0.5f},
        {0x80000009, RenderMethod::kTransparent, 0.25f},
        {0x8000000A, RenderMethod::kTransparent, 0.75f},
        {0x8000000B, RenderMethod::kAdditive, 1.0f},
        {0x80000017, RenderMethod::kAdditive, 1.0f},
        {0x80000003, RenderMethod::kInvisible, 1.0f},
        {0x8000004B, RenderMethod::kInvisible, 1.0f},
        {0x80000053, RenderMethod::kInvisible, 1.0f},
        {0x8000000D, RenderMethod::kSky, 1.0f},
        {0x8000000F, RenderMethod::kSky, 1.0f},
        {0x80000010, RenderMethod::kSky, 1.0f},
        {0x80000014, RenderMethod::kOpaque, 1.0f},
        {0x80000113, RenderMethod::kMasked, 1.0f},
    };
    ModelFixture zone;
    for (const Case& c : cases) {
        // Every material names a bitmap, even the invisible ones, so that the frameFiles check
        // below can tell whether the builder followed the chain.
        zone.Material("M", c.bits, {"A.BMP"});
    }
    zone.Palette();
    // The one mesh uses material 0 alone, yet all materials are expected in the model: it holds
    // the whole palette, in palette order, which lets the loop compare by index.
    MeshFields mesh = Square(1, 0);
    zone.Mesh(mesh);
    const ModelResult result = zone.Build();
    ASSERT_EQ(result.model.materials.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Material& material = result.model.materials[i];
        EXPECT_EQ(material.renderBits, cases[i].bits);
        EXPECT_EQ(material.method, cases[i].method) << std::hex << cases[i].bits;
        EXPECT_EQ(material.opacity, cases[i].opacity) << std::hex << cases[i].bits;
        // An invisible material has no frame files, as its texture chain is not followed; a
        // visible one must have some.
        EXPECT_EQ(material.frameFiles.empty(), !material.visible()) << std::hex << cases[i].bits;
    }
}

TEST(ModelTest, InvisibleSurfacesStayOutUnlessAsked) {
    ModelFixture zone;
    const uint16_t wall = zone.Material("WALL", 0);
    const uint16_t grass = zone.Material("GRASS", 0x80000001, {"GRASS.BMP"});
    zone.Palette();
    zone.Mesh(Square(2, wall));
    MeshFields mixed = Square(3, grass);
    // Square puts both triangles in one run. Replacing it with two runs of one triangle gives the
    // mesh a hidden and a visible half.
    mixed.list7.clear();
    AddRun(mixed.list7, 1, wall);
    AddRun(mixed.list7, 1, grass);
    zone.Mesh(mixed);

    const ModelResult hidden = zone.Build({.textures = false});
    EXPECT_TRUE(hidden.report.skipped.empty());
    ASSERT_EQ(hidden.model.meshes.size(), 2u);
    // A mesh with nothing left to draw stays in the model without primitives, so the meshes keep
    // their places.
    EXPECT_TRUE(hidden.model.meshes[0].primitives.empty());
    EXPECT_EQ(hidden.model.meshes[1].triangleCount(), 1u);
    EXPECT_EQ(hidden.report.visibleTriangles, 1u);
    // Two triangles of the first mesh and one of the second. Invisible triangles are counted even
    // when left out, so the figure is the same 3 in the second build.
    EXPECT_EQ(hidden.report.invisibleTriangles, 3u);
    EXPECT_EQ(hidden.report.triangles, 4u);

    const ModelResult shown = zone.Build({.invisible = true});
    EXPECT_EQ(shown.model.meshes[0].triangleCount(), 2u);
    EXPECT_EQ(shown.model.meshes[1].triangleCount(), 2u);
    EXPECT_EQ(shown.report.invisibleTriangles, 3u);
}

// An additive material's texture is blended in the files: each texel's alpha its brightest
// channel, so that black is clear.
TEST(ModelTest, AnAdditiveMaterialsTextureTakesItsAlphaFromItsBrightness) {
    ModelFixture zone;
    const uint16_t fire = zone.Material("FIRE", 0x8000000B, {"FIRE.BMP"});
    zone.Material("EMBERS", 0x80000001, {"FIRE.BMP"});
    zone.Palette();
    zone.Mesh(Square(1, fire));
    BmpFields bitmap;
    bitmap.width = bitmap.height = 2;
    bitmap.palette = {{0, 0, 0}, {250, 120, 10}, {40, 90, 60}};
    bitmap.pixels = {0, 1, 2, 1};
    const ModelResult result = zone.Build({}, [&](std::string_view) {
        return std::optional<std::vector<uint8_t>>(WriteBmp8(bitmap));
    });
    const ZoneModel& model = result.model;
    ASSERT_EQ(model.textures.size(), 2u);  // the glowing one and the plain one
    const Texture& glow = model.textures[model.materials[0].frames.at(0)];
    EXPECT_TRUE(glow.glow);
    EXPECT_FALSE(glow.keyed);
    std::vector<uint8_t> alphas;
    for (size_t i = 3; i < glow.image.rgba.size(); i += 4) {
        alphas.push_back(glow.image.rgba[i]);
    }
    // Rows bottom-up as stored: (2, 1), then (0, 1).
    EXPECT_THAT(alphas, testing::UnorderedElementsAre(0, 250, 90, 250));
    // The bitmap's palette, which its PNG file takes, glows alike.
    using Entry = std::array<uint8_t, 4>;
    EXPECT_THAT(
        glow.image.palette,
        testing::ElementsAre(Entry{0, 0, 0, 0}, Entry{250, 120, 10, 250}, Entry{40, 90, 60, 90}));
    const Texture& plain = model.textures[model.materials[1].frames.at(0)];
    EXPECT_FALSE(plain.glow);
    EXPECT_EQ(plain.image.rgba[3], 255);
    const TextureFiles files = EncodeTextures(model);
    EXPECT_THAT(files.names, testing::UnorderedElementsAre("fire_glow", "fire"));
}

TEST(ModelTest, TexturesComeFromTheSourceByNameInAnyCaseKeyedForMaskedMaterials) {
    ModelFixture zone;
    const uint16_t leaves = zone.Material("LEAVES", 0x80000013, {"LEAVES.BMP"});
    // Names the same file as LEAVES but is not masked, so the bitmap is needed both with and
    // without the key.
    zone.Material("LEAVES_OPAQUE", 0x80000001, {"LEAVES.BMP"});
    zone.Material("WATER", 0x80000005, {"WATER1.BMP", "WATER2.BMP", "GONE.BMP"}, 250);
    zone.Material("BROKEN", 0x80000001, {"SHORT.BMP"});
    zone.Palette();
    zone.Mesh(Square(1, leaves));

    BmpFields bitmap;
    bitmap.width = bitmap.height = 2;
    bitmap.palette = {{255, 0, 255}, {0, 128, 0}};
    // The first pixel is the key's index 0 and the second is green, which is what bytes 3 and 7 of
    // the keyed image check below.
    bitmap.pixels = {0, 1, 1, 0};
    test::TempDir folder;
    test::WriteFileBytes(folder / "leaves.bmp", WriteBmp8(bitmap));
    test::WriteFileBytes(folder / "Water1.BMP", WriteBmp8(bitmap));
    test::WriteFileBytes(folder / "WATER2.bmp", WriteBmp8(bitmap));
    std::vector<uint8_t> cut = WriteBmp8(bitmap);
    // The 2 x 2 bitmap ends in two rows of 4 bytes. Taking 6 away leaves the pixels of one row,
    // too few to decode.
    cut.resize(cut.size() - 6);
    test::WriteFileBytes(folder / "short.bmp", cut);

    const ModelResult result = zone.Build({}, FolderTextureSource(folder.path()));
    const ZoneModel& model = result.model;
    ASSERT_EQ(model.materials.size(), 4u);
    // LEAVES.BMP twice (keyed and not), WATER1 and WATER2.
    ASSERT_EQ(model.textures.size(), 4u);
    // A material's frames are indices into the model's textures.
    const Texture& keyed = model.textures[model.materials[0].frames.at(0)];
    const Texture& plain = model.textures[model.materials[1].frames.at(0)];
    EXPECT_EQ(keyed.fileName, "LEAVES.BMP");
    EXPECT_TRUE(keyed.keyed);
    EXPECT_EQ(keyed.image.rgba[3], 0);
    EXPECT_EQ(keyed.image.rgba[7], 255);
    // The key's magenta is gone: the transparent pixels take the colour of the others.
    EXPECT_EQ(keyed.image.rgba[0], 0);
    EXPECT_EQ(keyed.image.rgba[1], 128);
    EXPECT_FALSE(plain.keyed);
    EXPECT_EQ(plain.image.rgba[3], 255);

    const Material& water = model.materials[2];
    // GONE.BMP is missing, so it has no frame, but its name stays among the frameFiles. The
    // animation goes on with the two frames that were found.
    EXPECT_EQ(water.frames.size(), 2u);
    EXPECT_EQ(water.frameFiles.size(), 3u);
    EXPECT_EQ(water.frameDelayMs, 250u);
    EXPECT_TRUE(model.materials[3].frames.empty());
    // LEAVES, LEAVES_OPAQUE and WATER; BROKEN has no usable bitmap. The next figure counts files,
    // so LEAVES.BMP is one bitmap there though it makes two textures.
    EXPECT_EQ(result.report.texturedMaterials, 3u);
    EXPECT_EQ(result.report.bitmaps, 3u);

    const auto& skipped = result.report.skipped;
    EXPECT_EQ(skipped.Count(ModelSkipKind::kBitmapMissing), 1u);
    EXPECT_EQ(skipped.Count(ModelSkipKind::kBitmapUndecodable), 1u);
    const std::vector<std::string> lines = result.report.Problems();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], testing::MatchesRegex(
                              "fragment [0-9]+ \\(type 0x03\\) at offset [0-9]+: bitmap GONE.BMP "
                              "is not there"));
    EXPECT_THAT(lines[1], testing::HasSubstr("bitmap SHORT.BMP: "));
}

TEST(ModelTest, TexturesStopAtThePixelBudget) {
    ModelFixture zone;
    zone.Material("A", 0x80000001, {"A.BMP"});
    zone.Material("B", 0x80000001, {"B.BMP"});
    zone.Palette();
    zone.Mesh(Square(1, 0));
    BmpFields bitmap;
    bitmap.width = bitmap.height = 4;
    bitmap.palette = {{1, 2, 3}};
    bitmap.pixels.assign(16, 0);
    const std::vector<uint8_t> bytes = WriteBmp8(bitmap);
    // Gives the same bytes for any name, so A.BMP and B.BMP are both found. It holds a reference
    // to them, so they must outlive the builds.
    const TextureSource source = [&bytes](std::string_view) { return std::optional(bytes); };
    // Each bitmap is 4 x 4 = 16 pixels. The first fits the budget of 20, but with the second the
    // total would be 32, so that one is left out and reported.
    const ModelResult result = zone.Build({.texturePixelBudget = 20}, source);
    EXPECT_EQ(result.model.textures.size(), 1u);
    EXPECT_EQ(result.report.skipped.Count(ModelSkipKind::kTextureBudgetSpent), 1u);
    EXPECT_THAT(result.report.Problems().at(0),
                testing::HasSubstr("bitmap B.BMP of 4 x 4 pixels is left out: the textures "
                                   "already hold 16 of the budget of 20 pixels"));
    EXPECT_EQ(zone.Build({}, source).model.textures.size(), 2u);
}

// Many bitmaps, read and decoded on four threads, are kept in the order the frames name
// them, and the budget goes by that order: one too large for the room left is left out, and a
// smaller one after it may still fit. Each file is asked for once.
std::string Numbered(const char* stem, size_t n, const char* extension = "") {
    std::string name(stem);
    name += std::to_string(n);
    name += extension;
    return name;
}

TEST(ModelTest, TexturesKeepTheFramesOrderAndTheBudgetGoesByIt) {
    struct Case {
        const char* what;
        std::vector<uint32_t> sides;  // of the square bitmaps T0.BMP, T1.BMP... in frame order
        uint64_t budget;
        std::vector<std::string> kept;
        uint64_t leftOut;
    };
    const Case cases[] = {
        {"all fit",
         {2, 3, 1, 4, 2, 2, 1, 3, 2, 1, 1, 2},
         1000,
         {"T0.BMP", "T1.BMP", "T2.BMP", "T3.BMP", "T4.BMP", "T5.BMP", "T6.BMP", "T7.BMP", "T8.BMP",
          "T9.BMP", "T10.BMP", "T11.BMP"},
         0},
        {"a large one left out, smaller ones after it kept",
         {2, 4, 1, 3, 1},
         7,
         {"T0.BMP", "T2.BMP", "T4.BMP"},
         2},
        {"none fits", {3, 3, 3}, 8, {}, 3},
        {"the budget spent exactly",
         {2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         12,
         {"T0.BMP", "T1.BMP", "T2.BMP", "T3.BMP", "T4.BMP", "T5.BMP"},
         6},
    };
    for (const Case& c : cases) {
        ModelFixture zone;
        std::map<std::string, std::vector<uint8_t>> files;
        for (size_t i = 0; i < c.sides.size(); ++i) {
            const std::string name = Numbered("T", i, ".BMP");
            zone.Material(Numbered("M", i), 0x80000001, {name});
            BmpFields bitmap;
            bitmap.width = bitmap.height = c.sides[i];
            bitmap.palette = {{static_cast<uint8_t>(i), 2, 3}};
            bitmap.pixels.assign(size_t{c.sides[i]} * c.sides[i], 0);
            files[name] = WriteBmp8(bitmap);
        }
        zone.Palette();
        zone.Mesh(Square(1, 0));
        std::mutex lock;
        std::map<std::string, int> asked;
        const TextureSource source = [&](std::string_view name) {
            const std::lock_guard<std::mutex> held(lock);
            ++asked[std::string(name)];
            return std::optional(files.at(std::string(name)));
        };
        const ModelResult result =
            zone.Build({.texturePixelBudget = c.budget, .threads = 4}, source);
        std::vector<std::string> kept;
        for (const Texture& texture : result.model.textures) {
            kept.push_back(texture.fileName);
            // The picture is the one of that file: its colour tells which.
            const size_t i = std::stoul(texture.fileName.substr(1));
            EXPECT_EQ(texture.image.width, c.sides[i]) << c.what;
            EXPECT_EQ(texture.image.rgba[0], i) << c.what;
        }
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(result.report.skipped.Count(ModelSkipKind::kTextureBudgetSpent), c.leftOut)
            << c.what;
        for (size_t m = 0; m < c.sides.size(); ++m) {
            const std::vector<uint32_t>& frames = result.model.materials.at(m).frames;
            const auto at = std::find(c.kept.begin(), c.kept.end(), Numbered("T", m, ".BMP"));
            if (at == c.kept.end()) {
                EXPECT_TRUE(frames.empty()) << c.what << " M" << m;
            } else {
                EXPECT_EQ(frames, std::vector<uint32_t>{static_cast<uint32_t>(at - c.kept.begin())})
                    << c.what << " M" << m;
            }
        }
        EXPECT_EQ(asked.size(), c.sides.size()) << c.what;
        for (const auto& [name, times] : asked) {
            EXPECT_EQ(times, 1) << c.what << " " << name;
        }
    }
}

// A material (0x30) whose FRAGMENT1 names `target` directly, with no 0x05 between.
void MaterialNaming(ModelFixture& zone, uint32_t target) {
    // Adds the fragment to the fixture's list by hand, because ModelFixture::Material would write
    // a complete chain. It must run before Palette, or the palette will not contain it.
    zone.materials.push_back(static_cast<int32_t>(zone.wld.Fragment(
        0x30, MaterialBody(zone.wld.String("ODD_MDF"), 0x80000001, static_cast<int32_t>(target)))));
}

TEST(ModelTest, WhatLeadsNowhereIsSkippedWithItsPlace) {
    struct Case {
        const char* what;
        // Runs before the palette and the mesh are written, so it can add materials to the zone or
        // damage the mesh fields.
        std::function<void(ModelFixture&, MeshFields&)> spoil;
        ModelSkipKind kind;
    };
    // The length cases follow from the bytes each vertex takes: 4 for texture coordinates, so 12
    // bytes serve 3 vertices; 3 for normals, so 15 bytes serve 5; 4 for colours, so 4 bytes serve
    // 1.
    const Case cases[] = {
        {"texture chain into a palette",
         [](ModelFixture& zone, MeshFields&) {
             // A palette where a texture use or list is expected.
             const uint32_t other = zone.wld.Fragment(0x31, PaletteBody(0, {}));
             MaterialNaming(zone, other);
         },
         ModelSkipKind::kTextureChainBroken},
        {"texture use naming nothing",
         [](ModelFixture& zone, MeshFields&) {
             MaterialNaming(zone, zone.wld.Fragment(0x05, TextureUseBody(0)));
         },
         ModelSkipKind::kTextureChainBroken},
        {"texture list without frames",
         [](ModelFixture& zone, MeshFields&) {
             // Here the chain is whole down to the list, which is empty; that is reported as a
             // kind of its own.
             const uint32_t list = zone.wld.Fragment(0x04, TextureListBody(0, {}));
             MaterialNaming(zone,
                            zone.wld.Fragment(0x05, TextureUseBody(static_cast<int32_t>(list))));
         },
         ModelSkipKind::kNoFrames},
        {"palette entry that is no material",
         [](ModelFixture& zone, MeshFields&) {
             zone.materials.push_back(
                 static_cast<int32_t>(zone.wld.Fragment(0x05, TextureUseBody(0))));
         },
         ModelSkipKind::kMaterialOfOtherType},
        {"material index beyond the palette",
         [](ModelFixture&, MeshFields& mesh) {
             // The palette has one material, so index 7 is out of range.
             mesh.list7.clear();
             AddRun(mesh.list7, 2, 7);
         },
         ModelSkipKind::kMaterialOutOfRange},
        {"runs that cover one polygon of two",
         [](ModelFixture&, MeshFields& mesh) {
             mesh.list7.clear();
             AddRun(mesh.list7, 1, 0);
         },
         ModelSkipKind::kRunsShort},
        {"texture coordinates for 3 of 4 vertices",
         [](ModelFixture&, MeshFields& mesh) { mesh.list2.resize(12); },
         ModelSkipKind::kUvsWrongLength},
        {"normals for 5 of 4 vertices",
         [](ModelFixture&, MeshFields& mesh) { mesh.list3.resize(15); },
         ModelSkipKind::kNormalsWrongLength},
        {"colours for 1 of 4 vertices",
         [](ModelFixture&, MeshFields& mesh) { mesh.list4.resize(4); },
         ModelSkipKind::kColoursWrongLength},
        {"polygon naming vertex 9",
         [](ModelFixture&, MeshFields& mesh) { mesh.triangles[1][2] = 9; },
         ModelSkipKind::kPolygonDropped},
        {"mesh naming a material as its palette",
         [](ModelFixture& zone, MeshFields& mesh) { mesh.fragment1 = zone.materials.front(); },
         ModelSkipKind::kNoPalette},
    };
    for (const Case& c : cases) {
        ModelFixture zone;
        // Added before spoil runs, so index 0 is a good material in each case and
        // materials.front() exists for the case that misuses it as a palette.
        zone.Material("GRASS", 0x80000001, {"GRASS.BMP"});
        MeshFields mesh = Square(1, 0);
        c.spoil(zone, mesh);
        zone.Palette();
        zone.Mesh(mesh);
        // Colours are asked for so that a list of the wrong length is noticed. A mesh without any
        // colours is not a fault: the other cases have none and report nothing about it.
        const ModelResult result = zone.Build({.vertexColours = true});
        // The damaged zones still load. What is wrong lies in how fragments refer to each other,
        // which the model builder has to cope with.
        ASSERT_TRUE(zone.loaded) << c.what << ": " << zone.file->report().Describe();
        const auto& entries = result.report.skipped.entries();
        // The bitmap is not there either: every case reports that, and its own kind.
        auto own = std::find_if(entries.begin(), entries.end(),
                                [&](const auto& skip) { return skip.kind == c.kind; });
        // Must stop the case here, since the next check reads through the iterator.
        ASSERT_NE(own, entries.end()) << c.what;
        EXPECT_THAT(own->first,
                    testing::MatchesRegex("fragment [0-9]+ \\(type 0x(0[45]|3[016])\\) at "
                                          "offset [0-9]+: .+"))
            << c.what;
        // One fault must not bring up reports of other kinds.
        for (const auto& skip : entries) {
            EXPECT_TRUE(skip.kind == c.kind || skip.kind == ModelSkipKind::kBitmapMissing)
                << c.what << ": also " << skip.first;
        }
        // What is left is whole: every list one entry a vertex, every index in range.
        for (const Mesh& built : result.model.meshes) {
            EXPECT_EQ(built.normals.size(), built.positions.size()) << c.what;
            EXPECT_EQ(built.uvs.size(), built.positions.size()) << c.what;
            EXPECT_TRUE(built.colours.empty() || built.colours.size() == built.positions.size());
            for (const Primitive& primitive : built.primitives) {
                ASSERT_LT(primitive.material, result.model.materials.size()) << c.what;
                EXPECT_EQ(primitive.passable.size(), primitive.triangleCount()) << c.what;
                for (uint32_t index : primitive.indices) {
                    EXPECT_LT(index, built.positions.size()) << c.what;
                }
            }
        }
    }
}

TEST(ModelTest, NormalsTheFileLacksComeFromTheFacesAroundEachVertex) {
    ModelFixture zone;
    zone.Material("GRASS", 0x80000001);
    zone.Palette();
    MeshFields mesh = Square(1, 0);
    // The first mesh has no normals at all; the second has a full list of zero vectors, which have
    // no direction and cannot be made unit length. Both must fall back to the normals of the
    // faces.
    mesh.list3.clear();
    zone.Mesh(mesh);
    MeshFields zeros = Square(1, 0);
    std::fill(zeros.list3.begin(), zeros.list3.end(), 0);
    zone.Mesh(zeros);
    const ModelResult result = zone.Build();
    for (const Mesh& built : result.model.meshes) {
        for (const Vec3& n : built.normals) {
            EXPECT_EQ(n.x, 0.0f);
            EXPECT_EQ(n.y, 0.0f);
            EXPECT_EQ(n.z, 1.0f);  // the reversed corners wind counter-clockwise from above
        }
    }
}

// Each region mesh is told once it is in the model, in the order of the regions: not one left
// out, nor one placed again. Given back as it is told (what the export does), the model is the
// one built without giving back.
TEST(ModelTest, EachRegionMeshIsToldOnceItIsBuilt) {
    ModelFixture zone;
    zone.Material("GRASS", 0x80000001);
    zone.Palette();
    const uint32_t first = zone.Mesh(Square(2, 0));
    MeshFields far = Square(3, 0);
    far.centre = {INFINITY, 0, 0};
    zone.Mesh(far);
    const uint32_t second = zone.Mesh(Square(4, 0));
    RegionFields again;
    again.mesh = static_cast<int32_t>(first);
    zone.wld.Fragment(0x22, RegionBody(again));

    const ModelResult kept = zone.Build({.textures = false});
    ASSERT_TRUE(zone.loaded) << zone.file->report().Describe();
    std::vector<int32_t> told;
    const ModelResult given =
        zone.Build({.textures = false, .regionMeshBuilt = [&](const Data36& mesh) {
                        told.push_back(zone.file->IndexOf(&mesh));
                        zone.file->GiveBackMesh(mesh);
                    }});
    std::sort(told.begin(), told.end());  // told in no set order
    EXPECT_EQ(told,
              (std::vector<int32_t>{static_cast<int32_t>(first), static_cast<int32_t>(second)}));
    EXPECT_TRUE(dynamic_cast<const Data36&>(*zone.file->fragments[first]).vertices.empty());
    ASSERT_EQ(given.model.meshes.size(), 2u);
    ASSERT_EQ(kept.model.meshes.size(), 2u);
    for (size_t m = 0; m < 2; ++m) {
        const Mesh& a = kept.model.meshes[m];
        const Mesh& b = given.model.meshes[m];
        ASSERT_EQ(b.positions.size(), 4u) << m;
        ASSERT_EQ(b.normals.size(), 4u) << m;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(a.positions[i].x == b.positions[i].x &&
                        a.positions[i].y == b.positions[i].y && a.normals[i].z == b.normals[i].z &&
                        a.uvs[i].u == b.uvs[i].u)
                << m << ", " << i;
        }
        ASSERT_EQ(b.primitives.size(), 1u) << m;
        EXPECT_EQ(a.primitives[0].indices, b.primitives[0].indices) << m;
    }
    EXPECT_EQ(given.model.meshes[1].positions[2].x, 4.0f);
}

// The region meshes built on several threads, in pieces of about 32,768 polygons (here three:
// two meshes, two, one), make the model and the report that one thread makes: the meshes in the
// order of their regions, the fallback material where the first mesh that needs it makes it,
// each warning's first place the first in the file.
TEST(ModelTest, MeshesBuiltOnThreadsAreTheMeshesBuiltOnOne) {
    ModelFixture zone;
    zone.Material("GRASS", 0x80000001);
    zone.Palette();
    constexpr uint16_t kPolygons = 20000;
    auto mesh = [&](uint16_t material) {
        MeshFields fields;
        fields.vertices = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 1}};
        fields.triangles.assign(kPolygons, {0, 1, 2});
        fields.triangles[kPolygons - 1] = {1, 3, 2};
        AddRun(fields.list7, kPolygons, material);
        return fields;
    };
    zone.Mesh(mesh(0));
    const uint32_t outOfRange = zone.Mesh(mesh(7));  // the first that needs the fallback
    zone.Mesh(mesh(9));
    MeshFields noPalette = mesh(0);
    noPalette.fragment1 = zone.materials.front();
    const uint32_t unpaletted = zone.Mesh(noPalette);
    MeshFields dropping = mesh(0);
    dropping.triangles[5] = {0, 1, 9};
    const uint32_t dropped = zone.Mesh(dropping);

    const ModelResult one = zone.Build({.textures = false});
    ASSERT_TRUE(zone.loaded) << zone.file->report().Describe();
    for (const unsigned threads : {3u, 0u}) {
        SCOPED_TRACE(threads);
        const ModelResult many =
            zone.Build({.textures = false, .threads = threads, .polygonsPerThread = 1});
        ASSERT_EQ(many.model.materials.size(), 2u);
        EXPECT_EQ(many.model.materials[1].name, "NO_MATERIAL");
        ASSERT_EQ(many.model.meshes.size(), 5u);
        for (size_t m = 0; m < 5; ++m) {
            const Mesh& a = one.model.meshes[m];
            const Mesh& b = many.model.meshes[m];
            EXPECT_EQ(b.region, m + 1);
            ASSERT_EQ(b.positions.size(), 4u) << m;
            EXPECT_EQ(b.positions[3].z, 1.0f) << m;
            EXPECT_EQ(a.name, b.name) << m;
            ASSERT_EQ(b.primitives.size(), 1u) << m;
            EXPECT_EQ(b.primitives[0].material, m == 0 || m == 4 ? 0u : 1u) << m;
            EXPECT_EQ(a.primitives[0].indices, b.primitives[0].indices) << m;
            EXPECT_EQ(b.primitives[0].triangleCount(), m == 4 ? kPolygons - 1u : kPolygons) << m;
        }
        const ModelReport& report = many.report;
        EXPECT_EQ(report.meshes, 5u);
        EXPECT_EQ(report.vertices, 20u);
        EXPECT_EQ(report.triangles, 5u * kPolygons - 1);
        EXPECT_EQ(report.visibleTriangles, 5u * kPolygons - 1);
        struct Expected {
            ModelSkipKind kind;
            uint32_t fragment;
            uint64_t count;
        };
        const Expected expected[] = {
            {ModelSkipKind::kNoPalette, unpaletted, 1},
            {ModelSkipKind::kMaterialOutOfRange, outOfRange, 2},
            {ModelSkipKind::kPolygonDropped, dropped, 1},
            {ModelSkipKind::kTextureChainBroken, 1, 1},  // GRASS names no bitmap
        };
        const auto& entries = report.skipped.entries();
        ASSERT_EQ(entries.size(), std::size(expected));
        for (size_t e = 0; e < entries.size(); ++e) {
            EXPECT_EQ(entries[e].kind, expected[e].kind) << e;
            EXPECT_EQ(entries[e].count, expected[e].count) << e;
            EXPECT_THAT(entries[e].first,
                        testing::StartsWith(Format("fragment %u ", expected[e].fragment)))
                << e;
            EXPECT_EQ(entries[e].first, one.report.skipped.entries()[e].first) << e;
        }
    }
}

}  // namespace
}  // namespace veldmark
