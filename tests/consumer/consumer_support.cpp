#include "tests/consumer/consumer_support.h"

#include "tools/zone_generator.h"
#include "wld/wld_file.h"

namespace veldmark::test {
ModelResult SampleModel(const ModelOptions& options) {
    WldFile file;
    file.Load(MakeSampleZone());
    return BuildZoneModel(file, FindSampleBitmap, options);
}

// The zone's bitmaps are in its archive, zone.s3d; until the archive can be read here, the
// real zone's consumers are tested without them.
std::optional<ModelResult> RealZoneModel(const ModelOptions& options) {
    const auto path = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.wld";
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    WldFile file;
    file.Load(path);
    return BuildZoneModel(file, NoTextures(), options);
}

std::string WhyNoRealZone() {
    return "corpus file zone.wld is absent";
}

}  // namespace veldmark::test
