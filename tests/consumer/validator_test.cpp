// The Khronos glTF Validator on what the glTF writer makes: no error, no warning.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "gltf/gltf_writer.h"
#include "tests/consumer/consumer_support.h"

namespace veldmark {
namespace {

class ValidatorTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::ValidatorPresent()) {
            VELDMARK_CONSUMER_MISSING(
                "node or the gltf-validator package is absent: run tools/setup.sh");
        }
    }

    // The textures that only later frames of animated materials show: glTF has no animated
    // texture, the frames are in the material's extras, and the validator finds these unused.
    static int AnimationFramesOnly(const ZoneModel& model) {
        std::set<uint32_t> first, later;
        for (const Material& material : model.materials) {
            for (size_t frame = 0; frame < material.frames.size(); ++frame) {
                (frame == 0 ? first : later).insert(material.frames[frame]);
            }
        }
        return static_cast<int>(std::count_if(later.begin(), later.end(), [&](uint32_t texture) {
            return first.count(texture) == 0;
        }));
    }

    // Both kinds of file, with the default options and with every option: no error, no
    // warning, and nothing unused but the textures of animation frames.
    void ExpectValid(const ZoneModel& model) {
        const TextureFiles textures = EncodeTextures(model);
        for (bool binary : {true, false}) {
            for (bool everything : {false, true}) {
                GltfOptions options;
                options.binary = binary;
                options.invisible = options.vertexColours = options.collision = everything;
                const auto target = folder_ / (binary ? "zone.glb" : "zone.gltf");
                ASSERT_TRUE(WriteGltf(model, textures, target, options).ok());
                const test::Verdict verdict = test::Validate(target);
                EXPECT_EQ(verdict.errors, 0) << target << " " << everything << "\n" << verdict.text;
                EXPECT_EQ(verdict.warnings, 0) << target << " " << everything << "\n"
                                               << verdict.text;
                EXPECT_EQ(verdict.unused, AnimationFramesOnly(model))
                    << target << " " << everything << "\n"
                    << verdict.text;
            }
        }
    }

    test::TempDir folder_;
};

TEST_F(ValidatorTest, SampleZone) {
    const ModelResult sample = test::SampleModel({.invisible = true, .vertexColours = true});
    ASSERT_FALSE(sample.model.textures.empty());
    ASSERT_EQ(AnimationFramesOnly(sample.model), 1);  // the water's second frame
    ExpectValid(sample.model);
}

TEST_F(ValidatorTest, RealZone) {
    const auto zone = test::RealZoneModel({.invisible = true, .vertexColours = true});
    if (!zone) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    ASSERT_EQ(AnimationFramesOnly(zone->model), 0);  // so nothing at all is unused
    ExpectValid(zone->model);
}

TEST_F(ValidatorTest, RealZoneWithObjectsAndLights) {
    const auto zone = test::RealZoneWithObjects({.invisible = true, .vertexColours = true});
    if (!zone) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    ASSERT_EQ(zone->model.placements.size(), 2799u);
    ASSERT_EQ(zone->report.parked, 30u);
    ASSERT_EQ(zone->model.lights.size(), 140u);
    ExpectValid(zone->model);
}

// Scales of 0, of no bound and below 0, turns of many turns, lights of no colour or too much:
// bounded, never inf or NaN, and valid.
TEST_F(ValidatorTest, PlacementsAndLightsPastWhatRealFilesHold) {
    ModelResult sample = test::SampleModel();
    ZoneModel& model = sample.model;
    ObjectModel object;
    object.name = "ROCK_ACTORDEF";
    object.meshes.push_back(model.meshes.at(0));
    model.objectModels.push_back(object);
    uint32_t fragment = 0;
    // Five scales by three headings give 15 placements, fragments 1 to 15; the lights below go on
    // with 16 to 18. 3.4e38 is just under the largest float, so even doubling it overflows to
    // infinity, as does adding 3e38 to itself in the positions.
    for (const float scale : {0.0f, 1e30f, -2.0f, 3.4e38f, 1e-30f}) {
        for (const float heading : {0.0f, 1e8f, -359.296875f}) {
            Placement placement;
            placement.fragment = ++fragment;
            placement.position = {3e38f, -3e38f, 1};
            placement.heading = heading;
            placement.pitch = heading / 3;
            placement.scale = scale;
            model.placements.push_back(placement);
        }
    }
    for (const float level : {0.0f, -1.0f, 3e38f}) {
        Light light;
        light.fragment = ++fragment;
        light.name = "LIGHT";
        light.position = {-3e38f, 0, 3e38f};
        light.radius = 3e38f;
        // One component below 0, one above 1 and one between them, so that each light needs both
        // ends of the range handled.
        light.colour = {-1, 2, 0.5f};
        light.level = level;
        model.lights.push_back(light);
    }
    ExpectValid(model);
}

}  // namespace
}  // namespace veldmark
