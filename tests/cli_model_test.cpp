// The command line's exports of the zone model: glTF, the textured OBJ, the DXF drawing, their
// options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "tests/cli_support.h"
#include "tests/test_support.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;

// The sample zone and its bitmaps in a folder of their own, as veldmark-gen --bitmaps writes
// them.
class CliModelTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the folder is filled afresh every time and a
    // test may delete a bitmap or add files without disturbing the others.
    void SetUp() override {
        test::WriteFileBytes(input_, MakeSampleZone());
        for (const SampleBitmap& bitmap : SampleBitmaps()) {
            test::WriteFileBytes(dir_ / bitmap.name, bitmap.bytes);
        }
    }

    // RunExport empties both streams before it starts, so after a call out_ and err_ hold the text
    // of that run alone. Tests that run the export twice rely on this when they compare the text
    // whole.
    int Run(std::vector<std::string> words) {
        return test::RunExport(std::move(words), out_, err_);
    }

    test::TempDir dir_;
    // Made from dir_, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    std::string input_ = (dir_ / "sample.wld").string();
    std::ostringstream out_, err_;
};

TEST_F(CliModelTest, TheExtensionOrTheFormatNamesTheFiles) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> files;  // what the export makes in the folder
        const char* starts;              // the first bytes of the main file
    };
    const std::string out = (dir_ / "out").string();
    const Case cases[] = {
        {{input_, out + ".glb"}, {"out.glb"}, "glTF"},
        {{input_, out + ".GLB"}, {"out.GLB"}, "glTF"},
        {{input_, out + ".gltf"},
         {"out.gltf", "out.bin", "out_grass.png", "out_leaves_keyed.png"},
         "{\"asset\""},
        {{"--format", "glb", input_, out + ".model"}, {"out.model"}, "glTF"},
        {{"--textured", input_, out + ".obj"},
         {"out.obj", "out.mtl", "out_water1.png"},
         "# Veldmark"},
        {{"--textured", "--format", "obj", input_, out + ".txt"},
         {"out.txt", "out.mtl"},
         "# Veldmark"},
        // Without --textured, .obj is the plain triangle export.
        {{input_, out + ".obj"}, {"out.obj"}, "v "},
        {{input_, out + ".dxf"}, {"out.dxf"}, "  0\nSECTION\n  2\nHEADER\n"},
        {{input_, out + ".DXF"}, {"out.DXF"}, "  0\nSECTION\n"},
        {{"--format", "DXF", input_, out + ".cad"}, {"out.cad"}, "  0\nSECTION\n"},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.words);
        EXPECT_EQ(Run(c.words), 0) << what << ": " << err_.str();
        EXPECT_EQ(err_.str(), "") << what;
        for (const std::string& file : c.files) {
            EXPECT_TRUE(std::filesystem::exists(dir_ / file)) << what << ": " << file;
        }
        // The bytes in starts belong to the first name in files, so a case must list its main file
        // first.
        EXPECT_THAT(test::ReadFileText(dir_ / c.files.front()), ::testing::StartsWith(c.starts))
            << what;
        // Clears what this case made, so that a leftover cannot satisfy the existence check of a
        // later one: out.obj, for example, is expected from both the textured and the plain
        // export. rfind with position 0 matches only at the start of the name, which spares
        // sample.wld.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            if (entry.path().filename().string().rfind("out", 0) == 0) {
                std::filesystem::remove(entry.path());
            }
        }
    }
}

TEST_F(CliModelTest, SaysWhatItWrote) {
    const std::string output = (dir_ / "zone.glb").string();
    ASSERT_EQ(Run({"--invisible", "--collision", "--vertex-colours", input_, output}), 0)
        << err_.str();
    // 310 visible triangles, the 8 of the walls, and the 266 a walker collides with: all 318
    // but the 48 of the three crowns and the 4 of the fire. Nine materials: seven drawn, the
    // walls' and the collision mesh's.
    EXPECT_EQ(out_.str(), input_ + " -> " + output +
                              ": 60 fragments, 12 meshes, 584 triangles, 9 materials, 8 "
                              "textures\n");
}

TEST_F(CliModelTest, SaysWhatItDrew) {
    const std::string output = (dir_ / "zone.dxf").string();
    ASSERT_EQ(Run({input_, output}), 0) << err_.str();
    // Every triangle of the tree; "0", seven drawn materials of which the leaves and the fire
    // have passable faces only, and the invisible walls.
    EXPECT_EQ(out_.str(), input_ + " -> " + output +
                              ": 60 fragments, 14 leaves, 318 faces, 9 layers, 0 blocks, 0 "
                              "inserts\n");
    EXPECT_EQ(err_.str(), "");
}

// --dxf-faces polyface (in any case) writes polyface meshes, one a layer; --explode-leaning
// says how many it exploded (none lean in the sample); 3dface is the default's own bytes.
TEST_F(CliModelTest, TheFormsOfTheDrawingsFaces) {
    const std::string output = (dir_ / "zone.dxf").string();
    ASSERT_EQ(Run({input_, output}), 0) << err_.str();
    const std::string faces = test::ReadFileText(output);
    ASSERT_EQ(Run({"--dxf-faces", "3DFace", input_, output}), 0) << err_.str();
    EXPECT_EQ(test::ReadFileText(output), faces);
    out_.str("");
    ASSERT_EQ(Run({"--dxf-faces", "Polyface", "--explode-leaning", input_, output}), 0)
        << err_.str();
    EXPECT_EQ(out_.str(), input_ + " -> " + output +
                              ": 60 fragments, 14 leaves, 318 faces, 9 layers, 0 blocks, 0 "
                              "inserts, 0 exploded, 8 polyface meshes\n");
    const std::string meshes = test::ReadFileText(output);
    EXPECT_EQ(meshes.find("\n3DFACE\n"), std::string::npos);
    EXPECT_THAT(meshes, HasSubstr("100\nAcDbPolyFaceMesh\n 66\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
                                  " 70\n64\n"));
    EXPECT_EQ(Run({"--dxf-faces", "mesh", input_, output}), 2);
    EXPECT_THAT(err_.str(), HasSubstr("--dxf-faces"));
}

TEST_F(CliModelTest, TheDrawingLooksAlongTheView) {
    const std::string output = (dir_ / "zone.dxf").string();
    ASSERT_EQ(Run({input_, output}), 0) << err_.str();
    const std::string preset = test::ReadFileText(output);
    ASSERT_EQ(Run({"--view", "0,0,-2", input_, output}), 0) << err_.str();
    const std::string below = test::ReadFileText(output);
    EXPECT_NE(below, preset);
    auto faces = [](const std::string& text) {
        size_t count = 0;
        for (size_t at = 0; (at = text.find("\n3DFACE\n", at)) != std::string::npos; ++at) {
            ++count;
        }
        return count;
    };
    EXPECT_EQ(faces(below), 318u) << "the same faces in another order";
    EXPECT_EQ(faces(preset), 318u);
    EXPECT_THAT(below, HasSubstr(" 16\n0.0\n 26\n0.0\n 36\n-1.0\n"));
}

TEST_F(CliModelTest, MissingBitmapsAreWarningsAndTheModelGoesOn) {
    std::filesystem::remove(dir_ / "leaves.bmp");
    const std::string output = (dir_ / "zone.glb").string();
    EXPECT_EQ(Run({input_, output}), 0);
    EXPECT_THAT(err_.str(),
                ::testing::MatchesRegex(".*sample.wld: warning: fragment [0-9]+ \\(type "
                                        "0x03\\) at offset [0-9]+: bitmap "
                                        "LEAVES.BMP is not there\n"));
    EXPECT_THAT(out_.str(), HasSubstr("7 materials, 7 textures"));

    // A drawing too: the layer of the leaves has no true colour.
    const std::string drawing = (dir_ / "zone.dxf").string();
    EXPECT_EQ(Run({input_, drawing}), 0);
    EXPECT_THAT(err_.str(), HasSubstr("LEAVES.BMP is not there"));
    const std::string text = test::ReadFileText(drawing);
    EXPECT_THAT(text, HasSubstr("LEAVES_MDF_PASSABLE\n 70\n0\n 62\n7\n  6\n"));
    EXPECT_THAT(text, HasSubstr("GRASS_MDF\n 70\n0\n 62\n85\n420\n"));
}

TEST_F(CliModelTest, RefusesOptionsThatTheFormatHasNoPlaceFor) {
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* error;
    };
    const std::string out = (dir_ / "out").string();
    const Case cases[] = {
        {{"--invisible", input_, out + ".obj"},
         2,
         "--invisible, --vertex-colours and --collision go"},
        {{"--collision", input_, out + ".scr"}, 2, "go with .glb, .gltf and --textured .obj"},
        {{"--textured", "--vertex-colours", input_, out + ".obj"}, 2, "OBJ has no vertex colours"},
        {{"--invisible", input_, out + ".dxf"}, 2, "a .dxf has the invisible surfaces on a layer"},
        {{"--dxf-faces", "polyface", input_, out + ".glb"},
         2,
         "--dxf-faces and --explode-leaning go with .dxf"},
        {{"--explode-leaning", input_, out + ".obj"},
         2,
         "--dxf-faces and --explode-leaning go with .dxf"},
        {{"--format", "dwg", input_, out + ".dwg"}, 2, "--format takes scr, obj, glb, gltf or dxf"},
        {{input_, out + ".fbx"}, 2, "name it .scr, .obj, .glb, .gltf or .dxf"},
        {{input_, input_}, 2, "cannot tell the format"},
        {{"--format", "glb", input_, input_}, 1, "is the input itself"},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.words);
        EXPECT_EQ(Run(c.words), c.status) << what;
        EXPECT_THAT(err_.str(), HasSubstr(c.error)) << what;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            EXPECT_NE(entry.path().stem(), "out") << what;
        }
    }
    EXPECT_EQ(test::ReadFileText(input_).substr(0, 4), "\x02=PT");
}

// With --out-dir every word is an input, and each output takes its input's stem and the extension
// of the format. The runs share one folder, but each writes other extensions, so no check is met
// by an earlier run's file.
TEST_F(CliModelTest, ManyInputsGoToTheFolderInTheFormatAsked) {
    const std::string second = (dir_ / "second.wld").string();
    test::WriteFileBytes(second, MakeTerrainZone(100));
    std::filesystem::create_directory(dir_ / "models");
    EXPECT_EQ(Run({"--out-dir", (dir_ / "models").string(), "--format", "gltf", input_, second}), 0)
        << err_.str();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "models" / "sample.gltf"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "models" / "second.gltf"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "models" / "second.bin"));
    // No --format here: with --out-dir there is no output name to read it from, and the export
    // falls back to OBJ.
    EXPECT_EQ(Run({"--out-dir", (dir_ / "models").string(), "--textured", input_}), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "models" / "sample.obj"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "models" / "sample.mtl"));
    EXPECT_EQ(Run({"--out-dir", (dir_ / "models").string(), "--format", "dxf", input_, second}), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "models" / "sample.dxf"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "models" / "second.dxf"));
}

// The only fragment is of type 0x35, so the file loads but offers no geometry. Both kinds of
// export must then fail with the same line and leave no empty output behind.
TEST_F(CliModelTest, AFileWithoutRegionsHasNothingToSave) {
    const std::string empty = (dir_ / "empty.wld").string();
    WldBuilder wld;
    wld.Fragment(0x35, BodyWriter().I32(0).U32(0));
    test::WriteFileBytes(empty, wld.Build());
    EXPECT_EQ(Run({empty, (dir_ / "empty.glb").string()}), 1);
    EXPECT_EQ(err_.str(), empty + ": Nothing to save.\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "empty.glb"));
    EXPECT_EQ(Run({empty, (dir_ / "empty.dxf").string()}), 1);
    EXPECT_EQ(err_.str(), empty + ": Nothing to save.\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "empty.dxf"));
}

}  // namespace
}  // namespace veldmark
