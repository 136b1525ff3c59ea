// The command line on character files: every model, one, each to a file of its own, borrowed
// animations, the rest pose in the other formats, info, and the mistakes.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "tests/character_file_fixture.h"
#include "tests/cli_support.h"
#include "tests/objects_fixture.h"
#include "tests/test_support.h"
#include "tests/zone_fixture.h"
#include "tools/archive_writer.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// arm_chr.wld: ARM, animated, ARN, without animations of its own, and BOX, made of a mesh
// alone, with ARM.BMP and ARN.BMP beside it; arm_chr.s3d: the same in an archive; more_chr.wld: ARN
// animated.
class CharacterCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::CharacterFileFixture characters;
        characters.Model("ARM", true);
        characters.Model("ARN", false);
        characters.Static("BOX");
        const std::vector<uint8_t> wld = characters.Build();
        test::WriteFileBytes(wld_, wld);
        const std::vector<uint8_t> bitmap = test::AnyBitmap()("ARM.BMP").value();
        test::WriteFileBytes(dir_ / "arm.bmp", bitmap);
        test::WriteFileBytes(dir_ / "ARN.BMP", bitmap);
        ArchiveWriter archive;
        archive.Add("arm_chr.wld", wld).Add("arm.bmp", bitmap).Add("arn.bmp", bitmap);
        std::filesystem::create_directory(dir_ / "packed");
        test::WriteFileBytes(archive_, archive.Build());
        test::CharacterFileFixture more;
        more.Model("ARN", true);
        test::WriteFileBytes(more_, more.Build());
    }

    int Run(std::vector<std::string> words) {
        return test::RunExport(std::move(words), out_, err_);
    }

    // The JSON of a GLB file.
    static nlohmann::json GlbJson(const std::filesystem::path& path) {
        const std::string bytes = test::ReadFileText(path);
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + 12, 4);
        return nlohmann::json::parse(bytes.substr(20, length));
    }

    // The names of the animations of each model, "ARM:L01".
    static std::vector<std::string> Animations(const nlohmann::json& json) {
        std::vector<std::string> names;
        for (const auto& animation : json.value("animations", nlohmann::json::array())) {
            names.push_back(animation["extras"]["model"].get<std::string>() + ":" +
                            animation["name"].get<std::string>());
        }
        return names;
    }

    test::TempDir dir_;
    std::string wld_ = (dir_ / "arm_chr.wld").string();
    std::string archive_ = (dir_ / "packed" / "arm_chr.s3d").string();
    std::string more_ = (dir_ / "more_chr.wld").string();
    std::filesystem::path glb_ = dir_ / "out.glb";
    std::ostringstream out_, err_;
};

TEST_F(CharacterCliTest, EveryModelSkinnedWithItsAnimationsAndTexturesBesideTheFile) {
    ASSERT_EQ(Run({wld_, glb_.string()}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("3 models, 4 bones, 3 meshes, 5 triangles, 2 animations"));
    EXPECT_THAT(out_.str(), HasSubstr("2 textures"));
    EXPECT_THAT(err_.str(),
                ::testing::MatchesRegex(".*" + wld_ + ": warning: [^\n]*BOX.BMP is not there\n.*"));
    // ARN has no animations: a warning, as the other commands give theirs.
    EXPECT_THAT(err_.str(),
                ::testing::MatchesRegex(".*" + wld_ + ": warning: [^\n]*ARN[^\n]*\n.*"));
    const nlohmann::json json = GlbJson(glb_);
    EXPECT_EQ(json["skins"].size(), 2u);
    EXPECT_EQ(Animations(json), (std::vector<std::string>{"ARM:L01", "ARM:O01"}));
    // Side by side, as a file of models lays them out.
    const auto& nodes = json["nodes"];
    std::vector<nlohmann::json> at;
    for (const auto& node : nodes) {
        if (node["name"] == "ARM" || node["name"] == "ARN" || node["name"] == "BOX") {
            at.push_back(node.value("translation", nlohmann::json{0, 0, 0}));
        }
    }
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NE(at[0], at[1]);
    EXPECT_NE(at[1], at[2]);
}

TEST_F(CharacterCliTest, TexturesFromTheArchive) {
    ASSERT_EQ(Run({archive_, glb_.string()}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("2 textures"));
    EXPECT_THAT(err_.str(), Not(HasSubstr("ARM.BMP is not there")));
    EXPECT_THAT(err_.str(), HasSubstr("BOX.BMP is not there"));
}

TEST_F(CharacterCliTest, OneModel) {
    ASSERT_EQ(Run({wld_, glb_.string(), "--model", "arm"}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("1 models"));
    const nlohmann::json json = GlbJson(glb_);
    EXPECT_EQ(json["skins"].size(), 1u);
    EXPECT_FALSE(json["nodes"][0].contains("translation"));  // at the origin
    // A model made of a mesh alone: a node with its mesh, no skin.
    ASSERT_EQ(Run({wld_, glb_.string(), "--model", "box"}), 0) << err_.str();
    const nlohmann::json box = GlbJson(glb_);
    EXPECT_FALSE(box.contains("skins"));
    EXPECT_EQ(box["nodes"][0]["name"], "BOX");
    EXPECT_EQ(box["nodes"][1]["name"], "BOX_DMSPRITEDEF");
    EXPECT_EQ(Run({wld_, glb_.string(), "--model", "NOSUCH"}), 1);
    // What stops the export is no warning.
    EXPECT_THAT(err_.str(), ::testing::MatchesRegex(wld_ + ": [^\n]*NOSUCH[^\n]*\n"));
    EXPECT_THAT(err_.str(), Not(HasSubstr("warning:")));
}

TEST_F(CharacterCliTest, SplitWritesAFileAModel) {
    const auto folder = dir_ / "split";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(Run({wld_, "--split", "--out-dir", folder.string()}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("(3 files)"));
    EXPECT_EQ(Animations(GlbJson(folder / "ARM.glb")),
              (std::vector<std::string>{"ARM:L01", "ARM:O01"}));
    EXPECT_EQ(GlbJson(folder / "ARN.glb")["nodes"][0]["name"], "ARN");
    // Into a folder that is not there: nothing is written.
    EXPECT_EQ(Run({wld_, "--split", "--out-dir", (dir_ / "none").string()}), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none"));
}

TEST_F(CharacterCliTest, BorrowedAnimations) {
    ASSERT_EQ(Run({wld_, glb_.string(), "--animation-source", "arn=ARM"}), 0) << err_.str();
    EXPECT_EQ(Animations(GlbJson(glb_)),
              (std::vector<std::string>{"ARM:L01", "ARM:O01", "ARN:L01", "ARN:O01"}));
    ASSERT_EQ(Run({wld_, glb_.string(), "--animations", more_}), 0) << err_.str();
    EXPECT_EQ(Animations(GlbJson(glb_)),
              (std::vector<std::string>{"ARM:L01", "ARM:O01", "ARN:L01", "ARN:O01"}));
    EXPECT_EQ(Run({wld_, glb_.string(), "--animations", (dir_ / "absent.wld").string()}), 1);
    EXPECT_THAT(err_.str(), HasSubstr("absent.wld"));
}

TEST_F(CharacterCliTest, MistakesInTheWords) {
    const std::string folder = dir_.path().string();
    struct Case {
        std::vector<std::string> words;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{wld_, glb_.string(), "--split"}, "--split writes to --out-dir"},
        {{wld_, more_, "--split", "--out-dir", folder}, "--split takes one input"},
        {{wld_, "--split", "--format", "gltf", "--out-dir", folder}, "--split writes .glb"},
        {{wld_, (dir_ / "x.obj").string(), "--animations", more_}, "go with .glb and .gltf"},
        {{wld_, glb_.string(), "--animation-source", "ARN"}, "MODEL=SOURCE"},
        {{wld_, glb_.string(), "--animation-source", "=ARM"}, "MODEL=SOURCE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.words), 2) << c.says;
        EXPECT_THAT(err_.str(), HasSubstr(c.says));
    }
}

TEST_F(CharacterCliTest, RestPoseInTheOtherFormats) {
    const auto obj = dir_ / "out.obj";
    ASSERT_EQ(Run({wld_, obj.string()}), 0) << err_.str();
    const std::string plain = test::ReadFileText(obj);
    EXPECT_THAT(plain, HasSubstr("g ARM\n"));
    EXPECT_THAT(plain, HasSubstr("g ARN\n"));
    EXPECT_THAT(plain, HasSubstr("g BOX\n"));
    const auto scr = dir_ / "out.scr";
    ASSERT_EQ(Run({wld_, scr.string()}), 0) << err_.str();
    EXPECT_THAT(test::ReadFileText(scr), HasSubstr("3DFACE"));
    const auto textured = dir_ / "textured.obj";
    ASSERT_EQ(Run({wld_, textured.string(), "--textured"}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("3 object models"));
    const auto dxf = dir_ / "out.dxf";
    ASSERT_EQ(Run({wld_, dxf.string()}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("3 blocks, 3 inserts"));
    // The tip's triangle at rest stands 2 along x from the root's: (2,0,0) (3,0,0) (2,0,1),
    // moved by the layout 1 along -y.
    EXPECT_THAT(plain, HasSubstr("v 2.000000 -1.000000 1.000000\nv 3.000000 -1.000000 0.000000\n"
                                 "v 2.000000 -1.000000 0.000000\n"));
}

TEST_F(CharacterCliTest, InfoListsTheModels) {
    std::ostringstream out, err;
    ASSERT_EQ(cli::Info({wld_}, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("characters 2 models"));
    EXPECT_THAT(out.str(), HasSubstr("ARM: 2 bones, 1 mesh, 2 triangles"));
    EXPECT_THAT(out.str(), HasSubstr("L01 (walk)"));
    EXPECT_THAT(out.str(), HasSubstr("2 frames, 0.10 s"));
    EXPECT_THAT(out.str(), HasSubstr("ARN: 2 bones"));
    EXPECT_THAT(out.str(), HasSubstr("no animations"));
}

TEST_F(CharacterCliTest, AZoneWithSkeletonsIsWrittenAsTheZone) {
    const auto zone = dir_ / "zone.wld";
    test::WriteFileBytes(zone, test::ZoneWithSkeletons());
    ASSERT_EQ(Run({zone.string(), glb_.string()}), 0) << err_.str();
    EXPECT_THAT(err_.str(), HasSubstr(zone.string() +
                                      ": warning: the file holds a BSP tree and 1 skeletons: the "
                                      "zone is written, without the characters\n"));
    EXPECT_FALSE(GlbJson(glb_).contains("skins"));
    EXPECT_EQ(Run({zone.string(), glb_.string(), "--animations", more_}), 1);
    EXPECT_THAT(err_.str(), HasSubstr("go with a file of characters"));
}

}  // namespace
}  // namespace veldmark
