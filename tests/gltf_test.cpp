#include "gltf/gltf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/model_fixture.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

using Json = nlohmann::json;

// The GLB's JSON and BIN chunks, after checking its framing.
struct Glb {
    Json json;
    std::vector<uint8_t> bin;
};
// Walks the container front to back: a 12-byte header, an 8-byte chunk header, the JSON from byte
// 20, then the BIN chunk's header and data. The smallest size accepted, 28, is the header and two
// empty chunks. The checks are EXPECTs because an ASSERT cannot be used in a function that returns
// a value.
Glb ReadGlb(const std::vector<uint8_t>& bytes) {
    auto word = [&bytes](size_t at) {
        uint32_t value = 0;
        // Copied and not cast, since a byte vector promises no alignment for a 32-bit read. GLB
        // words are little-endian, so this needs a host of the same byte order.
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    Glb glb;
    EXPECT_GE(bytes.size(), 28u);
    // The magic word is "glTF" read as a little-endian number; the chunk types below are "JSON"
    // and "BIN" with a zero byte in the same way.
    EXPECT_EQ(word(0), 0x46546C67u);
    EXPECT_EQ(word(4), 2u);
    EXPECT_EQ(word(8), bytes.size());
    const uint32_t jsonLength = word(12);
    EXPECT_EQ(word(16), 0x4E4F534Au);
    EXPECT_EQ(jsonLength % 4, 0u);
    glb.json = Json::parse(bytes.begin() + 20, bytes.begin() + 20 + jsonLength);
    const size_t bin = 20 + jsonLength;
    EXPECT_EQ(word(bin + 4), 0x004E4942u);
    EXPECT_EQ(word(bin) % 4, 0u);
    // The BIN chunk must end where the file ends, which lets the copy below run to the end of the
    // bytes.
    EXPECT_EQ(bin + 8 + word(bin), bytes.size());
    glb.bin.assign(bytes.begin() + static_cast<std::ptrdiff_t>(bin + 8), bytes.end());
    return glb;
}

// Element `i` of an accessor of floats, as `components` numbers.
std::vector<float> Element(const Glb& glb, int accessor, size_t i, int components) {
    const Json& a = glb.json["accessors"][accessor];
    const Json& view = glb.json["bufferViews"][a["bufferView"].get<int>()];
    // Takes the elements as tightly packed and reads no byteStride: element 2 of a three-component
    // accessor starts 24 bytes in. The accessor's own offset may be absent and then counts as 0,
    // but the view's must be present.
    const size_t at = view["byteOffset"].get<size_t>() + a.value("byteOffset", size_t{0}) +
                      i * components * sizeof(float);
    std::vector<float> values(components);
    std::memcpy(values.data(), glb.bin.data() + at, components * sizeof(float));
    return values;
}

// Gives the first entry with that name, or null. The pointer leads into the list, so the document
// has to outlive it. An entry without a name compares as empty text and does not throw.
const Json* Named(const Json& list, const std::string& name) {
    for (const Json& entry : list) {
        if (entry.value("name", "") == name) {
            return &entry;
        }
    }
    return nullptr;
}

class GltfWriterTest : public testing::Test {
protected:
    Glb Write(const GltfOptions& options) {
        return ReadGlb(GlbBytes(MakeGltf(model_, textures_, options, "zone")));
    }
    // Adds `material` and a copy of the first mesh, named for it, that takes it.
    void AddMeshOf(const Material& material) {
        model_.materials.push_back(material);
        Mesh mesh = model_.meshes.at(0);
        mesh.name = material.name;
        for (Primitive& primitive : mesh.primitives) {
            primitive.material = static_cast<uint32_t>(model_.materials.size() - 1);
        }
        model_.meshes.push_back(mesh);
    }
    ZoneModel model_ = test::SmallModel();
    TextureFiles textures_ = EncodeTextures(model_);
};

TEST_F(GltfWriterTest, ANodePerMeshWithSomethingToDrawTurnedToYUp) {
    const Glb glb = Write({});
    const Json& json = glb.json;
    EXPECT_EQ(json["asset"]["version"], "2.0");
    ASSERT_EQ(json["scenes"][0]["nodes"].size(), 1u);
    const Json& zone = json["nodes"][json["scenes"][0]["nodes"][0].get<int>()];
    EXPECT_EQ(zone["name"], "zone");
    // The turn to y up is made in the vertex data, so no node has to carry it.
    EXPECT_FALSE(zone.contains("rotation"));
    ASSERT_EQ(zone["children"].size(), 3u);  // HIDDEN has nothing visible
    std::vector<std::string> names;
    for (int child : zone["children"]) {
        names.push_back(json["nodes"][child]["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"GROUND", "TREE", "FX"}));

    // TREE: (1, 2, 3) -> (1, 3, -2); normals likewise; v becomes 1 - v.
    const Json& tree =
        json["meshes"][json["nodes"][zone["children"][1].get<int>()]["mesh"].get<int>()];
    ASSERT_EQ(tree["primitives"].size(), 1u);
    const Json& attributes = tree["primitives"][0]["attributes"];
    EXPECT_EQ(Element(glb, attributes["POSITION"], 2, 3), (std::vector<float>{1, 3, -2}));
    // Zero and minus zero compare equal, so the sign of the last component is not tested.
    EXPECT_EQ(Element(glb, attributes["NORMAL"], 0, 3), (std::vector<float>{0, 1, -0.0f}));
    EXPECT_EQ(Element(glb, attributes["TEXCOORD_0"], 1, 2), (std::vector<float>{0.5f, 0.75f}));
    const Json& position = json["accessors"][attributes["POSITION"].get<int>()];
    // The bounds are those of the turned points. Source y from 1 to 2 becomes z from -2 to -1, so
    // negating swaps which end is the minimum.
    EXPECT_EQ(position["min"], Json::array({1.0, 2.0, -2.0}));
    EXPECT_EQ(position["max"], Json::array({2.0, 3.0, -1.0}));
    EXPECT_FALSE(attributes.contains("COLOR_0"));
    const Json& indices = json["accessors"][tree["primitives"][0]["indices"].get<int>()];
    // 5123 is glTF's code for unsigned 16-bit indices.
    EXPECT_EQ(indices["componentType"], 5123);
    EXPECT_EQ(indices["count"], 3);
}

TEST_F(GltfWriterTest, MaterialsSayHowTheyAreDrawn) {
    const Json json = Write({}).json;
    ASSERT_EQ(json["materials"].size(), 5u);  // every one but WALL
    const Json& grass = *Named(json["materials"], "GRASS_MDF");
    EXPECT_EQ(grass["pbrMetallicRoughness"]["metallicFactor"], 0.0);
    EXPECT_EQ(grass["pbrMetallicRoughness"]["roughnessFactor"], 1.0);
    EXPECT_TRUE(grass["pbrMetallicRoughness"].contains("baseColorTexture"));
    EXPECT_FALSE(grass.contains("alphaMode"));
    EXPECT_EQ(grass["extras"]["renderMethod"], "opaque");

    const Json& leaves = *Named(json["materials"], "LEAVES_MDF");
    EXPECT_EQ(leaves["alphaMode"], "MASK");
    EXPECT_EQ(leaves["doubleSided"], true);
    const int leavesTexture = leaves["pbrMetallicRoughness"]["baseColorTexture"]["index"];
    EXPECT_EQ(json["images"][json["textures"][leavesTexture]["source"].get<int>()]["name"],
              "leaves_keyed");

    const Json& water = *Named(json["materials"], "WATER_MDF");
    EXPECT_EQ(water["alphaMode"], "BLEND");
    EXPECT_EQ(water["pbrMetallicRoughness"]["baseColorFactor"], Json::array({1, 1, 1, 0.5}));
    EXPECT_EQ(water["extras"]["frames"].size(), 2u);
    EXPECT_EQ(water["extras"]["frames"][0],
              water["pbrMetallicRoughness"]["baseColorTexture"]["index"]);
    EXPECT_EQ(water["extras"]["frameDelayMs"], 500);

    // Additive: blended (its texture's alpha is its brightness), seen from both sides.
    const Json& glow = *Named(json["materials"], "GLOW_MDF");
    EXPECT_EQ(glow["alphaMode"], "BLEND");
    EXPECT_EQ(glow["doubleSided"], true);
    EXPECT_FALSE(Named(json["materials"], "SKY_MDF")->contains("alphaMode"));
    for (const char* unlit : {"GLOW_MDF", "SKY_MDF"}) {
        EXPECT_TRUE(
            Named(json["materials"], unlit)->at("extensions").contains("KHR_materials_unlit"))
            << unlit;
    }
    EXPECT_EQ(json["extensionsUsed"], Json::array({"KHR_materials_unlit"}));
    EXPECT_EQ(json["textures"].size(), 4u);
    EXPECT_EQ(json["samplers"][0]["wrapS"], 10497);
}

TEST_F(GltfWriterTest, InvisibleCollisionAndColoursOnlyWhenAsked) {
    const Glb glb = Write({.invisible = true, .vertexColours = true, .collision = true});
    const Json& json = glb.json;
    const Json& zone = json["nodes"][json["scenes"][0]["nodes"][0].get<int>()];
    ASSERT_EQ(zone["children"].size(), 4u);
    const Json& invisible = json["nodes"][zone["children"][3].get<int>()];
    EXPECT_EQ(invisible["name"], "invisible");
    const Json& walls = json["meshes"][invisible["mesh"].get<int>()];
    ASSERT_EQ(walls["primitives"].size(), 1u);
    EXPECT_EQ(json["accessors"][walls["primitives"][0]["indices"].get<int>()]["count"], 6);
    EXPECT_EQ(json["materials"][walls["primitives"][0]["material"].get<int>()]["name"], "WALL_MDF");

    // The collision mesh stands beside the zone, one primitive of a material of its own:
    // unlit, half transparent, seen from both sides, without texture coordinates.
    ASSERT_EQ(json["scenes"][0]["nodes"].size(), 2u);
    const Json& collision = json["nodes"][json["scenes"][0]["nodes"][1].get<int>()];
    EXPECT_EQ(collision["name"], "collision");
    EXPECT_EQ(collision["extras"]["collision"], true);
    const Json& solid = json["meshes"][collision["mesh"].get<int>()]["primitives"];
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_EQ(json["accessors"][solid[0]["indices"].get<int>()]["count"], 21);
    EXPECT_FALSE(solid[0]["attributes"].contains("TEXCOORD_0"));
    const Json& walker = json["materials"][solid[0]["material"].get<int>()];
    EXPECT_EQ(walker["name"], "COLLISION");
    EXPECT_EQ(walker["alphaMode"], "BLEND");
    EXPECT_EQ(walker["doubleSided"], true);
    EXPECT_EQ(walker["pbrMetallicRoughness"]["baseColorFactor"][3], 0.5);
    EXPECT_TRUE(walker["extensions"].contains("KHR_materials_unlit"));
    EXPECT_EQ(walker["extras"]["collision"], true);

    // FX has colours: opaque, so they darken and never hide.
    const Json& fx =
        json["meshes"][json["nodes"][zone["children"][2].get<int>()]["mesh"].get<int>()];
    const Json& colour = json["accessors"][fx["primitives"][0]["attributes"]["COLOR_0"].get<int>()];
    EXPECT_EQ(colour["componentType"], 5121);
    EXPECT_EQ(colour["normalized"], true);
    const Json& view = json["bufferViews"][colour["bufferView"].get<int>()];
    const uint8_t* bytes = glb.bin.data() + view["byteOffset"].get<size_t>();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
              (std::vector<uint8_t>{10, 20, 30, 255, 50, 60, 70, 255}));
}

// A mesh of more vertices than one thread fills in a piece, and than 16-bit indices hold: each
// element lands in its place, and the padding between views is zero.
TEST_F(GltfWriterTest, ALargeMeshIsFilledWholeInPieces) {
    constexpr uint32_t kVertices = 70002;
    Mesh big;
    big.name = "BIG";
    big.region = 9;
    Primitive triangles{0, {}, {}};
    for (uint32_t i = 0; i < kVertices; ++i) {
        const auto f = static_cast<float>(i);
        big.positions.push_back({f, 2 * f + 0.5f, -0.25f * f});
        big.normals.push_back({0.5f, f, 1});
        big.uvs.push_back({0.5f * f, 0.25f * f});
        big.colours.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 7, 9});
        triangles.indices.push_back(kVertices - 1 - i);
    }
    triangles.passable.assign(kVertices / 3, 0);
    big.primitives.push_back(triangles);
    model_.meshes.push_back(big);
    const Glb glb = Write({.vertexColours = true, .collision = true});
    const Json& json = glb.json;
    const Json* node = Named(json["nodes"], "BIG");
    ASSERT_NE(node, nullptr);
    const Json& primitive = json["meshes"][(*node)["mesh"].get<int>()]["primitives"][0];
    const Json& attributes = primitive["attributes"];
    const auto at = [&](int accessor) {
        const Json& view =
            json["bufferViews"][json["accessors"][accessor]["bufferView"].get<int>()];
        return glb.bin.data() + view["byteOffset"].get<size_t>();
    };
    const uint8_t* colours = at(attributes["COLOR_0"].get<int>());
    const uint8_t* indices = at(primitive["indices"].get<int>());
    EXPECT_EQ(json["accessors"][primitive["indices"].get<int>()]["componentType"], 5125);
    for (uint32_t i = 0; i < kVertices; ++i) {
        const auto f = static_cast<float>(i);
        ASSERT_EQ(Element(glb, attributes["POSITION"].get<int>(), i, 3),
                  (std::vector<float>{f, -0.25f * f, -(2 * f + 0.5f)}))
            << i;
        ASSERT_EQ(Element(glb, attributes["NORMAL"].get<int>(), i, 3),
                  (std::vector<float>{0.5f, 1, -f}))
            << i;
        ASSERT_EQ(Element(glb, attributes["TEXCOORD_0"].get<int>(), i, 2),
                  (std::vector<float>{0.5f * f, 1 - 0.25f * f}))
            << i;
        ASSERT_EQ(
            std::vector<uint8_t>(colours + 4 * i, colours + 4 * i + 4),
            (std::vector<uint8_t>{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 7, 255}))
            << i;
        uint32_t index = 0;
        std::memcpy(&index, indices + 4 * i, 4);
        ASSERT_EQ(index, kVertices - 1 - i);
    }
    // Every byte outside the views is padding, and zero.
    std::vector<bool> inView(glb.bin.size(), false);
    for (const Json& view : json["bufferViews"]) {
        const size_t offset = view["byteOffset"].get<size_t>();
        std::fill_n(inView.begin() + static_cast<std::ptrdiff_t>(offset),
                    view["byteLength"].get<size_t>(), true);
    }
    for (size_t i = 0; i < glb.bin.size(); ++i) {
        ASSERT_TRUE(inView[i] || glb.bin[i] == 0) << i;
    }
}

TEST_F(GltfWriterTest, AGltfNamesItsBufferAndPicturesBesideIt) {
    test::TempDir folder;
    const Result<GltfReport, OutputError> written =
        WriteGltf(model_, textures_, folder / "my zone.gltf", {.binary = false});
    ASSERT_TRUE(written.ok());
    const Json json = Json::parse(test::ReadFileText(folder / "my zone.gltf"));
    EXPECT_EQ(json["buffers"][0]["uri"], "my%20zone.bin");
    EXPECT_EQ(std::filesystem::file_size(folder / "my zone.bin"),
              json["buffers"][0]["byteLength"].get<uint64_t>());
    for (const Json& image : json["images"]) {
        EXPECT_FALSE(image.contains("bufferView"));
        const std::string uri = image["uri"];
        ASSERT_EQ(uri.rfind("my%20zone_", 0), 0u) << uri;
        EXPECT_TRUE(std::filesystem::exists(folder / ("my zone_" + uri.substr(10)))) << uri;
    }
    EXPECT_EQ(written.value().textures, 4u);
    EXPECT_EQ(json["images"].size(), 4u);

    // A .glb is one file.
    ASSERT_TRUE(WriteGltf(model_, textures_, folder / "z.glb", {}).ok());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              7);
}

// The files are written as their buffer is filled, run by run on several threads: their bytes
// are those of the asset made in memory, for no buffer (an empty model), for a buffer of one run
// (the small model, with its pictures) and of many (a terrain of 1.8 MiB of vertices and indices),
// with the merged meshes too.
TEST_F(GltfWriterTest, TheFilesWrittenAreTheAssetMadeInMemory) {
    WldFile terrainFile;
    ASSERT_TRUE(terrainFile.Load(MakeTerrainZone(100000)));
    const ZoneModel terrain =
        BuildZoneModel(terrainFile, NoTextures(), {.invisible = true, .vertexColours = true}).model;
    const TextureFiles noPictures = EncodeTextures(terrain);
    struct Case {
        const ZoneModel* model;
        const TextureFiles* textures;
        GltfOptions options;
    };
    const GltfOptions everything = {.invisible = true, .vertexColours = true, .collision = true};
    const ZoneModel empty;
    const TextureFiles none;
    for (const Case& c : std::vector<Case>{{&empty, &none, {}},
                                           {&model_, &textures_, {}},
                                           {&model_, &textures_, everything},
                                           {&terrain, &noPictures, {}},
                                           {&terrain, &noPictures, everything}}) {
        SCOPED_TRACE(c.model == &terrain ? "terrain" : c.model == &empty ? "empty" : "small model");
        test::TempDir folder;
        ASSERT_TRUE(WriteGltf(*c.model, *c.textures, folder / "z.glb", c.options).ok());
        const std::string glb = test::ReadFileText(folder / "z.glb");
        const std::vector<uint8_t> expected =
            GlbBytes(MakeGltf(*c.model, *c.textures, c.options, "z"));
        EXPECT_TRUE(std::vector<uint8_t>(glb.begin(), glb.end()) == expected);
        if (c.model == &terrain) {
            EXPECT_GT(glb.size(), size_t{1} << 20);  // more than one run
        }

        GltfOptions separate = c.options;
        separate.binary = false;
        ASSERT_TRUE(WriteGltf(*c.model, *c.textures, folder / "z.gltf", separate).ok());
        const GltfAsset asset = MakeGltf(*c.model, *c.textures, separate, "z");
        EXPECT_EQ(test::ReadFileText(folder / "z.gltf"), asset.json);
        const std::string bin = test::ReadFileText(folder / "z.bin");
        EXPECT_TRUE(std::vector<uint8_t>(bin.begin(), bin.end()) ==
                    std::vector<uint8_t>(asset.buffer.begin(), asset.buffer.end()));
    }
}

TEST_F(GltfWriterTest, ATextureWithoutItsPngLeavesItsMaterialUntextured) {
    textures_.pngs[0].clear();  // GRASS
    for (const bool binary : {true, false}) {
        const GltfAsset asset = MakeGltf(model_, textures_, {.binary = binary}, "zone");
        EXPECT_EQ(asset.textures, 3u);
        EXPECT_EQ(asset.skipped.Lines(),
                  std::vector<std::string>{"texture 0 (" + textures_.names[0] +
                                           "): its PNG could not be encoded; its materials are "
                                           "written without an image"});
        EXPECT_EQ(asset.skipped.Count(GltfSkipKind::kTextureWithoutPng), 1u);
    }
    // The writer tells the same, for the command line and the window to show.
    test::TempDir folder;
    const Result<GltfReport, OutputError> written =
        WriteGltf(model_, textures_, folder / "zone.glb", {});
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value().skipped.Count(GltfSkipKind::kTextureWithoutPng), 1u);
    const Json json = Write({}).json;
    EXPECT_EQ(json["images"].size(), 3u);
    EXPECT_FALSE(Named(json["materials"], "GRASS_MDF")
                     ->at("pbrMetallicRoughness")
                     .contains("baseColorTexture"));
    // Every texture encoded: nothing to tell.
    EXPECT_TRUE(MakeGltf(model_, EncodeTextures(model_), {}, "zone").skipped.empty());
}

// An attribute that no material uses is not written: texture coordinates go only with a
// material that has a texture (GRASS_MDF here has lost its picture; WALL_MDF has none).
TEST_F(GltfWriterTest, TextureCoordinatesOnlyWhereTheMaterialHasATexture) {
    textures_.pngs[0].clear();  // GRASS
    const Json json = Write({.invisible = true, .collision = true}).json;
    size_t with = 0, without = 0;
    for (const Json& mesh : json["meshes"]) {
        for (const Json& primitive : mesh["primitives"]) {
            const Json& material = json["materials"][primitive["material"].get<int>()];
            const bool textured = material["pbrMetallicRoughness"].contains("baseColorTexture");
            EXPECT_EQ(primitive["attributes"].contains("TEXCOORD_0"), textured)
                << mesh["name"] << " " << material["name"];
            ++(textured ? with : without);
        }
    }
    EXPECT_GT(with, 0u);
    EXPECT_GT(without, 2u);
    // Every accessor is named by some primitive.
    std::set<int> named;
    for (const Json& mesh : json["meshes"]) {
        for (const Json& primitive : mesh["primitives"]) {
            named.insert(primitive["indices"].get<int>());
            for (const auto& [name, accessor] : primitive["attributes"].items()) {
                named.insert(accessor.get<int>());
            }
        }
    }
    EXPECT_EQ(named.size(), json["accessors"].size());
}

// A masked material whose bitmap could not be had stays masked and seen from both sides, in a
// plain grey rather than white.
TEST_F(GltfWriterTest, AMaskedMaterialWithoutItsBitmapStaysMaskedInAPlainColour) {
    for (Material& material : model_.materials) {
        if (material.name == "LEAVES_MDF") {
            material.frames.clear();
        }
    }
    const Json json = Write({}).json;
    const Json& leaves = *Named(json["materials"], "LEAVES_MDF");
    EXPECT_EQ(leaves["alphaMode"], "MASK");
    EXPECT_EQ(leaves["doubleSided"], true);
    EXPECT_FALSE(leaves["pbrMetallicRoughness"].contains("baseColorTexture"));
    EXPECT_EQ(leaves["pbrMetallicRoughness"]["baseColorFactor"], Json::array({0.5, 0.5, 0.5, 1}));
    const Json& grass = *Named(json["materials"], "GRASS_MDF");
    EXPECT_FALSE(grass["pbrMetallicRoughness"].contains("baseColorFactor"));
}

// Materials that look the same (the same bitmaps and pictures, method and opacity) are one glTF
// material that names them all; one that differs in any of these stays apart.
TEST_F(GltfWriterTest, MaterialsThatLookTheSameAreOne) {
    const auto grass = static_cast<uint32_t>(
        std::find_if(model_.materials.begin(), model_.materials.end(),
                     [](const Material& m) { return m.name == "GRASS_MDF"; }) -
        model_.materials.begin());
    Material same = model_.materials[grass];
    same.name = "GRASS_MDF_2";
    Material fainter = same;
    fainter.name = "GRASS_FAINT";
    fainter.method = RenderMethod::kTransparent;
    fainter.opacity = 0.5f;
    Material renamed = same;  // untextured, naming another bitmap
    renamed.name = "MOSS_MDF";
    renamed.frames.clear();
    renamed.frameFiles = {"MOSS.BMP"};
    Material bare = renamed;
    bare.name = "LICHEN_MDF";
    bare.frameFiles = {"LICHEN.BMP"};
    for (const Material& material : {same, fainter, renamed, bare}) {
        AddMeshOf(material);
    }
    textures_ = EncodeTextures(model_);
    const Json json = Write({}).json;
    EXPECT_EQ(json["materials"].size(), 8u);  // 5, GRASS_FAINT, MOSS_MDF and LICHEN_MDF
    const Json& merged = *Named(json["materials"], "GRASS_MDF");
    EXPECT_EQ(merged["extras"]["materials"], Json::array({"GRASS_MDF", "GRASS_MDF_2"}));
    EXPECT_EQ(Named(json["materials"], "GRASS_MDF_2"), nullptr);
    for (const char* apart : {"GRASS_FAINT", "MOSS_MDF", "LICHEN_MDF"}) {
        ASSERT_NE(Named(json["materials"], apart), nullptr) << apart;
        EXPECT_FALSE(Named(json["materials"], apart)->at("extras").contains("materials")) << apart;
    }
    // The copy of GROUND takes the one material.
    std::map<std::string, int64_t> materialOf;
    for (const Json& mesh : json["meshes"]) {
        materialOf[mesh["name"]] = mesh["primitives"][0]["material"];
    }
    const int64_t ground = materialOf.at("GROUND"), copy = materialOf.at("GRASS_MDF_2");
    EXPECT_GE(ground, 0);
    EXPECT_EQ(copy, ground);
}

// The pictures of two materials are the same when their PNG bytes are, whichever textures
// hold them: a copy of GRASS_MDF's texture is its picture, a texture of the same file decoded
// to other pixels is not.
TEST_F(GltfWriterTest, MaterialsArePutTogetherByTheBytesOfTheirPictures) {
    const auto grass = static_cast<uint32_t>(
        std::find_if(model_.materials.begin(), model_.materials.end(),
                     [](const Material& m) { return m.name == "GRASS_MDF"; }) -
        model_.materials.begin());
    const uint32_t picture = model_.materials[grass].frames.at(0);
    Texture copy = model_.textures.at(picture);
    Texture other = copy;
    other.image.rgba[0] ^= 0xFF;
    model_.textures.push_back(copy);
    model_.textures.push_back(other);
    Material sameBytes = model_.materials[grass];
    sameBytes.name = "GRASS_COPY";
    sameBytes.frames = {static_cast<uint32_t>(model_.textures.size() - 2)};
    Material otherPixels = sameBytes;
    otherPixels.name = "GRASS_OTHER";
    otherPixels.frames = {static_cast<uint32_t>(model_.textures.size() - 1)};
    for (const Material& material : {sameBytes, otherPixels}) {
        AddMeshOf(material);
    }
    textures_ = EncodeTextures(model_);
    ASSERT_EQ(textures_.pngs[picture], textures_.pngs[model_.textures.size() - 2]);
    ASSERT_NE(textures_.pngs[picture], textures_.pngs[model_.textures.size() - 1]);
    const Json json = Write({}).json;
    EXPECT_EQ(Named(json["materials"], "GRASS_MDF")->at("extras")["materials"],
              Json::array({"GRASS_MDF", "GRASS_COPY"}));
    EXPECT_EQ(Named(json["materials"], "GRASS_COPY"), nullptr);
    ASSERT_NE(Named(json["materials"], "GRASS_OTHER"), nullptr);
    EXPECT_FALSE(Named(json["materials"], "GRASS_OTHER")->at("extras").contains("materials"));
}

// Names in game files are single-byte text; JSON must be UTF-8.
TEST_F(GltfWriterTest, NamesAreWrittenAsUtf8AndEscaped) {
    model_.meshes[0].name = "POND\x8A\"\\\x01";
    const Json json = Write({}).json;
    // Byte 0x8A becomes U+008A, which UTF-8 writes as C2 8A. The quote, the backslash and the
    // control character come back unchanged because parsing undoes their JSON escapes. Node 0
    // belongs to mesh 0, so the mesh nodes stand before the zone's.
    EXPECT_EQ(json["nodes"][0]["name"], "POND\xC2\x8A\"\\\x01");
    EXPECT_EQ(json["meshes"][0]["name"], "POND\xC2\x8A\"\\\x01");
}

TEST_F(GltfWriterTest, AnEmptyModelIsAValidAssetWithoutBuffers) {
    // Parsed straight from the asset and not through ReadGlb, whose checks demand a BIN chunk.
    // Empty lists must be left out altogether, since glTF allows no empty array for buffers or
    // children.
    const Json json = Json::parse(MakeGltf(ZoneModel{}, TextureFiles{}, {}, "zone").json);
    EXPECT_FALSE(json.contains("buffers"));
    ASSERT_EQ(json["nodes"].size(), 1u);
    EXPECT_FALSE(json["nodes"][0].contains("children"));
    EXPECT_EQ(GlbBytes(MakeGltf(ZoneModel{}, TextureFiles{}, {}, "zone")).size() % 4, 0u);
}

}  // namespace
}  // namespace veldmark

namespace veldmark {
namespace {

// The node's translation, rotation and scale applied to a point of its mesh, in glTF's frame.
std::array<double, 3> ApplyNode(const Json& node, const std::vector<float>& p) {
    // The quaternion of no rotation, in glTF's order x, y, z, w, for nodes that leave theirs out.
    const Json none = Json::array({0.0, 0.0, 0.0, 1.0});
    const Json& r = node.contains("rotation") ? node["rotation"] : none;
    const double x = r[0], y = r[1], z = r[2], w = r[3];
    // One factor serves all three axes, so this holds for uniform scales only.
    const double s = node.contains("scale") ? node["scale"][0].get<double>() : 1.0;
    // The usual matrix of a unit quaternion. Nothing normalises it here, so a longer or shorter
    // one would also scale the point.
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    std::array<double, 3> out{};
    for (int row = 0; row < 3; ++row) {
        // Scale comes first, then rotation, then translation, as glTF orders them. With no
        // rotation, scale 2 and translation (10, 30, -20), the point (1, 0, 0) lands on (12, 30,
        // -20). The translation has no default: a node without one cannot be used here.
        out[row] = node["translation"][row].get<double>() +
                   s * (m[row][0] * p[0] + m[row][1] * p[1] + m[row][2] * p[2]);
    }
    return out;
}

// SmallModel with a model of one triangle placed three times, and two lights.
class GltfObjectsTest : public GltfWriterTest {
protected:
    // Runs after the base fixture's members are built, so it adds to a finished SmallModel. The
    // order of the lists is relied on below: the tests find placements and lights by position.
    void SetUp() override {
        model_.objectModels.push_back(test::WedgeModel());
        Placement turned;
        turned.fragment = 12;
        turned.position = {10, 20, 30};
        turned.heading = 90;
        turned.pitch = -1.40625f;
        turned.scale = 2;
        Placement plain;
        plain.fragment = 13;
        // Copied once every field of the first placement is set, so the two differ only in
        // fragment and scale.
        Placement odd = turned;
        odd.fragment = 14;
        odd.scale = 1e30f;  // bounded
        model_.placements = {turned, plain, odd};
        Light torch;
        torch.fragment = 3;
        torch.name = "L0_LDEF";
        torch.position = {1, 2, 3};
        torch.radius = 100;
        torch.colour = {1, 0.5f, 2};  // past 1: glTF's colours end there
        torch.level = 1;
        Light dim = torch;
        dim.fragment = 5;
        dim.level = -1;  // no light, and no negative one either
        model_.lights = {torch, dim};
    }

    // The result is a reference into the document passed in, so that must be a variable that lives
    // on, not a temporary. When the group is missing the test is marked as failed and the whole
    // document is returned, only to have something valid to refer to.
    const Json& Group(const Json& json, const char* name) {
        const Json& zone = json["nodes"][json["scenes"][0]["nodes"][0].get<int>()];
        for (int child : zone["children"]) {
            if (json["nodes"][child]["name"] == name) {
                return json["nodes"][child];
            }
        }
        ADD_FAILURE() << "no node " << name << " under the zone";
        return json;
    }
};

TEST_F(GltfObjectsTest, EachModelIsOneMeshAndEachPlacementANodeThatUsesIt) {
    GltfAsset asset = MakeGltf(model_, textures_, {}, "zone");
    const Glb glb = ReadGlb(GlbBytes(asset));
    const Json& json = glb.json;
    EXPECT_EQ(json["meshes"].size(), 4u);  // GROUND, TREE, FX and the wedge
    const Json& objects = Group(json, "objects");
    ASSERT_EQ(objects["children"].size(), 3u);
    EXPECT_EQ(asset.objectMeshes, 1u);
    EXPECT_EQ(asset.placements, 3u);
    // Not the length of the JSON's node list, which also has the zone, the group and the three
    // placements.
    EXPECT_EQ(asset.nodes, 3u);

    const Json& turned = json["nodes"][objects["children"][0].get<int>()];
    const Json& plain = json["nodes"][objects["children"][1].get<int>()];
    const Json& odd = json["nodes"][objects["children"][2].get<int>()];
    EXPECT_EQ(turned["name"], "WEDGE_ACTORDEF");
    EXPECT_EQ(turned["mesh"], plain["mesh"]);
    EXPECT_EQ(turned["extras"]["fragment"], 12);
    // The position turns as the vertices do: (10, 20, 30) becomes (10, 30, -20).
    EXPECT_EQ(turned["translation"], Json::array({10.0, 30.0, -20.0}));
    EXPECT_EQ(turned["scale"], Json::array({2.0, 2.0, 2.0}));
    // The scale of 1e30 is held to 10000.
    EXPECT_EQ(odd["scale"], Json::array({1e4, 1e4, 1e4}));
    EXPECT_FALSE(plain.contains("rotation"));
    EXPECT_FALSE(plain.contains("scale"));
    // Written even when it is zero, unlike rotation and scale.
    EXPECT_EQ(plain["translation"], Json::array({0.0, 0.0, 0.0}));
    EXPECT_EQ(json["meshes"][turned["mesh"].get<int>()]["name"], "WEDGE_ACTORDEF");

    // Every corner where the node puts it is the placement's point, turned to y up.
    const Json& wedge = json["meshes"][turned["mesh"].get<int>()];
    const int positions = wedge["primitives"][0]["attributes"]["POSITION"];
    // The expected points come from the placement's own transform, in the frame with z up. A wrong
    // sign or order of angles in the node's quaternion would therefore show as a distance.
    const PlacementTransform transform(model_.placements[0]);
    for (size_t i = 0; i < 3; ++i) {
        const Vec3 expected = transform.Point(model_.objectModels[0].meshes[0].positions[i]);
        const auto actual = ApplyNode(turned, Element(glb, positions, i, 3));
        EXPECT_NEAR(actual[0], expected.x, 1e-4) << i;
        EXPECT_NEAR(actual[1], expected.z, 1e-4) << i;
        EXPECT_NEAR(actual[2], -expected.y, 1e-4) << i;
    }
}

TEST_F(GltfObjectsTest, LightsArePointLightsWithTheirColourAndRange) {
    const Json json = Write({}).json;
    // JSON arrays compare in order, so the order of the two names is tested too.
    EXPECT_EQ(json["extensionsUsed"], Json::array({"KHR_materials_unlit", "KHR_lights_punctual"}));
    const Json& lights = json["extensions"]["KHR_lights_punctual"]["lights"];
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0]["type"], "point");
    EXPECT_EQ(lights[0]["name"], "L0_LDEF");
    // The 2 in the source colour is held to 1; the parts within range stay as they are.
    EXPECT_EQ(lights[0]["color"], Json::array({1.0, 0.5, 1.0}));
    EXPECT_EQ(lights[0]["range"], 100.0);
    EXPECT_EQ(lights[0]["intensity"], 1250.0);  // level 1 at half of 100, inverse-square
    // A level of -1 gives intensity 0, but the light is still written, so light indices keep
    // matching the model's list.
    EXPECT_EQ(lights[1]["intensity"], 0.0);

    const Json& group = Group(json, "lights");
    ASSERT_EQ(group["children"].size(), 2u);
    const Json& node = json["nodes"][group["children"][1].get<int>()];
    EXPECT_EQ(node["translation"], Json::array({1.0, 3.0, -2.0}));
    EXPECT_EQ(node["extensions"]["KHR_lights_punctual"]["light"], 1);
    EXPECT_EQ(node["extras"]["fragment"], 5);
    EXPECT_FALSE(node.contains("mesh"));
}

TEST_F(GltfObjectsTest, NoObjectsAndNoLightsNoGroupsAndNoExtension) {
    model_.placements.clear();
    model_.lights.clear();
    const Json json = Write({}).json;
    const Json& zone = json["nodes"][json["scenes"][0]["nodes"][0].get<int>()];
    EXPECT_EQ(zone["children"].size(), 3u);
    // The wedge is still in objectModels here; only its placements are gone.
    EXPECT_EQ(json["meshes"].size(), 3u);  // a model that nothing places is not written
    // The lights would be listed in this top-level object. The unlit extension sits on its
    // materials and needs no entry here.
    EXPECT_FALSE(json.contains("extensions"));
    EXPECT_EQ(json["extensionsUsed"], Json::array({"KHR_materials_unlit"}));
}

}  // namespace
}  // namespace veldmark
