// ezdxf, the DXF library of Python's CAD world, on what the DXF writer makes: it reads every
// drawing, its audit finds nothing to report or repair, the counts of faces, layers, blocks
// and inserts are the zone's, and every face's corners are the seed OBJ's text, block for block
// (tools/check_dxf.py).
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "archive/wld_input.h"
#include "dxf/dxf_writer.h"
#include "scene/scene.h"
#include "tests/consumer/consumer_support.h"
#include "tests/dxf_expectations.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

// A zone's tree and its model, as the DXF export builds them from one file.
struct Zone {
    Scene scene;
    ModelResult built;
};

class EzdxfTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(VELDMARK_PYTHON).empty() ||
            !test::RunCommand(std::string("'") + VELDMARK_PYTHON + "' -c 'import ezdxf'").ok) {
            GTEST_SKIP() << "python3 with ezdxf (Debian's python3-ezdxf) is absent: run "
                            "tools/setup.sh";
        }
    }

    // What check_dxf.py reports of the drawing of `zone`, with its OBJ beside it.
    nlohmann::json Check(Zone& zone, const std::string& name) {
        const auto dxf = folder_ / (name + ".dxf");
        const auto obj = folder_ / (name + ".obj");
        EXPECT_TRUE(WriteDxf(zone.scene, zone.built.model, dxf).ok());
        std::FILE* file = std::fopen(obj.c_str(), "wb");
        EXPECT_TRUE(file != nullptr && zone.scene.WriteObj(file, zone.scene.exportRoot));
        std::fclose(file);
        const test::CommandOutput ran =
            test::RunCommand(std::string("'") + VELDMARK_PYTHON + "' '" + VELDMARK_SOURCE_DIR +
                             "/tools/check_dxf.py' '" + dxf.string() + "' '" + obj.string() + "'");
        EXPECT_TRUE(ran.ok) << ran.text;
        // The report is the last line; anything Python says on the way comes before it.
        const std::string last = ran.text.substr(ran.text.rfind('\n', ran.text.size() - 2) + 1);
        const auto report = nlohmann::json::parse(last, nullptr, false);
        EXPECT_TRUE(report.is_object()) << ran.text;
        return report.is_object() ? report : nlohmann::json::object();
    }

    // Nothing to report, the faces of the tree, the layers of the model, no blocks or inserts
    // (the zone model has no placed objects yet) and the seed's corners.
    void ExpectTheZone(const nlohmann::json& report, const Zone& zone) {
        EXPECT_EQ(report.value("version", ""), "AC1018");
        EXPECT_EQ(report["errors"], nlohmann::json::array()) << report["errors"];
        EXPECT_EQ(report["fixes"], nlohmann::json::array()) << report["fixes"];
        EXPECT_EQ(report["warnings"], nlohmann::json::array()) << report["warnings"];
        EXPECT_EQ(report.value("faces", 0u), zone.scene.buildReport().triangles);
        EXPECT_EQ(report["blocks"], nlohmann::json::array());
        EXPECT_EQ(report.value("inserts", -1), 0);
        EXPECT_EQ(report.value("units", -1), 0);

        const std::map<std::string, uint64_t> expected = test::FacesByLayer(zone.built.model);
        const auto faceLayers = report["faceLayers"].get<std::map<std::string, uint64_t>>();
        EXPECT_EQ(faceLayers, expected);
        ASSERT_EQ(report["layers"].size(), expected.size() + 1) << report["layers"];
        for (const auto& layer : report["layers"]) {
            const std::string name = layer[0];
            EXPECT_TRUE(name == "0" || expected.count(name)) << name;
            const bool invisible = name == "INVISIBLE";
            EXPECT_EQ(layer[3], !invisible) << name << " is on";
            EXPECT_EQ(layer[4], !invisible) << name << " is plotted";
        }

        const nlohmann::json corners = report["corners"];
        EXPECT_EQ(corners.value("compared", 0u), zone.scene.buildReport().triangles);
        EXPECT_TRUE(corners["firstDifference"].is_null()) << corners["firstDifference"];
    }

    test::TempDir folder_;
};

TEST_F(EzdxfTest, SampleZoneFromEveryDirection) {
    Zone zone;
    ASSERT_TRUE(zone.scene.loadedFile.Load(MakeSampleZone()));
    zone.scene.BuildTree();
    zone.built = BuildZoneModel(zone.scene.loadedFile, FindSampleBitmap, DxfModelOptions());
    for (const Vector view : {Scene::kPresetDirection, Vector{-1, 0.5, -0.25}}) {
        zone.scene.viewDirection = view;
        const nlohmann::json report = Check(zone, "sample");
        ExpectTheZone(report, zone);
        const auto& layers = report["layers"];
        EXPECT_EQ(layers.size(), 8u);
        // Every textured material's layer has a true colour.
        for (const auto& layer : layers) {
            const std::string name = layer[0];
            EXPECT_EQ(layer[2].is_null(), name == "0" || name == "INVISIBLE") << name;
        }
    }
}

TEST_F(EzdxfTest, RealZone) {
    const auto path = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
    ZoneInput input;
    if (!std::filesystem::exists(path) || !input.Open(path.string())) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    Zone zone;
    ASSERT_TRUE(input.Load(zone.scene.loadedFile, {}));
    zone.scene.BuildTree();
    zone.built = BuildZoneModel(zone.scene.loadedFile, input.BitmapsOf(FolderTextureSource),
                                DxfModelOptions());
    const nlohmann::json report = Check(zone, "zone");
    ExpectTheZone(report, zone);
    // The figures of the real zone: 74,981 triangles, 1,430 of them invisible, the pine
    // crowns passable; 32 drawn materials, 31 with faces of their own and one with passable
    // faces only.
    EXPECT_EQ(report.value("faces", 0), 74'981);
    EXPECT_EQ(report["faceLayers"].value("INVISIBLE", 0), 1'430);
    EXPECT_EQ(report["faceLayers"].value("NEKPINE_MDF_PASSABLE", 0), 2'287);
    EXPECT_EQ(report["layers"].size(), 34u);
}

}  // namespace
}  // namespace veldmark
