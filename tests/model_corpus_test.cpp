// The zone model of the real zone, against the figures of a reference exporter and against the
// scene's own triangles.
#include <algorithm>
#include <cmath>
#include <map>

#include "model/build_model.h"
#include "scene/scene.h"
#include "tests/test_support.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

// A triangle as the set of its corners, whatever their order.
using Corners = std::array<std::array<float, 3>, 3>;
// Sorts the corners by x, then y, then z, so two triangles are equal whichever corner comes first
// and whichever way they wind. Winding is lost here on purpose of the comparison; CountWinding
// tests it separately.
Corners SortedCorners(std::array<std::array<float, 3>, 3> corners) {
    std::sort(corners.begin(), corners.end());
    return corners;
}

// Each triangle of the model (those of materials `keep` accepts), with how often it comes.
template <typename Keep>
std::map<Corners, int> ModelTriangles(const ZoneModel& model, Keep&& keep) {
    // Counts matter as well as corners: a triangle that one side has twice and the other once
    // makes the maps differ.
    std::map<Corners, int> triangles;
    for (const Mesh& mesh : model.meshes) {
        for (const Primitive& primitive : mesh.primitives) {
            if (!keep(model.materials[primitive.material])) {
                continue;
            }
            // Indices come in threes, so their number must be a multiple of 3. Coordinates are
            // compared exactly, without tolerance.
            for (size_t t = 0; t < primitive.indices.size(); t += 3) {
                Corners corners;
                for (int k = 0; k < 3; ++k) {
                    const Vec3& p = mesh.positions[primitive.indices[t + k]];
                    corners[k] = {p.x, p.y, p.z};
                }
                ++triangles[SortedCorners(corners)];
            }
        }
    }
    return triangles;
}

// Loads the corpus file once for all tests of the suite, which share it through file_. When the
// file is absent file_ stays null and each test is skipped.
class ZoneModelTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto path = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.wld";
        if (std::filesystem::exists(path)) {
            file_ = std::make_unique<WldFile>();
            file_->Load(path);
        }
    }
    static void TearDownTestSuite() { file_.reset(); }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so the bodies may dereference file_
        // without a check of their own.
        if (!file_) {
            GTEST_SKIP() << "corpus file zone.wld is absent";
        }
    }
    static std::unique_ptr<WldFile> file_;
};
std::unique_ptr<WldFile> ZoneModelTest::file_;

TEST_F(ZoneModelTest, HasTheReferenceExportersFigures) {
    const ModelResult result =
        BuildZoneModel(*file_, FolderTextureSource(VELDMARK_CORPUS_DIR), {.invisible = true});
    const ModelReport& report = result.report;
    const ZoneModel& model = result.model;
    // Visible and invisible triangles add up to the total: 73551 + 1430 = 74981. Passable ones are
    // counted apart from that split.
    EXPECT_EQ(report.meshes, 1597u);
    EXPECT_EQ(model.meshes.size(), 1597u);
    EXPECT_EQ(report.vertices, 97028u);
    EXPECT_EQ(report.triangles, 74981u);
    EXPECT_EQ(report.visibleTriangles, 73551u);
    EXPECT_EQ(report.invisibleTriangles, 1430u);
    EXPECT_EQ(report.passableTriangles, 2287u);
    ASSERT_EQ(model.materials.size(), 33u);
    EXPECT_EQ(std::count_if(model.materials.begin(), model.materials.end(),
                            [](const Material& m) { return m.frameFiles.size() == 1; }),
              32);
    EXPECT_EQ(std::count_if(model.materials.begin(), model.materials.end(),
                            [](const Material& m) { return m.method == RenderMethod::kMasked; }),
              2);

    // The corpus folder holds no bitmaps: each of the 32 is reported, by name.
    EXPECT_EQ(report.skipped.Count(ModelSkipKind::kBitmapMissing), 32u);
    // Skips of one kind share an entry that holds a count and the text of the first, so 32 missing
    // bitmaps make one entry.
    EXPECT_EQ(report.skipped.entries().size(), 1u);
    EXPECT_THAT(report.Problems().at(0), testing::HasSubstr("bitmap SGRASS.BMP is not there"));
    EXPECT_TRUE(model.textures.empty());

    // Meshes with nothing to draw, and those without texture coordinates, use only the
    // invisible material.
    int invisibleOnly = 0;
    for (const Mesh& mesh : model.meshes) {
        // all_of is true for an empty range, so a mesh without primitives counts as invisible too.
        // In the same way a mesh without texture coordinates passes the noUvs test below.
        const bool allInvisible =
            std::all_of(mesh.primitives.begin(), mesh.primitives.end(),
                        [&](const Primitive& p) { return !model.materials[p.material].visible(); });
        invisibleOnly += allInvisible;
        const bool noUvs = std::all_of(mesh.uvs.begin(), mesh.uvs.end(),
                                       [](const Vec2& uv) { return uv.u == 0 && uv.v == 0; });
        if (noUvs) {
            EXPECT_TRUE(allInvisible) << mesh.name;
        }
    }
    EXPECT_EQ(invisibleOnly, 168);
}

TEST_F(ZoneModelTest, VisibleTrianglesAreTheScenesTrianglesWithoutTheInvisibleOnes) {
    Scene scene;
    ASSERT_TRUE(scene.loadedFile.Load(std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.wld"));
    scene.BuildTree();
    std::map<Corners, int> tree;
    std::vector<const Node*> pending{scene.root.get()};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        for (const Node* child : {node->front.get(), node->back.get()}) {
            if (child != nullptr) {
                pending.push_back(child);
            }
        }
        for (const Triangle& t : node->polygons) {
            ++tree[SortedCorners(
                {{{t[0].x, t[0].y, t[0].z}, {t[1].x, t[1].y, t[1].z}, {t[2].x, t[2].y, t[2].z}}})];
        }
    }
    const ModelResult all = BuildZoneModel(*file_, NoTextures(), {.invisible = true});
    EXPECT_EQ(ModelTriangles(all.model, [](const Material&) { return true; }), tree);

    const ModelResult visible = BuildZoneModel(*file_, NoTextures());
    const auto kept = ModelTriangles(visible.model, [](const Material&) { return true; });
    EXPECT_EQ(kept, ModelTriangles(all.model, [](const Material& m) { return m.visible(); }));
    size_t count = 0;
    for (const auto& [corners, times] : kept) {
        count += times;
    }
    EXPECT_EQ(count, 73551u);
}

// Triangles whose corners wind clockwise about their normals, and those without area.
struct Winding {
    size_t triangles = 0;
    size_t against = 0;
    size_t degenerate = 0;
};
// The cross product of edges a-b and a-d points to the side from which the corners run
// counter-clockwise. Its dot products with the three corner normals are summed, and a positive sum
// means they agree. For (0,0,0), (1,0,0), (0,1,0) with normals up, the cross product is (0,0,1)
// and the sum is 3.
Winding CountWinding(const ZoneModel& model) {
    Winding winding;
    for (const Mesh& mesh : model.meshes) {
        for (const Primitive& primitive : mesh.primitives) {
            for (size_t t = 0; t < primitive.indices.size(); t += 3) {
                const uint32_t* c = primitive.indices.data() + t;
                const Vec3 &a = mesh.positions[c[0]], &b = mesh.positions[c[1]],
                           &d = mesh.positions[c[2]];
                // The edges are float differences, and the product of two floats is exact in
                // double, so the cross product is zero only when the edges really come out
                // parallel.
                const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
                const double vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
                const double fx = uy * vz - uz * vy, fy = uz * vx - ux * vz, fz = ux * vy - uy * vx;
                double along = 0;
                for (int k = 0; k < 3; ++k) {
                    const Vec3& n = mesh.normals[c[k]];
                    along += fx * n.x + fy * n.y + fz * n.z;
                }
                ++winding.triangles;
                // Tested first, because a triangle without area has a sum of 0 and would otherwise
                // be counted as wound the wrong way.
                if (fx == 0 && fy == 0 && fz == 0) {
                    ++winding.degenerate;
                } else if (!(along > 0)) {
                    // Written as a negation so that a sum of 0 or NaN counts as against.
                    ++winding.against;
                }
            }
        }
    }
    return winding;
}

TEST_F(ZoneModelTest, EveryTriangleWindsCounterClockwiseAboutItsNormals) {
    const Winding winding =
        CountWinding(BuildZoneModel(*file_, NoTextures(), {.invisible = true}).model);
    EXPECT_EQ(winding.triangles, 74981u);
    EXPECT_EQ(winding.against, 0u)
        << "of " << winding.triangles << " triangles (" << winding.degenerate << " without area)";
}

TEST(SampleModelTest, EveryTriangleWindsCounterClockwiseAboutItsNormals) {
    WldFile file;
    ASSERT_TRUE(file.Load(MakeSampleZone()));
    const Winding winding =
        CountWinding(BuildZoneModel(file, NoTextures(), {.invisible = true}).model);
    EXPECT_EQ(winding.triangles, 318u);
    EXPECT_EQ(winding.degenerate, 0u);
    EXPECT_EQ(winding.against, 0u);
}

}  // namespace
}  // namespace veldmark
