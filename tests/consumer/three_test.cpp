// three.js, the web's most used glTF viewer, in headless Chromium (tools/render_three.mjs): the
// default GLB of the sample and of the real zone with its objects and lights loads without a
// word on the page's console, covers the share of the canvas that its bounds say, and is
// neither blown out nor black.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "gltf/gltf_writer.h"
#include "tests/consumer/consumer_support.h"

namespace veldmark {
namespace {

using Json = nlohmann::json;

// The browser: VELDMARK_CHROMIUM in the environment, else the one CMake found on PATH.
std::string Chromium() {
    const char* named = std::getenv("VELDMARK_CHROMIUM");
    return named != nullptr && *named != '\0' ? named : VELDMARK_CHROMIUM;
}

// What is missing to run the browser, or nothing.
std::string WhatIsMissing() {
    const std::filesystem::path modules =
        std::filesystem::path(VELDMARK_GLTF_VALIDATOR).parent_path();
    if (std::string(VELDMARK_NODE).empty()) {
        return "node is absent";
    }
    if (Chromium().empty() || !std::filesystem::exists(Chromium())) {
        return "chromium is absent (apt-get install chromium, or set VELDMARK_CHROMIUM)";
    }
    for (const char* package : {"three", "puppeteer-core"}) {
        if (!std::filesystem::exists(modules / package / "package.json")) {
            return std::string("the npm package ") + package + " is absent from " +
                   modules.string();
        }
    }
    return {};
}

// Chromium's own word when it composites a WebGL canvas without a GPU; not the page's.
bool IsChromiumsOwn(const std::string& message) {
    return message.find("GL Driver Message (OpenGL, Performance") != std::string::npos &&
           message.find("GPU stall due to ReadPixels") != std::string::npos;
}

class ThreeTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = WhatIsMissing(); !missing.empty()) {
            if (std::getenv("CI") != nullptr) {
                FAIL() << missing << ": tools/setup.sh installs it";
            }
            GTEST_SKIP() << missing << ": run tools/setup.sh";
        }
    }

    // Writes the model's default GLB and renders it; the script's verdict.
    Json Render(const ZoneModel& model) {
        const auto glb = folder_ / "zone.glb";
        EXPECT_TRUE(WriteGltf(model, EncodeTextures(model), glb, {}).ok());
        const std::string modules =
            std::filesystem::path(VELDMARK_GLTF_VALIDATOR).parent_path().string();
        const test::CommandOutput run =
            test::RunCommand(std::string("'") + VELDMARK_NODE + "' '" + VELDMARK_SOURCE_DIR +
                             "/tools/render_three.mjs' '" + modules + "' '" + Chromium() + "' '" +
                             glb.string() + "'");
        const std::string last = run.text.substr(run.text.rfind('{'));
        Json verdict = Json::parse(last, nullptr, false);
        EXPECT_TRUE(run.ok && verdict.is_object()) << run.text;
        return verdict.is_object() ? verdict : Json::object();
    }

    void ExpectShownWell(const Json& verdict, size_t lights) {
        for (const std::string message : verdict.value("messages", Json::array())) {
            EXPECT_TRUE(IsChromiumsOwn(message)) << message;
        }
        EXPECT_EQ(verdict.value("lights", -1), static_cast<int>(lights));
        // Framed on the bounds, the zone fills a good part of their picture and never more:
        // something far outside the zone (objects parked below it) shrinks it to a speck.
        const double covered = verdict.value("coveredShare", 0.0);
        const double bounds = verdict.value("boundsShare", 0.0);
        EXPECT_GT(bounds, 0.1) << verdict;
        EXPECT_LE(covered, bounds + 0.01) << verdict;
        EXPECT_GE(covered, 0.25 * bounds) << verdict;
        // Lit, neither blown out nor black.
        EXPECT_LT(verdict.value("blownShare", 1.0), 0.01) << verdict;
        EXPECT_LT(verdict.value("blackShare", 1.0), 0.2) << verdict;
        EXPECT_GT(verdict.value("meanLight", 0.0), 0.03) << verdict;
        EXPECT_LT(verdict.value("meanLight", 1.0), 0.8) << verdict;
    }

    test::TempDir folder_;
};

TEST_F(ThreeTest, SampleZone) {
    const ModelResult sample = test::SampleModel();
    ExpectShownWell(Render(sample.model), sample.model.lights.size());
}

// Its 140 lights in every shader make the one frame take SwiftShader about 10 seconds.
TEST_F(ThreeTest, RealZoneWithObjectsAndLights) {
    const auto zone = test::RealZoneWithObjects();
    if (!zone) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    ASSERT_EQ(zone->model.lights.size(), 140u);
    ExpectShownWell(Render(zone->model), 140);
}

}  // namespace
}  // namespace veldmark
