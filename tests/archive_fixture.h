#pragma once

#include <numeric>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/test_support.h"
#include "tools/archive_writer.h"
#include "tools/zone_generator.h"

namespace veldmark::test {

// Bytes that begin as each kind of content does, and go on long enough to fill a few blocks.
inline std::vector<uint8_t> Content(std::string_view magic, size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<uint8_t>((state >> 16) % 7);  // compressible, but not trivially
    }
    std::copy(magic.begin(), magic.begin() + std::min(magic.size(), size), bytes.begin());
    return bytes;
}
inline std::vector<uint8_t> BmpBytes(size_t size = 17464) {
    return Content("BM", size);
}
inline std::vector<uint8_t> DdsBytes(size_t size = 20000) {
    return Content("DDS ", size);
}

// The sample zone (it holds a BSP tree) and a WLD file of one placement-like fragment (none).
inline std::vector<uint8_t> ZoneWld() {
    return MakeSampleZone();
}
inline std::vector<uint8_t> TreelessWld() {
    WldBuilder wld;
    wld.Fragment(0x15, BodyWriter().I32(wld.String("PLACEMENT")).Zeros(40));
    return wld.Build();
}

// An archive of a zone's usual kinds of entry.
inline ArchiveWriter ZoneArchive() {
    ArchiveWriter writer;
    writer.Add("palette.bmp", BmpBytes(17460))
        .Add("texture.bmp", DdsBytes())
        .Add("empty.txt", {})
        .Add("zone.wld", ZoneWld())
        .Add("objects.wld", TreelessWld());
    return writer;
}

struct OpenedArchive {
    Archive archive;
    ArchiveError error;
    std::vector<std::string> Warnings() const { return archive.warnings().Lines(); }
};

inline std::unique_ptr<OpenedArchive> OpenBytes(std::vector<uint8_t> bytes,
                                                const ArchiveOptions& options = {}) {
    auto opened = std::make_unique<OpenedArchive>();
    opened->error = opened->archive.Open(std::move(bytes), "test.s3d", options);
    return opened;
}

inline std::vector<uint8_t> Inflated(const Archive& archive, const ArchiveEntry& entry) {
    std::vector<uint8_t> bytes;
    const ArchiveError error = archive.Inflate(entry, bytes);
    EXPECT_TRUE(error.ok()) << error.message;
    return bytes;
}

}  // namespace veldmark::test
