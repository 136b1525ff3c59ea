#include "tests/consumer/consumer_support.h"

#include <cctype>

#include "tools/zone_generator.h"
#include "wld/wld_file.h"

namespace veldmark::test {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

ModelResult SampleModel(const ModelOptions& options) {
    WldFile file;
    file.Load(MakeSampleZone());
    const std::vector<SampleBitmap> bitmaps = SampleBitmaps();
    return BuildZoneModel(
        file,
        [&bitmaps](std::string_view name) -> std::optional<std::vector<uint8_t>> {
            for (const SampleBitmap& bitmap : bitmaps) {
                if (SameName(bitmap.name, name)) {
                    return bitmap.bytes;
                }
            }
            return std::nullopt;
        },
        options);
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
