#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// A consumer that is not on this machine: under CI (the environment variable CI set) the test
// fails, for CI must run every consumer; elsewhere it skips with the reason.
#define VELDMARK_CONSUMER_MISSING(reason)                                       \
    do {                                                                        \
        const char* ci = std::getenv("CI");                                     \
        if (ci != nullptr && *ci != '\0') {                                     \
            FAIL() << (reason) << " (CI is set: every consumer must be there)"; \
        }                                                                       \
        GTEST_SKIP() << (reason);                                               \
    } while (false)

// What a shell command printed, standard error included, and whether it ended with status 0.
struct CommandOutput {
    std::string text;
    bool ok = false;
};
CommandOutput RunCommand(const std::string& command);

// What the Khronos glTF Validator finds in a file (tools/validate_gltf.mjs).
struct Verdict {
    int errors = -1;
    int warnings = -1;
    int unused = -1;   // UNUSED_OBJECT infos: something written that nothing uses
    std::string text;  // everything the script printed: a line per error, warning and info
};
Verdict Validate(const std::filesystem::path& file);
// Several files in one run: the counts of them all.
Verdict Validate(const std::vector<std::filesystem::path>& files);
// Whether node and the validator's package are there.
bool ValidatorPresent();

}  // namespace veldmark::test
