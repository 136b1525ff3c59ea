// The real zone with its objects and lights, and the real files of models laid out: the counts,
// and the orientation of the placed objects checked against the zone they stand in.
#include <algorithm>
#include <cmath>
#include <map>

#include "companions/companions.h"
#include "tests/test_support.h"
#include "tools/archive_writer.h"
#include "wld/wld_file.h"
#include "zone/zone.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// The zone's triangles, in cells of a grid seen from above, for rays cast from placed objects.
class ZoneSurfaces {
public:
    explicit ZoneSurfaces(const ZoneModel& model) {
        for (const Mesh& mesh : model.meshes) {
            for (const Primitive& primitive : mesh.primitives) {
                for (size_t t = 0; t < primitive.indices.size(); t += 3) {
                    const Triangle triangle{mesh.positions[primitive.indices[t]],
                                            mesh.positions[primitive.indices[t + 1]],
                                            mesh.positions[primitive.indices[t + 2]]};
                    const auto index = static_cast<uint32_t>(triangles_.size());
                    triangles_.push_back(triangle);
                    const auto [x0, x1] = std::minmax({triangle.a.x, triangle.b.x, triangle.c.x});
                    const auto [y0, y1] = std::minmax({triangle.a.y, triangle.b.y, triangle.c.y});
                    for (int64_t cx = Cell(x0); cx <= Cell(x1); ++cx) {
                        for (int64_t cy = Cell(y0); cy <= Cell(y1); ++cy) {
                            cells_[{cx, cy}].push_back(index);
                        }
                    }
                }
            }
        }
    }

    // The distance along the ray from `from` in direction `d` (unit length) to the first
    // triangle within `reach`; infinity when none.
    double Hit(const Vec3& from, const Vec3& d, double reach) const {
        double nearest = INFINITY;
        const double x0 = std::min<double>(from.x, from.x + d.x * reach);
        const double x1 = std::max<double>(from.x, from.x + d.x * reach);
        const double y0 = std::min<double>(from.y, from.y + d.y * reach);
        const double y1 = std::max<double>(from.y, from.y + d.y * reach);
        std::vector<uint32_t> seen;
        for (int64_t cx = Cell(x0); cx <= Cell(x1); ++cx) {
            for (int64_t cy = Cell(y0); cy <= Cell(y1); ++cy) {
                const auto found = cells_.find({cx, cy});
                if (found == cells_.end()) {
                    continue;
                }
                for (uint32_t index : found->second) {
                    const double t = Along(triangles_[index], from, d);
                    if (t > 0 && t <= reach) {
                        nearest = std::min(nearest, t);
                    }
                }
            }
        }
        return nearest;
    }

private:
    struct Triangle {
        Vec3 a, b, c;
    };
    static constexpr double kCell = 32;
    static int64_t Cell(double coordinate) {
        return static_cast<int64_t>(std::floor(coordinate / kCell));
    }

    // Where the ray meets the triangle, in units along it; 0 for nowhere.
    static double Along(const Triangle& t, const Vec3& o, const Vec3& d) {
        const double e1[3] = {t.b.x - t.a.x, t.b.y - t.a.y, t.b.z - t.a.z};
        const double e2[3] = {t.c.x - t.a.x, t.c.y - t.a.y, t.c.z - t.a.z};
        const double p[3] = {d.y * e2[2] - d.z * e2[1], d.z * e2[0] - d.x * e2[2],
                             d.x * e2[1] - d.y * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        if (std::fabs(det) < 1e-12) {
            return 0;
        }
        const double s[3] = {o.x - t.a.x, o.y - t.a.y, o.z - t.a.z};
        const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                             s[0] * e1[1] - s[1] * e1[0]};
        const double v = (d.x * q[0] + d.y * q[1] + d.z * q[2]) / det;
        if (u < 0 || v < 0 || u + v > 1) {
            return 0;
        }
        return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    }

    std::vector<Triangle> triangles_;
    std::map<std::pair<int64_t, int64_t>, std::vector<uint32_t>> cells_;
};

// The real zone from its archive, with the placements and lights in it and the models of
// zone-objects.wld (the object archive itself is not in the corpus).
class ZoneObjectsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path corpus = VELDMARK_CORPUS_DIR;
        if (!fs::exists(corpus / "zone.s3d") || !fs::exists(corpus / "zone-objects.wld")) {
            return;
        }
        ZoneOptions named;
        named.companions.models = (corpus / "zone-objects.wld").string();
        const Zone zone = OpenZone((corpus / "zone.s3d").string(), named);
        if (!zone.loaded()) {
            return;
        }
        const Companions& companions = zone.companions();
        EXPECT_TRUE(companions.errors.empty());
        EXPECT_TRUE(companions.notes.empty());
        built_ = std::make_unique<ModelResult>(
            BuildZoneModel(zone.file(), NoTextures(), companions.View(),
                           {.invisible = true, .textures = false, .keepParked = true}));
    }
    static void TearDownTestSuite() { built_.reset(); }
    void SetUp() override {
        if (!built_) {
            GTEST_SKIP() << "corpus files zone.s3d and zone-objects.wld are needed";
        }
    }

    static std::unique_ptr<ModelResult> built_;
};
std::unique_ptr<ModelResult> ZoneObjectsTest::built_;

// What the default build leaves out as parked: 30 pines, all at z = -32,768, far below the
// zone's lowest point (its height is 541 units); every other object stands within it.
TEST_F(ZoneObjectsTest, ThirtyPinesAreParkedFarBelowTheZone) {
    const ZoneModel& model = built_->model;
    float low = 0, high = 0;
    bool first = true;
    for (const Mesh& mesh : model.meshes) {
        for (const Vec3& p : mesh.positions) {
            low = first ? p.z : std::min(low, p.z);
            high = first ? p.z : std::max(high, p.z);
            first = false;
        }
    }
    size_t parked = 0;
    for (const Placement& placement : model.placements) {
        if (placement.position.z < low - (high - low)) {
            ++parked;
            EXPECT_NEAR(placement.position.z, -32768.0f, 1);
            EXPECT_THAT(model.objectModels[placement.model].name, testing::StartsWith("NEKPINE"));
        } else {
            EXPECT_GE(placement.position.z, low - 20) << placement.fragment;
        }
    }
    EXPECT_EQ(parked, 30u);
}

TEST_F(ZoneObjectsTest, PlacesEveryObjectAndLightOfTheZone) {
    const ZoneModel& model = built_->model;
    EXPECT_EQ(model.placements.size(), 2829u);
    EXPECT_EQ(model.objectModels.size(), 79u);
    EXPECT_EQ(model.lights.size(), 140u);
    EXPECT_EQ(built_->report.placements, 2829u);
    EXPECT_EQ(built_->report.objectModels, 79u);
    EXPECT_EQ(built_->report.lights, 140u);
    EXPECT_TRUE(built_->report.skipped.empty()) << built_->report.Problems().front();

    std::map<std::string, int> placed;
    for (const Placement& placement : model.placements) {
        ++placed[model.objectModels[placement.model].name];
        EXPECT_TRUE(placement.scale >= 0.1f && placement.scale <= 9.25f) << placement.fragment;
        EXPECT_EQ(placement.roll, 0);
    }
    EXPECT_EQ(placed["NEKPINE1_ACTORDEF"] + placed["NEKPINE2_ACTORDEF"], 2315);
    EXPECT_EQ(placed["TORCH1_ACTORDEF"], 65);
    // Two pines lean a little: 510 and 511 512ths of a turn.
    EXPECT_EQ(std::count_if(model.placements.begin(), model.placements.end(),
                            [](const Placement& p) { return p.pitch != 0; }),
              2);
    // The zone's 1,597 meshes and the 79 models' own.
    EXPECT_EQ(built_->report.meshes, 1597u + 79u);
    for (const Light& light : model.lights) {
        EXPECT_TRUE(light.radius >= 100 && light.radius <= 615) << light.fragment;
    }
}

// Torches hang on walls: the wall is behind each, along its model's -x. Were the heading
// turned the other way (or about another axis), most would face along or into their walls.
TEST_F(ZoneObjectsTest, TorchesHaveTheirBacksToTheWalls) {
    const ZoneModel& model = built_->model;
    const ZoneSurfaces zone(model);
    int torches = 0;
    int againstTheWall = 0;
    for (const Placement& placement : model.placements) {
        const ObjectModel& torch = model.objectModels[placement.model];
        if (torch.name != "TORCH1_ACTORDEF") {
            continue;
        }
        ++torches;
        float low = INFINITY, high = -INFINITY;
        for (const Vec3& p : torch.meshes.at(0).positions) {
            low = std::min(low, p.z);
            high = std::max(high, p.z);
        }
        const PlacementTransform transform(placement);
        const Vec3 centre = transform.Point({0, 0, (low + high) / 2});
        // Behind, in front, to the left and to the right of the torch, level.
        double distance[4];
        int k = 0;
        for (const Vec3 axis : {Vec3{-1, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, -1, 0}}) {
            const Vec3 d = transform.Normal(axis);
            distance[k++] = zone.Hit(centre, d, 40);
        }
        againstTheWall +=
            distance[0] < 5 && distance[0] < *std::min_element(distance + 1, distance + 4);
    }
    EXPECT_EQ(torches, 65);
    EXPECT_GE(againstTheWall, 62) << "of " << torches;
}

// Objects stand on the ground or on the platforms: below the lowest point of most of them
// (all but the pines, many of which stand on slopes), within 1.5 units, is a surface.
TEST_F(ZoneObjectsTest, ObjectsStandOnWhatIsBelowThem) {
    const ZoneModel& model = built_->model;
    const ZoneSurfaces zone(model);
    int objects = 0;
    int standing = 0;
    for (const Placement& placement : model.placements) {
        const ObjectModel& object = model.objectModels[placement.model];
        if (object.name.rfind("NEKPINE", 0) == 0) {
            continue;
        }
        ++objects;
        const PlacementTransform transform(placement);
        float low = INFINITY;
        for (const Vec3& p : object.meshes.at(0).positions) {
            low = std::min(low, transform.Point(p).z);
        }
        const Vec3 above{placement.position.x, placement.position.y, low + 1.5f};
        standing += zone.Hit(above, {0, 0, -1}, 3.0) <= 3.0;
    }
    EXPECT_EQ(objects, 514);
    EXPECT_GE(standing, 2 * objects / 3) << "of " << objects;
}

// The object archive beside the zone archive is found by itself. The corpus has its WLD only:
// the test makes the archive of it (without its bitmaps), beside a link to the zone archive.
TEST(ZoneObjectsFoundTest, TheObjectArchiveBesideTheZoneIsFoundByItself) {
    VELDMARK_CORPUS_FILE(zoneArchive, "zone.s3d");
    VELDMARK_CORPUS_FILE(objects, "zone-objects.wld");
    test::TempDir folder;
    fs::create_symlink(zoneArchive, folder / "gfaydark.s3d");
    ArchiveWriter writer;
    const std::string bytes = test::ReadFileText(objects);
    writer.Add("gfaydark_obj.wld", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    test::WriteFileBytes(folder / "gfaydark_obj.s3d", writer.Build());

    const Zone zone = OpenZone((folder / "gfaydark.s3d").string());
    ASSERT_TRUE(zone.loaded()) << zone.loadFailure().message;
    const WldFile& file = zone.file();
    const Companions& companions = zone.companions();
    EXPECT_TRUE(companions.errors.empty());
    EXPECT_TRUE(companions.notes.empty());
    EXPECT_EQ(companions.placements.name, (folder / "gfaydark.s3d").string() + ":objects.wld");
    EXPECT_EQ(companions.models.name, (folder / "gfaydark_obj.s3d").string() + ":gfaydark_obj.wld");
    EXPECT_EQ(companions.lights.name, (folder / "gfaydark.s3d").string() + ":lights.wld");

    // By default without the 30 pines parked below the zone.
    const ModelResult built = BuildZoneModel(file, NoTextures(), companions.View());
    EXPECT_EQ(built.model.placements.size(), 2799u);
    EXPECT_EQ(built.report.parked, 30u);
    EXPECT_EQ(built.model.objectModels.size(), 79u);
    EXPECT_EQ(built.model.lights.size(), 140u);
    // Nothing left out but the bitmaps, which neither archive gives here.
    for (const auto& skip : built.report.skipped.entries()) {
        EXPECT_EQ(skip.kind, ModelSkipKind::kBitmapMissing) << skip.first;
    }
}

TEST(ModelLibraryCorpusTest, TheZonesObjectModelsAndAFileOfModels) {
    struct Case {
        const char* file;
        size_t models;
        uint64_t skeletons;
        uint64_t others;  // sprites and meshes of the older form
    };
    const Case cases[] = {{"zone-objects.wld", 84, 0, 0}, {"models.wld", 85, 9, 61}};
    for (const Case& c : cases) {
        VELDMARK_CORPUS_FILE(path, c.file);
        WldFile file;
        ASSERT_TRUE(file.Load(path));
        const ModelResult built = BuildModelLibrary(file, NoTextures(), {.textures = false});
        EXPECT_EQ(built.model.objectModels.size(), c.models) << c.file;
        EXPECT_EQ(built.model.placements.size(), c.models) << c.file;
        EXPECT_EQ(built.report.skipped.Count(ModelSkipKind::kModelNeedsSkeleton), c.skeletons);
        EXPECT_EQ(built.report.skipped.Count(ModelSkipKind::kModelOfOtherKind), c.others);
        EXPECT_EQ(built.report.skipped.Count(ModelSkipKind::kModelChainBroken), 0u);
    }
}

}  // namespace
}  // namespace veldmark
