// The library in a few lines: open a zone (a WLD file or a zone archive, with the objects and
// lights found beside it), build its textured model and write it as one GLB file, as
// `veldmark-cli export ZONE OUT.glb` does.
#include <cstdio>
#include <filesystem>
#include <string>

#include "gltf/gltf_writer.h"
#include "zone/zone.h"

int main(int argc, char** argv) {
    using namespace veldmark;
    const auto fail = [](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    };
    if (argc != 3) {
        return fail("usage: zone_to_glb ZONE OUT.glb") + 1;
    }
    Zone zone = OpenZone(argv[1]);
    if (!zone.opened()) {
        return fail(zone.error().message);
    }
    if (!zone.loaded()) {
        return fail(zone.loadFailure().message);
    }
    const BuiltZone built = BuildZone(zone, {.model = ModelOptions{}});
    GltfOptions options;
    options.name = std::filesystem::path(argv[1]).stem().string();
    const Result<GltfReport, OutputError> written =
        WriteGltf(built.model.model, EncodeTextures(built.model.model), argv[2], options);
    return written.ok() ? 0 : fail(written.failure().message);
}
