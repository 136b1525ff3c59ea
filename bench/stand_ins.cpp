#include "bench/stand_ins.h"

#include <set>
#include <span>

#include "archive/archive.h"
#include "bench/best_of.h"
#include "model/build_model.h"
#include "tools/archive_writer.h"
#include "tools/bitmap_writer.h"
#include "wld/wld_file.h"

namespace veldmark::bench {

std::vector<uint8_t> StandInBitmap(uint32_t seed) {
    BmpFields bitmap;
    bitmap.width = bitmap.height = 128;
    for (int i = 0; i < 256; ++i) {
        bitmap.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3 / 4),
                                  static_cast<uint8_t>(i / 2)});
    }
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < 128 * 128; ++i) {
        noise = noise * 1664525u + 1013904223u;
        bitmap.pixels.push_back(static_cast<uint8_t>((i / 128 + seed) * 3 + (noise >> 29)));
    }
    return WriteBmp8(bitmap);
}

namespace {

// The bitmaps that the materials of the models of `wld` name.
std::set<std::string> BitmapsNamed(const std::vector<uint8_t>& wld) {
    WldFile file;
    Check(file.Load(std::span<const uint8_t>(wld)), "loading the models");
    const ModelResult names = BuildModelLibrary(file, NoTextures(), {.textures = false});
    std::set<std::string> files;
    for (const Material& material : names.model.materials) {
        files.insert(material.frameFiles.begin(), material.frameFiles.end());
    }
    return files;
}

}  // namespace

std::vector<uint8_t> ObjectArchive(const std::string& wldName, const std::vector<uint8_t>& wld,
                                   bool bitmaps) {
    ArchiveWriter archive;
    archive.Add(wldName, wld);
    if (bitmaps) {
        uint32_t seed = 0;
        for (const std::string& name : BitmapsNamed(wld)) {
            archive.Add(name, StandInBitmap(++seed));
        }
    }
    return archive.Build();
}

std::vector<uint8_t> ObjectArchive(const std::string& wldName, const std::vector<uint8_t>& wld,
                                   const Archive& realBitmaps) {
    ArchiveWriter archive;
    archive.Add(wldName, wld);
    uint32_t seed = 0;
    for (const std::string& name : BitmapsNamed(wld)) {
        const ArchiveEntry* real = realBitmaps.Find(name);
        std::vector<uint8_t> bytes;
        if (real == nullptr || !realBitmaps.Inflate(*real, bytes).ok()) {
            bytes = StandInBitmap(++seed);
        }
        archive.Add(name, std::move(bytes));
    }
    return archive.Build();
}

}  // namespace veldmark::bench
