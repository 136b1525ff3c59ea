#include "tests/consumer/consumer_support.h"

#include "archive/wld_input.h"
#include "tools/zone_generator.h"
#include "wld/wld_file.h"

namespace veldmark::test {
ModelResult SampleModel(const ModelOptions& options) {
    WldFile file;
    file.Load(MakeSampleZone());
    return BuildZoneModel(file, FindSampleBitmap, options);
}

// The zone and its bitmaps, from its archive.
std::optional<ModelResult> RealZoneModel(const ModelOptions& options) {
    const auto path = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
    ZoneInput zone;
    WldFile file;
    if (!std::filesystem::exists(path) || !zone.Open(path.string()) || !zone.Load(file, {})) {
        return std::nullopt;
    }
    return BuildZoneModel(file, zone.BitmapsOf(FolderTextureSource), options);
}

std::string WhyNoRealZone() {
    return "corpus file zone.s3d is absent";
}

}  // namespace veldmark::test
