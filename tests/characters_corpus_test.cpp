// The character room on the real files: the zone's character file, a file of items and a
// character archive with a static model. Where a figure can be had from the file without the
// room (the convention of the quaternions, the lowest point of a walk), the test computes it
// on its own from the fragments and compares.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "characters/build_characters.h"
#include "characters/pose.h"
#include "tests/test_support.h"
#include "tools/character_checks.h"
#include "wld/fragments/data07_2d.h"
#include "wld/fragments/data10_11.h"
#include "wld/fragments/data12_13.h"
#include "wld/fragments/data14.h"
#include "wld/fragments/data36.h"
#include "zone/zone.h"

namespace veldmark {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

const CharacterModel& ModelOf(const CharacterSet& set, const std::string& code) {
    for (const CharacterModel& model : set.models) {
        if (model.code == code) {
            return model;
        }
    }
    ADD_FAILURE() << "no model " << code;
    static const CharacterModel none;
    return none;
}

const Animation* AnimationOf(const CharacterModel& model, const std::string& code) {
    for (const Animation& animation : model.animations) {
        if (animation.code == code) {
            return &animation;
        }
    }
    return nullptr;
}

// One load of the character file and one build, for all the tests below.
class CharacterFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto path = std::filesystem::path(VELDMARK_CORPUS_DIR) / "characters.wld";
        if (std::filesystem::exists(path) && file_.Load(path)) {
            result_ = BuildCharacters(file_, NoTextures());
        }
    }
    void SetUp() override {
        VELDMARK_CORPUS_FILE(path, "characters.wld");
        ASSERT_FALSE(result_.set.empty());
    }
    static WldFile file_;
    static CharacterResult result_;
};
WldFile CharacterFileTest::file_;
CharacterResult CharacterFileTest::result_;

TEST_F(CharacterFileTest, EighteenModelsOfTwoToSeventyOneBonesEveryVertexWithOneBone) {
    const CharacterSet& set = result_.set;
    EXPECT_EQ(CheckCharacters(set), "");
    ASSERT_EQ(set.models.size(), 18u);
    size_t fewest = 1000, most = 0, meshes = 0;
    for (const CharacterModel& model : set.models) {
        fewest = std::min(fewest, model.bones.size());
        most = std::max(most, model.bones.size());
        EXPECT_FALSE(model.meshes.empty()) << model.code;
        for (const auto* list : {&model.meshes, &model.alternateHeads}) {
            for (const SkinnedMesh& mesh : *list) {
                ++meshes;
                EXPECT_EQ(mesh.attachedTo, -1);
                EXPECT_EQ(mesh.joints.size(), mesh.mesh.positions.size()) << mesh.mesh.name;
            }
        }
        for (uint32_t point : model.attachmentPoints) {
            EXPECT_TRUE(model.bones[point].name.ends_with("_POINT_DAG")) << model.bones[point].name;
        }
    }
    EXPECT_EQ(fewest, 2u);
    EXPECT_EQ(most, 71u);
    EXPECT_EQ(meshes, 37u);  // every mesh of the file
    const auto& skipped = result_.report.skipped;
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kRunsWrongTotal), 0u);
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kRunBeyondBones), 0u);
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kFrameInvalid), 0u);
    // ORC's hands: R_POINT, L_POINT and HEAD_POINT.
    std::vector<std::string> points;
    const CharacterModel& orc = ModelOf(set, "ORC");
    for (uint32_t point : orc.attachmentPoints) {
        points.push_back(orc.bones[point].name);
    }
    EXPECT_THAT(points,
                UnorderedElementsAre("ORCR_POINT_DAG", "ORCL_POINT_DAG", "ORCHEAD_POINT_DAG"));
    // UNI's two chains WINGL1-3 keep both, renamed.
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kBoneNameTwice), 3u);
}

// The stored corners wind clockwise about the normals turned with their bones, as the zone's
// do; built, they wind counter-clockwise about the rest pose's normals.
TEST_F(CharacterFileTest, TrianglesWindCounterClockwiseAboutTheirNormalsAtRest) {
    size_t along = 0, all = 0;
    for (const CharacterModel& model : result_.set.models) {
        for (const SkinnedMesh& skinned : model.meshes) {
            const Mesh& mesh = skinned.mesh;
            for (const Primitive& primitive : mesh.primitives) {
                for (size_t t = 0; t < primitive.indices.size(); t += 3) {
                    const Vec3& a = mesh.positions[primitive.indices[t]];
                    const Vec3& b = mesh.positions[primitive.indices[t + 1]];
                    const Vec3& c = mesh.positions[primitive.indices[t + 2]];
                    const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
                    const double v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
                    const double face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                            u[0] * v[1] - u[1] * v[0]};
                    double dot = 0;
                    for (size_t k = 0; k < 3; ++k) {
                        const Vec3& n = mesh.normals[primitive.indices[t + k]];
                        dot += face[0] * n.x + face[1] * n.y + face[2] * n.z;
                    }
                    along += dot > 0;
                    ++all;
                }
            }
        }
    }
    EXPECT_EQ(all, 9769u);  // every triangle of the skin meshes
    EXPECT_GT(static_cast<double>(along) / static_cast<double>(all), 0.97);
}

TEST_F(CharacterFileTest, FiveAlternateHeadsAndTheTextureVariants) {
    std::vector<std::string> heads;
    for (const CharacterModel& model : result_.set.models) {
        for (const SkinnedMesh& head : model.alternateHeads) {
            EXPECT_TRUE(head.mesh.name.starts_with(model.code + "HE")) << head.mesh.name;
            heads.push_back(head.mesh.name);
        }
    }
    EXPECT_THAT(heads, UnorderedElementsAre("FEMHE01_DMSPRITEDEF", "GOLHE01_DMSPRITEDEF",
                                            "GFMHE01_DMSPRITEDEF", "UNIHE01_DMSPRITEDEF",
                                            "WOLHE01_DMSPRITEDEF"));
    // 157 materials are in no palette; 155 of them are variants of a material that is.
    EXPECT_EQ(result_.set.materials.size(), 380u - 157u);
    size_t variants = 0;
    bool bat = false;
    for (const MaterialVariants& entry : result_.set.variants) {
        variants += entry.variants.size();
        if (result_.set.materials[entry.material].name == "BATHE0001_MDF") {
            bat = std::find(entry.variants.begin(), entry.variants.end(), "BATHE0101_MDF") !=
                  entry.variants.end();
        }
    }
    EXPECT_EQ(variants, 155u);
    EXPECT_TRUE(bat);
}

TEST_F(CharacterFileTest, AnimationsByNameWithTheirPitfalls) {
    std::set<std::string> codes;
    size_t own = 0, borrowed = 0;
    for (const CharacterModel& model : result_.set.models) {
        for (const Animation& animation : model.animations) {
            codes.insert(animation.code);
            (animation.source == model.code ? own : borrowed) += 1;
        }
    }
    // The file's tracks make 100 (model, code) animations: 83 of models in the file, 8 of GIA
    // (which GOL borrows), 8 of DRK and 1 of BOX01, whose skeletons are not here.
    EXPECT_EQ(own, 83u);
    EXPECT_EQ(borrowed, 16u);
    EXPECT_EQ(codes.size(), 13u);
    EXPECT_EQ(result_.report.animations, 99u);
    for (const auto& [model, lender] : {std::pair{"GOL", "GIA"}, std::pair{"PIF", "FAF"}}) {
        const CharacterModel& borrower = ModelOf(result_.set, model);
        ASSERT_EQ(borrower.animations.size(), 8u) << model;
        for (const Animation& animation : borrower.animations) {
            EXPECT_EQ(animation.source, lender);
        }
    }
    const auto& skipped = result_.report.skipped;
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kModelWithoutAnimation), 5u);  // BRF BRM FEM GFF GFM
    // DRK's 365 and BOX01's track, and 3 of GIA's for bones that GOL lacks.
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kTrackWithoutSkeleton), 365u + 1 + 3);
    // BAT 60 (10 an animation), DRI 49, WOL 28, UNI 8, WIL 2.
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kTrackWithoutBone), 147u);
    // WOL's second set of L02: 27 tracks, and its L02WOL_TRACK, whose place L02L01_WOL_TRACK
    // took as the first of the set.
    EXPECT_EQ(skipped.Count(CharacterSkipKind::kTrackNameRepeated), 28u);

    const CharacterModel& wol = ModelOf(result_.set, "WOL");
    const Animation* run = AnimationOf(wol, "L02");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->frames, 10u);           // the first set's; the second has 13
    EXPECT_EQ(run->bones.at(0).bone, 0u);  // L02L01_WOL_TRACK poses the root
    const CharacterModel& orc = ModelOf(result_.set, "ORC");
    const Animation* walk = AnimationOf(orc, "L01");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->description, "walk");
    EXPECT_EQ(walk->frames, 10u);
    EXPECT_NEAR(walk->seconds, 0.9f, 1e-6);  // 100 ms a frame
    // Bones without keys: the attachment points and the second finger joints.
    std::set<std::string> still;
    for (size_t b = 0, k = 0; b < orc.bones.size(); ++b) {
        if (k < walk->bones.size() && walk->bones[k].bone == b) {
            ++k;
        } else {
            still.insert(orc.bones[b].name);
        }
    }
    EXPECT_THAT(still, UnorderedElementsAre("ORCR_POINT_DAG", "ORCL_POINT_DAG", "ORCHEAD_POINT_DAG",
                                            "ORCFI_R2_DAG", "ORCFI_L2_DAG"));
}

TEST_F(CharacterFileTest, BrmStandsSixPointThreeOneTallAndSymmetricAtRest) {
    const CharacterModel& brm = ModelOf(result_.set, "BRM");
    Vec3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    for (const SkinnedMesh& mesh : brm.meshes) {
        for (const Vec3& p : mesh.mesh.positions) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    }
    const float height = high.z - low.z;
    EXPECT_NEAR(height, 6.31f, 0.01f);
    // Left to right is y: models face +x.
    EXPECT_LT(std::fabs(high.y + low.y), 0.01f * height);
    // The feet below the origin.
    EXPECT_GT(low.z, -3.4f);
    EXPECT_LT(low.z, -1.7f);
}

// Posing from the fragments alone: the rest of each bone is frame 0 of its own track, an
// animation's frame f of the track CODE + that track's name; quaternions (w, x, y, z) taken as
// they stand, or conjugated.
class FilePose {
public:
    using Matrix = std::array<std::array<double, 4>, 4>;

    FilePose(const WldFile& file, const std::string& actor) : file_(file) {
        for (uint32_t i = 1; i < file.entryCount(); ++i) {
            const EQWldDataFragment* fragment = file.fragments[i].get();
            if (fragment->type == Data13::kType && fragment->name) {
                tracks_.emplace(*fragment->name, dynamic_cast<const Data13*>(fragment));
            }
            if (fragment->type == Data14::kType && fragment->name == actor) {
                const auto* use = dynamic_cast<const Data11*>(
                    dynamic_cast<const Data14*>(fragment)->references[0].target);
                skeleton_ = dynamic_cast<const Data10*>(use->fragment1.target);
            }
        }
        parents_.assign(skeleton_->entries.size(), -1);
        for (size_t b = 0; b < skeleton_->entries.size(); ++b) {
            for (uint32_t child : skeleton_->entries[b].words) {
                parents_[child] = static_cast<int>(b);
            }
        }
    }

    // Every skin vertex in the pose, in the order of the skin list and the meshes' vertices.
    std::vector<std::array<double, 3>> Vertices(const std::string& code, size_t frame,
                                                bool conjugate) const {
        std::vector<Matrix> world(parents_.size());
        for (size_t b = 0; b < parents_.size(); ++b) {
            const auto* own = dynamic_cast<const Data13*>(skeleton_->entries[b].fragment1.target);
            const Data13* track = own;
            if (!code.empty()) {
                const auto found = tracks_.find(code + *own->name);
                track = found != tracks_.end() ? found->second : own;
            }
            const auto* definition = dynamic_cast<const Data12*>(track->reference.target);
            const Matrix local =
                Local(*definition, std::min(frame, definition->frameCount() - 1), conjugate);
            world[b] = parents_[b] < 0 ? local : Multiply(world[parents_[b]], local);
        }
        std::vector<std::array<double, 3>> points;
        for (const FragmentRef& skin : skeleton_->references) {
            const auto* mesh = dynamic_cast<const Data36*>(
                dynamic_cast<const Data2D*>(skin.target)->reference.target);
            const double divisor = std::ldexp(1.0, mesh->scaleShift);
            size_t vertex = 0;
            for (size_t r = 0; r < mesh->list6.size() / 4; ++r) {
                uint16_t run[2];
                std::memcpy(run, mesh->list6.data() + 4 * r, sizeof run);
                for (uint16_t k = 0; k < run[0]; ++k, ++vertex) {
                    const MeshVertex v = mesh->vertices[vertex];
                    const double p[3] = {mesh->centreX + v.x / divisor,
                                         mesh->centreY + v.y / divisor,
                                         mesh->centreZ + v.z / divisor};
                    const Matrix& m = world[run[1]];
                    points.push_back({m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2] + m[0][3],
                                      m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2] + m[1][3],
                                      m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2] + m[2][3]});
                }
            }
        }
        return points;
    }

private:
    static Matrix Local(const Data12& definition, size_t frame, bool conjugate) {
        int16_t words[8];
        std::memcpy(words, definition.list1.data() + 16 * frame, sizeof words);
        double w = words[0] / 16384.0, x = words[1] / 16384.0, y = words[2] / 16384.0,
               z = words[3] / 16384.0;
        if (conjugate) {
            x = -x, y = -y, z = -z;
        }
        const double n = std::sqrt(w * w + x * x + y * y + z * z);
        w /= n, x /= n, y /= n, z /= n;
        const double s = words[7] / 256.0;
        return {{{s * (1 - 2 * (y * y + z * z)), s * 2 * (x * y - w * z), s * 2 * (x * z + w * y),
                  words[4] / 256.0},
                 {s * 2 * (x * y + w * z), s * (1 - 2 * (x * x + z * z)), s * 2 * (y * z - w * x),
                  words[5] / 256.0},
                 {s * 2 * (x * z - w * y), s * 2 * (y * z + w * x), s * (1 - 2 * (x * x + y * y)),
                  words[6] / 256.0},
                 {0, 0, 0, 1}}};
    }
    static Matrix Multiply(const Matrix& a, const Matrix& b) {
        Matrix c{};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                for (int k = 0; k < 4; ++k) {
                    c[i][j] += a[i][k] * b[k][j];
                }
            }
        }
        return c;
    }

    const WldFile& file_;
    const Data10* skeleton_ = nullptr;
    std::vector<int> parents_;
    std::map<std::string, const Data13*> tracks_;  // the first of each name
};

double LowestSpread(const FilePose& pose, const std::string& code, size_t frames, bool conjugate) {
    double lowest = 1e9, highest = -1e9;
    for (size_t f = 0; f < frames; ++f) {
        double low = 1e9;
        for (const auto& p : pose.Vertices(code, f, conjugate)) {
            low = std::min(low, p[2]);
        }
        lowest = std::min(lowest, low);
        highest = std::max(highest, low);
    }
    return highest - lowest;
}

TEST_F(CharacterFileTest, TheLowestPointOfOrcsWalkHardlyMovesWithTheQuaternionAsItStands) {
    const FilePose pose(file_, "ORC_ACTORDEF");
    EXPECT_LT(LowestSpread(pose, "L01", 10, false), 0.3);
    // The same with the room's rest pose and pose function.
    const CharacterModel& orc = ModelOf(result_.set, "ORC");
    const Animation* walk = AnimationOf(orc, "L01");
    ASSERT_NE(walk, nullptr);
    double lowest = 1e9, highest = -1e9;
    for (uint32_t f = 0; f < walk->frames; ++f) {
        const std::vector<Matrix4> joints = JointMatrices(orc, walk, 0.1f * static_cast<float>(f));
        double low = 1e9;
        for (const SkinnedMesh& mesh : orc.meshes) {
            for (size_t i = 0; i < mesh.mesh.positions.size(); ++i) {
                low =
                    std::min<double>(low, Apply(joints[mesh.joints[i]], mesh.mesh.positions[i]).z);
            }
        }
        lowest = std::min(lowest, low);
        highest = std::max(highest, low);
    }
    EXPECT_LT(highest - lowest, 0.3);
    // The conjugate makes the feet swim: the figure tells the two conventions apart.
    EXPECT_GT(LowestSpread(pose, "L01", 10, true), 0.39);
}

TEST_F(CharacterFileTest, ThePoseFunctionPutsTheVerticesWhereTheFilesTracksDo) {
    for (const auto& [model, code] : {std::pair{"ORC", "L01"}, std::pair{"WOL", "L02"},
                                      std::pair{"UNI", "L01"}, std::pair{"BRM", ""}}) {
        const CharacterModel& built = ModelOf(result_.set, model);
        const Animation* animation = *code ? AnimationOf(built, code) : nullptr;
        ASSERT_TRUE(!*code || animation != nullptr) << model << code;
        const size_t frame = animation != nullptr ? 4 : 0;
        const std::vector<Matrix4> joints =
            JointMatrices(built, animation, animation != nullptr ? 0.4f : 0.0f);
        const auto expected =
            FilePose(file_, std::string(model) + "_ACTORDEF").Vertices(code, frame, false);
        size_t v = 0;
        double worst = 0;
        for (const SkinnedMesh& mesh : built.meshes) {
            for (size_t i = 0; i < mesh.mesh.positions.size(); ++i, ++v) {
                ASSERT_LT(v, expected.size());
                const Vec3 p = Apply(joints[mesh.joints[i]], mesh.mesh.positions[i]);
                worst =
                    std::max({worst, std::fabs(p.x - expected[v][0]),
                              std::fabs(p.y - expected[v][1]), std::fabs(p.z - expected[v][2])});
            }
        }
        EXPECT_EQ(v, expected.size()) << model;
        EXPECT_LT(worst, 1e-3) << model << " " << code;
    }
}

TEST(CharacterModelsFileTest, ItemsHangFromOneBone) {
    VELDMARK_CORPUS_FILE(path, "models.wld");
    WldFile file;
    ASSERT_TRUE(file.Load(path));
    const CharacterResult result = BuildCharacters(file, NoTextures());
    EXPECT_EQ(CheckCharacters(result.set), "");
    // 15 skeletons: 9 that actors use, 6 that none does.
    EXPECT_EQ(result.set.models.size(), 9u);
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kSkeletonWithoutActor), 6u);
    std::vector<std::string> attached;
    for (const CharacterModel& model : result.set.models) {
        for (const SkinnedMesh& mesh : model.meshes) {
            if (mesh.attachedTo >= 0) {
                EXPECT_TRUE(mesh.joints.empty());
                attached.push_back(model.code + ":" + model.bones[mesh.attachedTo].name);
            }
        }
    }
    EXPECT_THAT(attached, ElementsAre("IT2:2HNSWORD_DAG", "IT36:IT36_O_DAG", "IT46:WANDWOOD_DAG",
                                      "IT47:WIZSTAFF_DAG", "IT48:LANTERN01_DAG"));
    // The rest are models of meshes and sprites: the model library builds those.
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kNotACharacter), 146u);
}

TEST(CharacterArchiveTest, AStaticModelIsNoCharacter) {
    VELDMARK_CORPUS_FILE(path, "butcher2_chr.s3d");
    const Zone zone = OpenZone(path.string() + ":butcher2_chr.wld", {.withCompanions = false});
    ASSERT_TRUE(zone.opened()) << zone.error().message;
    ASSERT_TRUE(zone.loaded());
    const WldFile& file = zone.file();
    const CharacterResult result = BuildCharacters(file, NoTextures());
    EXPECT_TRUE(result.set.empty());
    EXPECT_EQ(result.report.skipped.Count(CharacterSkipKind::kNotACharacter), 1u);
    EXPECT_EQ(BuildModelLibrary(file, NoTextures()).model.objectModels.size(), 1u);
}

}  // namespace
}  // namespace veldmark
