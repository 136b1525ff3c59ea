#pragma once

#include <filesystem>
#include <string>

#include "model/build_model.h"
#include "tests/test_support.h"

namespace veldmark::test {

// The sample zone's model, its bitmaps from the generator.
ModelResult SampleModel(const ModelOptions& options = {});

// The real zone's model with its textures, or none (the test skips) when the corpus or the
// zone's bitmaps cannot be had.
std::optional<ModelResult> RealZoneModel(const ModelOptions& options = {});
// The same with the zone's objects and lights: the placements and lights of its archive, the
// models of zone-objects.wld (untextured: the object archive is not in the corpus).
std::optional<ModelResult> RealZoneWithObjects(const ModelOptions& options = {});
// Why RealZoneModel gives none.
std::string WhyNoRealZone();

// Whether the tests run in CI (the environment variable CI is set), where tools/setup.sh has
// installed every consumer: a consumer that is missing there fails its tests.
bool InCi();

// Ends a test whose consumer is missing: it fails in CI, and skips with `why` elsewhere. For
// SetUp or a test's body.
#define VELDMARK_CONSUMER_MISSING(why)                                                 \
    do {                                                                               \
        if (::veldmark::test::InCi()) {                                                \
            FAIL() << (why) << " (CI is set: tools/setup.sh installs every consumer)"; \
        }                                                                              \
        GTEST_SKIP() << (why);                                                         \
    } while (false)

// What a shell command printed, standard error included, and whether it ended with status 0.
struct CommandOutput {
    std::string text;
    bool ok = false;
};
CommandOutput RunCommand(const std::string& command);

}  // namespace veldmark::test
