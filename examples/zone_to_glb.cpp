// The library in a few lines: open a zone (a WLD file or a zone archive), build its textured
// model and write it as one GLB file, as `veldmark-cli export ZONE OUT.glb` does without the
// zone's objects and lights.
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive/wld_input.h"
#include "gltf/gltf_writer.h"
#include "model/build_model.h"
#include "wld/wld_file.h"

int main(int argc, char** argv) {
    using namespace veldmark;
    const auto fail = [](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    };
    if (argc != 3) {
        return fail("usage: zone_to_glb ZONE OUT.glb") + 1;
    }
    ZoneInput zone;
    WldFile file;
    if (!zone.Open(argv[1])) {
        return fail(zone.error().message);
    }
    if (!zone.Load(file, LoadOptions{})) {
        return fail(zone.name() + ": " + file.report().Describe());
    }
    const ModelResult built = BuildZoneModel(file, zone.BitmapsOf(FolderTextureSource));
    GltfOptions options;
    options.name = std::filesystem::path(argv[1]).stem().string();
    const OutputResult written =
        WriteGltf(built.model, EncodeTextures(built.model), argv[2], options);
    return written.ok() ? 0 : fail(written.message);
}
