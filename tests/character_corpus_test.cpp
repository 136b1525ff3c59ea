// The real characters, posed from the GLB's own accessors by the tests' poser, against the
// vertices that the file's tracks give.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "characters/build_characters.h"
#include "gltf/character_gltf.h"
#include "tests/glb_poser.h"
#include "tests/test_support.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

using test::GlbPoser;
using test::Point;

// T R S in doubles, apart from the characters' own pose functions.
struct Pose {
    std::array<double, 3> t{};
    std::array<double, 4> q{0, 0, 0, 1};  // x, y, z, w
    double s = 1;
};

std::array<double, 3> Turn(const std::array<double, 4>& q, const std::array<double, 3>& v) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    return {r[0][0] * v[0] + r[0][1] * v[1] + r[0][2] * v[2],
            r[1][0] * v[0] + r[1][1] * v[1] + r[1][2] * v[2],
            r[2][0] * v[0] + r[2][1] * v[1] + r[2][2] * v[2]};
}

Pose PoseOf(const BoneTransform& bone) {
    const Quaternion& q = bone.rotation;
    const double length =
        std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
    return {{bone.translation.x, bone.translation.y, bone.translation.z},
            {q.x / length, q.y / length, q.z / length, q.w / length},
            bone.scale};
}

std::array<double, 3> ApplyPose(const Pose& pose, const std::array<double, 3>& p) {
    const std::array<double, 3> r = Turn(pose.q, {p[0] * pose.s, p[1] * pose.s, p[2] * pose.s});
    return {pose.t[0] + r[0], pose.t[1] + r[1], pose.t[2] + r[2]};
}

std::array<double, 3> UndoPose(const Pose& pose, const std::array<double, 3>& p) {
    const std::array<double, 4> back{-pose.q[0], -pose.q[1], -pose.q[2], pose.q[3]};
    const std::array<double, 3> r =
        Turn(back, {p[0] - pose.t[0], p[1] - pose.t[1], p[2] - pose.t[2]});
    return {r[0] / pose.s, r[1] / pose.s, r[2] / pose.s};
}

Pose Then(const Pose& parent, const Pose& child) {
    const auto& a = parent.q;
    const auto& b = child.q;
    return {ApplyPose(parent, child.t),
            {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
             a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
             a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
             a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]},
            parent.s * child.s};
}

// Each bone's world pose with the animation's frame `frame` (none: the rest pose); a bone
// without keys keeps its rest pose.
std::vector<Pose> WorldPoses(const CharacterModel& model, const Animation* animation,
                             size_t frame) {
    std::vector<Pose> local;
    for (const Bone& bone : model.bones) {
        local.push_back(PoseOf(bone.rest));
    }
    if (animation != nullptr) {
        for (const BoneKeys& keys : animation->bones) {
            if (!keys.poses.empty()) {
                local[keys.bone] = PoseOf(keys.poses[std::min(frame, keys.poses.size() - 1)]);
            }
        }
    }
    std::vector<Pose> world;
    for (size_t b = 0; b < local.size(); ++b) {
        const int32_t parent = model.bones[b].parent;
        world.push_back(parent >= 0 ? Then(world[static_cast<size_t>(parent)], local[b])
                                    : local[b]);
    }
    return world;
}

// The vertices of the model's skinned meshes in that frame, turned y up as glTF has them.
std::vector<Point> FromTracks(const CharacterModel& model, const Animation* animation,
                              size_t frame) {
    const std::vector<Pose> rest = WorldPoses(model, nullptr, 0);
    const std::vector<Pose> posed = WorldPoses(model, animation, frame);
    std::vector<Point> points;
    for (const SkinnedMesh& mesh : model.meshes) {
        for (size_t v = 0; v < mesh.mesh.positions.size(); ++v) {
            const Vec3& p = mesh.mesh.positions[v];
            const uint16_t bone = mesh.joints[v];
            const auto at = ApplyPose(posed[bone], UndoPose(rest[bone], {p.x, p.y, p.z}));
            points.push_back({at[0], at[2], -at[1]});
        }
    }
    return points;
}

class CharacterCorpusTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto path = std::filesystem::path(VELDMARK_CORPUS_DIR) / "characters.wld";
        if (!std::filesystem::exists(path)) {
            return;
        }
        const std::string text = test::ReadFileText(path);
        WldFile file;
        file.Load(std::vector<uint8_t>(text.begin(), text.end()));
        built_ = std::make_unique<CharacterSet>(
            BuildCharacters(file, NoTextures(), {.textures = false}).set);
    }
    static void TearDownTestSuite() { built_.reset(); }
    void SetUp() override {
        VELDMARK_CORPUS_FILE(path, "characters.wld");
        ASSERT_NE(built_, nullptr);
    }

    // The model alone, written and read back.
    static std::pair<const CharacterModel*, GlbPoser> Written(const std::string& code) {
        CharacterSet one;
        one.materials = built_->materials;
        const CharacterModel* model = nullptr;
        for (const CharacterModel& candidate : built_->models) {
            if (candidate.code == code) {
                model = &candidate;
                one.models.push_back(candidate);
            }
        }
        GlbPoser poser;
        EXPECT_NE(model, nullptr) << code;
        if (model != nullptr) {
            poser.Read(GlbBytes(MakeCharacterGltf(one, TextureFiles{}, {}, code)));
        }
        return {model, std::move(poser)};
    }

    // Every skinned vertex of the model in the GLB, at `time` into `animation` (-1: rest).
    static std::vector<Point> FromGlb(const CharacterModel& model, const GlbPoser& glb,
                                      int animation, double time) {
        std::vector<Point> points;
        for (const SkinnedMesh& mesh : model.meshes) {
            const int node = glb.Find("nodes", mesh.mesh.name);
            EXPECT_GE(node, 0) << mesh.mesh.name;
            if (node >= 0) {
                for (const Point& p : glb.SkinnedVertices(node, animation, time)) {
                    points.push_back(p);
                }
            }
        }
        return points;
    }

    static const Animation* AnimationOf(const CharacterModel& model, const std::string& code) {
        for (const Animation& animation : model.animations) {
            if (animation.code == code) {
                return &animation;
            }
        }
        ADD_FAILURE() << model.code << " has no " << code;
        return nullptr;
    }

    static inline std::unique_ptr<CharacterSet> built_;
};

double Distance(const Point& a, const Point& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_F(CharacterCorpusTest, PosedAsTheTracksPoseThemAtRestAndAtFrame4) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ORC", "L01"}, {"WOL", "L02"}, {"UNI", "L01"}};
    for (const auto& [code, walk] : cases) {
        const auto [model, glb] = Written(code);
        ASSERT_NE(model, nullptr);
        const Animation* animation = AnimationOf(*model, walk);
        ASSERT_NE(animation, nullptr);
        const int index = glb.Find("animations", walk);
        ASSERT_GE(index, 0) << code << " " << walk;
        const double time = glb.Times(index).at(4);
        EXPECT_NEAR(time, 0.4, 1e-6) << "10 frames a second";
        for (const bool rest : {true, false}) {
            const std::vector<Point> expected = FromTracks(*model, rest ? nullptr : animation, 4);
            const std::vector<Point> actual = FromGlb(*model, glb, rest ? -1 : index, time);
            ASSERT_EQ(actual.size(), expected.size()) << code;
            double worst = 0;
            for (size_t i = 0; i < actual.size(); ++i) {
                worst = std::max(worst, Distance(actual[i], expected[i]));
            }
            EXPECT_LT(worst, 1e-3) << code << " " << walk << (rest ? " at rest" : " frame 4");
        }
    }
}

TEST_F(CharacterCorpusTest, BrmStandsItsHeightAndIsSymmetric) {
    const auto [model, glb] = Written("BRM");
    ASSERT_NE(model, nullptr);
    const std::vector<Point> points = FromGlb(*model, glb, -1, 0);
    ASSERT_FALSE(points.empty());
    double low = INFINITY, high = -INFINITY, left = INFINITY, right = -INFINITY;
    for (const Point& p : points) {
        low = std::min(low, p[1]);
        high = std::max(high, p[1]);
        left = std::min(left, p[2]);  // the file's y, across the model (it faces +x)
        right = std::max(right, p[2]);
    }
    EXPECT_NEAR(high - low, 6.31, 0.01);
    EXPECT_LT(std::abs(left + right) / 2, 0.01 * (high - low));
}

// With the quaternions taken as they stand the feet stay on the ground through the walk; with
// their conjugates they would swing by more than a unit.
TEST_F(CharacterCorpusTest, OrcsFeetStayLevelThroughItsWalk) {
    const auto [model, glb] = Written("ORC");
    ASSERT_NE(model, nullptr);
    const int walk = glb.Find("animations", "L01");
    ASSERT_GE(walk, 0);
    double lowest = INFINITY, highest = -INFINITY;
    for (const float time : glb.Times(walk)) {
        double low = INFINITY;
        for (const Point& p : FromGlb(*model, glb, walk, time)) {
            low = std::min(low, p[1]);
        }
        lowest = std::min(lowest, low);
        highest = std::max(highest, low);
    }
    EXPECT_LT(highest - lowest, 0.3);
}

}  // namespace
}  // namespace veldmark
