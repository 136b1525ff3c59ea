#include "tests/consumer/consumer_support.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tools/zone_generator.h"
#include "wld/wld_file.h"
#include "zone/zone.h"

namespace veldmark::test {
ModelResult SampleModel(const ModelOptions& options) {
    WldFile file;
    file.Load(MakeSampleZone());
    return BuildZoneModel(file, FindSampleBitmap, options);
}

// The zone and its bitmaps, from its archive.
std::optional<ModelResult> RealZoneModel(const ModelOptions& options) {
    const auto path = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    ZoneOptions alone;
    alone.withCompanions = false;
    Zone zone = OpenZone(path.string(), alone);
    if (!zone.loaded()) {
        return std::nullopt;
    }
    return BuildZone(zone, {.model = options}).model;
}

std::optional<ModelResult> RealZoneWithObjects(const ModelOptions& options) {
    const std::filesystem::path corpus = VELDMARK_CORPUS_DIR;
    if (!std::filesystem::exists(corpus / "zone.s3d") ||
        !std::filesystem::exists(corpus / "zone-objects.wld")) {
        return std::nullopt;
    }
    ZoneOptions named;
    named.companions.models = (corpus / "zone-objects.wld").string();
    Zone zone = OpenZone((corpus / "zone.s3d").string(), named);
    if (!zone.loaded()) {
        return std::nullopt;
    }
    return BuildZone(zone, {.model = options}).model;
}

std::string WhyNoRealZone() {
    return "corpus files zone.s3d and zone-objects.wld are needed";
}

CommandOutput RunCommand(const std::string& command) {
    CommandOutput output;
    // The redirection binds to the last command of the string only: of "a; b", the errors of a
    // would bypass the pipe.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        output.text = "cannot run " + command;
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.text.append(buffer, got);
    }
    // A shell that cannot find the program still opens a pipe; the failure shows only here, as a
    // status other than 0.
    output.ok = pclose(pipe) == 0;
    return output;
}

Verdict Validate(const std::filesystem::path& file) {
    return Validate(std::vector<std::filesystem::path>{file});
}

Verdict Validate(const std::vector<std::filesystem::path>& files) {
    std::string command = std::string("'") + VELDMARK_NODE + "' '" + VELDMARK_SOURCE_DIR +
                          "/tools/validate_gltf.mjs' '" + VELDMARK_GLTF_VALIDATOR + "'";
    for (const std::filesystem::path& file : files) {
        command += " '" + file.string() + "'";
    }
    Verdict verdict;
    verdict.text = RunCommand(command).text;
    const std::string first = verdict.text.substr(0, verdict.text.find('\n'));
    const auto counts = nlohmann::json::parse(first, nullptr, false);
    if (counts.is_object()) {
        verdict.errors = counts.value("errors", -1);
        verdict.warnings = counts.value("warnings", -1);
        verdict.unused = counts.value("unused", -1);
    }
    return verdict;
}

bool ValidatorPresent() {
    return !std::string(VELDMARK_NODE).empty() &&
           std::filesystem::exists(std::filesystem::path(VELDMARK_GLTF_VALIDATOR) / "index.js");
}

}  // namespace veldmark::test
