// ezdxf, the DXF library of Python's CAD world, on what the DXF writer makes: it reads every
// drawing, its audit finds nothing to report or repair, the counts of faces, layers, blocks
// and inserts are the zone's, every face's corners are the plain OBJ's text, block for block,
// and the inserts it explodes put the models' triangles where the placements put them
// (tools/check_dxf.py).
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>

#include "base/text.h"
#include "dxf/dxf_writer.h"
#include "dxf/placed_objects.h"
#include "scene/scene.h"
#include "tests/consumer/consumer_support.h"
#include "tests/dxf_expectations.h"
#include "tools/zone_generator.h"
#include "zone/zone.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// A zone's tree and its model, as the DXF export builds them from one file.
struct DrawnZone {
    Scene scene;
    ModelResult built;
};

// The world corners of each face of the block of `placement`, in the block's order: the finite
// triangles of its model's primitives, the fourth corner the third, where PlacementTransform
// puts them.
std::vector<std::array<Vec3, 4>> PlacedFaces(const ZoneModel& model, const Placement& placement) {
    const PlacementTransform transform(placement);
    std::vector<std::array<Vec3, 4>> faces;
    for (const Mesh& mesh : model.objectModels[placement.model].meshes) {
        for (const Primitive& primitive : mesh.primitives) {
            for (size_t t = 0; t < primitive.triangleCount(); ++t) {
                std::array<Vec3, 4> face;
                bool finite = true;
                for (int k = 0; k < 4; ++k) {
                    const Vec3& p = mesh.positions[primitive.indices[3 * t + std::min(k, 2)]];
                    finite = finite && std::isfinite(p.x + p.y + p.z);
                    face[k] = transform.Point(p);
                }
                if (finite) {
                    faces.push_back(face);
                }
            }
        }
    }
    return faces;
}

class EzdxfTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(VELDMARK_PYTHON).empty() ||
            !test::RunCommand(std::string("'") + VELDMARK_PYTHON + "' -c 'import ezdxf'").ok) {
            VELDMARK_CONSUMER_MISSING(
                "python3 with ezdxf (Debian's python3-ezdxf) is absent: run tools/setup.sh");
        }
    }

    // What check_dxf.py reports of the drawing of `zone`, with its OBJ beside it; for the
    // inserts `placed` (counted in file order), what exploding them gives.
    nlohmann::json Check(DrawnZone& zone, const std::string& name,
                         const std::vector<size_t>& placed = {}) {
        const auto dxf = folder_ / (name + ".dxf");
        const auto obj = folder_ / (name + ".obj");
        // In the polyface form, the faces are compared with those of the 3DFACE form.
        const auto faces = folder_ / (name + "-3dface.dxf");
        const bool polyface = options_.faces == DxfFaces::kPolyface;
        const auto written = WriteDxf(zone.scene, zone.built.model, dxf, options_);
        EXPECT_TRUE(written.ok()) << written.failure().message;
        drawn_ = written.ok() ? written.value() : DxfReport{};
        if (polyface) {
            DxfOptions plain = options_;
            plain.faces = DxfFaces::k3dFace;
            EXPECT_TRUE(WriteDxf(zone.scene, zone.built.model, faces, plain).ok());
        } else {
            std::FILE* file = std::fopen(obj.c_str(), "wb");
            EXPECT_TRUE(file != nullptr && zone.scene.WriteObj(file, zone.scene.exportRoot));
            std::fclose(file);
        }
        std::string inserts;
        for (const size_t i : placed) {
            if (!inserts.empty()) {
                inserts += ',';
            }
            inserts += std::to_string(i);
        }
        std::string command = std::string("'") + VELDMARK_PYTHON + "' '" + VELDMARK_SOURCE_DIR +
                              "/tools/check_dxf.py' '" + dxf.string() + "' ";
        command.append(polyface ? "--same-faces-as '" : "'");
        command.append((polyface ? faces : obj).string());
        command.append("' --placed '" + inserts + "'");
        const test::CommandOutput ran = test::RunCommand(command);
        EXPECT_TRUE(ran.ok) << ran.text;
        // The report is the last line; anything Python says on the way comes before it.
        const std::string last = ran.text.substr(ran.text.rfind('\n', ran.text.size() - 2) + 1);
        const auto report = nlohmann::json::parse(last, nullptr, false);
        EXPECT_TRUE(report.is_object()) << ran.text;
        return report.is_object() ? report : nlohmann::json::object();
    }

    // Nothing to report; the faces of the tree in the model space, in the tree's writers' order and
    // with its corners, the inserts after them; a block for each placed model with its triangles;
    // the layers of the model's materials.
    void ExpectTheZone(const nlohmann::json& report, const DrawnZone& zone) {
        const ZoneModel& model = zone.built.model;
        EXPECT_EQ(report.value("version", ""), "AC1018");
        EXPECT_EQ(report["errors"], nlohmann::json::array()) << report["errors"];
        EXPECT_EQ(report["fixes"], nlohmann::json::array()) << report["fixes"];
        EXPECT_EQ(report["warnings"], nlohmann::json::array()) << report["warnings"];
        const uint64_t faces = zone.scene.buildReport().triangles;
        EXPECT_EQ(report.value("faces", 0u), faces);
        EXPECT_EQ(report.value("inserts", 0u), drawn_.inserts);
        const bool polyface = options_.faces == DxfFaces::kPolyface;
        // The zone's faces, then the inserts: 3DFACEs, or a polyface mesh for each layer.
        const nlohmann::json& zoneMeshes = report["polyfaces"];
        nlohmann::json order = nlohmann::json::array(
            {polyface ? nlohmann::json{"POLYLINE", zoneMeshes.value("meshes", 0)}
                      : nlohmann::json{"3DFACE", faces}});
        if (drawn_.inserts != 0) {
            order.push_back({"INSERT", drawn_.inserts});
        }
        EXPECT_EQ(report["order"], order);
        const nlohmann::json& blockMeshes = report["blockPolyfaces"];
        if (polyface) {
            // Every corner of a layer once, in the zone and in each block.
            EXPECT_EQ(zoneMeshes.value("meshes", 0) + blockMeshes.value("meshes", 0),
                      drawn_.polyfaces);
            EXPECT_EQ(zoneMeshes["vertices"], report["distinctCorners"]);
            EXPECT_EQ(blockMeshes["vertices"], report["blockDistinctCorners"]);
            EXPECT_LT(zoneMeshes.value("vertices", 0u), faces);
        } else {
            EXPECT_EQ(zoneMeshes.value("meshes", -1), 0);
            EXPECT_EQ(blockMeshes.value("meshes", -1), 0);
        }
        EXPECT_EQ(report.value("units", -1), 0);

        // The blocks of the models placed, in the models' order, and the block of each insert.
        std::vector<uint32_t> placements;
        std::vector<bool> placed(model.objectModels.size(), false);
        for (uint32_t p = 0; p < model.placements.size(); ++p) {
            const Placement& placement = model.placements[p];
            if (placement.model < placed.size() && std::isfinite(placement.position.x) &&
                placement.boundedScale() != 0) {
                placements.push_back(p);
                placed[placement.model] = true;
            }
        }
        UniqueNames unique;
        std::vector<std::string> blocks, blockOf(placed.size());
        std::vector<Mesh> meshes;
        std::map<std::string, uint64_t> blockFaces;
        for (size_t m = 0; m < placed.size(); ++m) {
            if (placed[m]) {
                const ObjectModel& object = model.objectModels[m];
                blockOf[m] = blocks.emplace_back(unique.Make(BlockName(object.name)));
                meshes.insert(meshes.end(), object.meshes.begin(), object.meshes.end());
                blockFaces[blockOf[m]] = 0;
                for (const auto& [layer, count] : test::FacesByLayer(model, object.meshes)) {
                    blockFaces[blockOf[m]] += count;
                }
            }
        }
        std::vector<std::string> insertBlocks;
        for (const uint32_t p : placements) {
            insertBlocks.push_back(blockOf[model.placements[p].model]);
        }
        EXPECT_EQ(report["insertBlocks"], insertBlocks);
        EXPECT_EQ(report["blocks"], blocks);
        EXPECT_EQ(report["blocks"].size(), drawn_.blocks);
        EXPECT_EQ(report["blockFaces"].get<decltype(blockFaces)>(), blockFaces);

        const std::map<std::string, uint64_t> expected = test::FacesByLayer(model);
        const std::map<std::string, uint64_t> inBlocks = test::FacesByLayer(model, meshes);
        using Counts = std::map<std::string, uint64_t>;
        EXPECT_EQ(report["faceLayers"].get<Counts>(), expected);
        EXPECT_EQ(report["blockFaceLayers"].get<Counts>(), inBlocks);
        std::set<std::string> names{"0"};
        for (const auto* counts : {&expected, &inBlocks}) {
            for (const auto& [name, count] : *counts) {
                names.insert(name);
            }
        }
        if (drawn_.inserts != 0) {
            names.insert("OBJECTS");
        }
        ASSERT_EQ(report["layers"].size(), names.size()) << report["layers"];
        for (const auto& layer : report["layers"]) {
            const std::string name = layer[0];
            EXPECT_TRUE(names.count(name)) << name;
            // Every layer on, its colour positive; the invisible one frozen and not plotted.
            const bool invisible = name == "INVISIBLE";
            EXPECT_GT(layer[1].get<int>(), 0) << name;
            EXPECT_EQ(layer[3], true) << name << " is on";
            EXPECT_EQ(layer[4], invisible) << name << " is frozen";
            EXPECT_EQ(layer[5], !invisible) << name << " is plotted";
        }

        // The corners: the plain OBJ's text; in the polyface form, the 3DFACE form's.
        const nlohmann::json corners = polyface ? report["sameFaces"] : report["corners"];
        EXPECT_EQ(corners.value("compared", 0u), polyface ? faces + drawn_.blockFaces : faces);
        EXPECT_TRUE(corners["firstDifference"].is_null()) << corners["firstDifference"];
    }

    // What ezdxf makes of the inserts that were asked for is where the placements put the
    // models' triangles, within what the floats of the placements' arithmetic allow.
    void ExpectPlaced(const nlohmann::json& report, const ZoneModel& model,
                      const std::vector<uint32_t>& drawnPlacements,
                      const std::vector<size_t>& inserts) {
        for (const size_t i : inserts) {
            const Placement& placement = model.placements[drawnPlacements[i]];
            const auto faces = PlacedFaces(model, placement);
            const nlohmann::json& exploded = report["placed"][std::to_string(i)];
            ASSERT_EQ(exploded.size(), faces.size()) << "insert " << i;
            const Vec3& at = placement.position;
            double size = 0;
            for (const Mesh& mesh : model.objectModels[placement.model].meshes) {
                for (const Vec3& p : mesh.positions) {
                    size = std::max<double>({size, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
                }
            }
            const double tolerance =
                1e-6 * (1 + std::max<double>({std::fabs(at.x), std::fabs(at.y), std::fabs(at.z)}) +
                        std::fabs(placement.boundedScale()) * size);
            // The farthest that a corner lies from where the placement puts it.
            double worst = 0;
            std::string where;
            for (size_t f = 0; f < faces.size(); ++f) {
                for (int k = 0; k < 4; ++k) {
                    const Vec3& expected = faces[f][k];
                    const nlohmann::json& corner = exploded[f][k];
                    const double off =
                        std::max<double>({std::fabs(corner[0].get<double>() - expected.x),
                                          std::fabs(corner[1].get<double>() - expected.y),
                                          std::fabs(corner[2].get<double>() - expected.z)});
                    if (off > worst) {
                        worst = off;
                        where = Format("face %zu corner %d: %s against (%g, %g, %g)", f, k,
                                       corner.dump().c_str(), expected.x, expected.y, expected.z);
                    }
                }
            }
            EXPECT_LE(worst, tolerance) << "insert " << i << ", " << where;
        }
    }

    test::TempDir folder_;
    DxfOptions options_;  // of the drawings that Check writes
    DxfReport drawn_;
};

TEST_F(EzdxfTest, SampleZoneFromEveryDirection) {
    DrawnZone zone;
    ASSERT_TRUE(zone.scene.loadedFile.Load(MakeSampleZone()));
    zone.scene.BuildTree();
    zone.built = BuildZoneModel(zone.scene.loadedFile, FindSampleBitmap, DxfModelOptions());
    for (const Vector view : {Scene::kPresetDirection, Vector{-1, 0.5, -0.25}}) {
        zone.scene.viewDirection = view;
        const nlohmann::json report = Check(zone, "sample");
        ExpectTheZone(report, zone);
        EXPECT_EQ(report["blocks"], nlohmann::json::array());
        EXPECT_EQ(report.value("inserts", -1), 0);
        const auto& layers = report["layers"];
        EXPECT_EQ(layers.size(), 9u);
        // Every textured material's layer has a true colour.
        for (const auto& layer : layers) {
            const std::string name = layer[0];
            EXPECT_EQ(layer[2].is_null(), name == "0" || name == "INVISIBLE") << name;
        }
    }
}

// Objects placed by hand: upright, tilted both ways of the Arbitrary Axis Algorithm, mirrored,
// of a scale past the bound; ezdxf explodes each where the placement puts its model.
TEST_F(EzdxfTest, SampleZoneWithObjects) {
    DrawnZone zone;
    ASSERT_TRUE(zone.scene.loadedFile.Load(MakeSampleZone()));
    zone.scene.BuildTree();
    zone.built = BuildZoneModel(zone.scene.loadedFile, FindSampleBitmap, DxfModelOptions());
    test::PlaceObjects(zone.built.model);
    const std::vector<uint32_t> drawn(std::begin(test::kPlacementsDrawn),
                                      std::end(test::kPlacementsDrawn));
    std::vector<size_t> inserts(drawn.size());
    std::iota(inserts.begin(), inserts.end(), size_t{0});
    const nlohmann::json report = Check(zone, "placed", inserts);
    ExpectTheZone(report, zone);
    EXPECT_EQ(report["blocks"], (nlohmann::json{"PINE", "pine_2", "ODD_NAME"}));
    EXPECT_EQ(report["blockFaces"], (nlohmann::json{{"PINE", 4}, {"pine_2", 1}, {"ODD_NAME", 1}}));
    EXPECT_EQ(report.value("inserts", 0), 8);
    ExpectPlaced(report, zone.built.model, drawn, inserts);
}

// The polyface form of the sample, alone and with the objects placed by hand: meshes sharing
// their corners, the faces the 3DFACE form's, the inserts exploded where the placements put
// them, the invisible layer frozen and not plotted.
TEST_F(EzdxfTest, SamplePolyfaceMeshes) {
    DrawnZone zone;
    ASSERT_TRUE(zone.scene.loadedFile.Load(MakeSampleZone()));
    zone.scene.BuildTree();
    zone.built = BuildZoneModel(zone.scene.loadedFile, FindSampleBitmap, DxfModelOptions());
    options_.faces = DxfFaces::kPolyface;
    const nlohmann::json report = Check(zone, "sample");
    ExpectTheZone(report, zone);
    EXPECT_EQ(report["polyfaces"], (nlohmann::json{{"meshes", 8}, {"vertices", 210}}));

    test::PlaceObjects(zone.built.model);
    const std::vector<uint32_t> drawn(std::begin(test::kPlacementsDrawn),
                                      std::end(test::kPlacementsDrawn));
    std::vector<size_t> inserts(drawn.size());
    std::iota(inserts.begin(), inserts.end(), size_t{0});
    const nlohmann::json placed = Check(zone, "placed", inserts);
    ExpectTheZone(placed, zone);
    EXPECT_EQ(placed["blockPolyfaces"].value("meshes", 0), 5) << "PINE 3, pine_2 1, ODD_NAME 1";
    ExpectPlaced(placed, zone.built.model, drawn, inserts);
}

TEST_F(EzdxfTest, RealZoneWithItsObjects) {
    const fs::path corpus = VELDMARK_CORPUS_DIR;
    if (!fs::exists(corpus / "zone.s3d") || !fs::exists(corpus / "zone-objects.wld")) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    DrawnZone zone;
    // The zone's placements and the models of zone-objects.wld, as --object-models names it.
    ZoneOptions named;
    named.companions.models = (corpus / "zone-objects.wld").string();
    Zone opened = OpenZone((corpus / "zone.s3d").string(), named, &zone.scene);
    ASSERT_TRUE(opened.loaded()) << opened.loadFailure().message;
    // With the 30 pines parked 32,000 units below the zone (--keep-parked): the drawing takes
    // inserts that far, and the view still frames the zone.
    ModelOptions options = DxfModelOptions();
    options.keepParked = true;
    BuiltZone built = BuildZone(opened, {.tree = BuildOptions{}, .model = options});
    ASSERT_NE(built.companions, nullptr);
    ASSERT_TRUE(built.companions->errors.empty());
    zone.built = std::move(built.model);
    const ZoneModel& model = zone.built.model;
    ASSERT_EQ(model.placements.size(), 2'829u);

    // Every 100th insert, and the two pines that lean.
    std::vector<size_t> inserts;
    for (size_t i = 0; i < model.placements.size(); ++i) {
        if (i % 100 == 0 || !model.placements[i].upright()) {
            inserts.push_back(i);
        }
    }
    const nlohmann::json report = Check(zone, "zone", inserts);
    ExpectTheZone(report, zone);
    // The figures of the real zone: 74,981 triangles, 1,430 of them invisible, the pine
    // crowns passable; 32 drawn materials, 31 with faces of their own and one with passable
    // faces only. 2,829 placements of 79 models, every one drawn.
    EXPECT_EQ(report.value("faces", 0), 74'981);
    EXPECT_EQ(report["faceLayers"].value("INVISIBLE", 0), 1'430);
    EXPECT_EQ(report["faceLayers"].value("NEKPINE_MDF_PASSABLE", 0), 2'287);
    EXPECT_EQ(report.value("inserts", 0), 2'829);
    EXPECT_EQ(report["blocks"].size(), 79u);
    EXPECT_EQ(drawn_.blockFaces, 3'988u);
    EXPECT_EQ(report["layers"].size(), 217u);
    EXPECT_TRUE(drawn_.Problems().empty()) << drawn_.Problems().front();
    EXPECT_EQ(std::count(inserts.begin(), inserts.end(), 0), 1);
    EXPECT_EQ(inserts.size(), 31u) << "29 hundredths and the two that lean";
    std::vector<uint32_t> all(model.placements.size());
    std::iota(all.begin(), all.end(), 0u);
    ExpectPlaced(report, model, all, inserts);
    // 30 pines stand 32,000 units below the ground: the extents take them in.
    EXPECT_LT(report["extents"][0][2].get<double>(), -32'768);

    // The polyface form: a mesh for each layer of the zone (no layer passes a mesh's 32,767
    // vertices) and of each block; each corner of a layer once, 42,991 of the zone's 224,943.
    options_.faces = DxfFaces::kPolyface;
    const nlohmann::json meshes = Check(zone, "polyface", inserts);
    ExpectTheZone(meshes, zone);
    EXPECT_EQ(meshes["polyfaces"], (nlohmann::json{{"meshes", 33}, {"vertices", 42'991}}));
    EXPECT_EQ(meshes["blockPolyfaces"].value("meshes", 0), 182);
    EXPECT_EQ(meshes["faceLayers"], report["faceLayers"]);
    ExpectPlaced(meshes, model, all, inserts);
}

}  // namespace
}  // namespace veldmark
