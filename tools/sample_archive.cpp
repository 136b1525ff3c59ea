/*
 * Packs the sample bitmaps, then the sample zone under the caller's name, into one archive image
 * in memory.
 */
#include "tools/sample_archive.h"

#include "tools/archive_writer.h"
#include "tools/zone_generator.h"

namespace veldmark {

std::vector<uint8_t> MakeSampleArchive(const std::string& wldName) {
    ArchiveWriter archive;
    for (SampleBitmap& bitmap : SampleBitmaps()) {
        archive.Add(std::move(bitmap.name), std::move(bitmap.bytes));
    }
    archive.Add(wldName, MakeSampleZone());
    return archive.Build();
}

}  // namespace veldmark
