// The Khronos glTF Validator on what the glTF writer makes: no error, no warning.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "gltf/gltf_writer.h"
#include "tests/consumer/consumer_support.h"

namespace veldmark {
namespace {

struct Verdict {
    int errors = -1;
    int warnings = -1;
    std::string text;  // everything the script printed
};

// Runs tools/validate_gltf.mjs on `file`.
Verdict Validate(const std::filesystem::path& file) {
    const std::string command = std::string("'") + VELDMARK_NODE + "' '" + VELDMARK_SOURCE_DIR +
                                "/tools/validate_gltf.mjs' '" + VELDMARK_GLTF_VALIDATOR + "' '" +
                                file.string() + "'";
    Verdict verdict;
    verdict.text = test::RunCommand(command).text;
    const std::string first = verdict.text.substr(0, verdict.text.find('\n'));
    const auto counts = nlohmann::json::parse(first, nullptr, false);
    if (counts.is_object()) {
        verdict.errors = counts.value("errors", -1);
        verdict.warnings = counts.value("warnings", -1);
    }
    return verdict;
}

class ValidatorTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(VELDMARK_NODE).empty() ||
            !std::filesystem::exists(std::filesystem::path(VELDMARK_GLTF_VALIDATOR) / "index.js")) {
            GTEST_SKIP() << "node or the gltf-validator package is absent: run tools/setup.sh";
        }
    }

    // Both kinds of file, with the default options and with every option.
    void ExpectValid(const ZoneModel& model) {
        const TextureFiles textures = EncodeTextures(model);
        for (bool binary : {true, false}) {
            for (bool everything : {false, true}) {
                GltfOptions options;
                options.binary = binary;
                options.invisible = options.vertexColours = options.collision = everything;
                const auto target = folder_ / (binary ? "zone.glb" : "zone.gltf");
                ASSERT_TRUE(WriteGltf(model, textures, target, options).ok());
                const Verdict verdict = Validate(target);
                EXPECT_EQ(verdict.errors, 0) << target << " " << everything << "\n" << verdict.text;
                EXPECT_EQ(verdict.warnings, 0) << target << " " << everything << "\n"
                                               << verdict.text;
            }
        }
    }

    test::TempDir folder_;
};

TEST_F(ValidatorTest, SampleZone) {
    const ModelResult sample = test::SampleModel({.invisible = true, .vertexColours = true});
    ASSERT_FALSE(sample.model.textures.empty());
    ExpectValid(sample.model);
}

TEST_F(ValidatorTest, RealZone) {
    const auto zone = test::RealZoneModel({.invisible = true, .vertexColours = true});
    if (!zone) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    ExpectValid(zone->model);
}

}  // namespace
}  // namespace veldmark
