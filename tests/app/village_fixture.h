// A zone with its objects and lights as the game ships them, for the window's tests.
#pragma once

#include <filesystem>
#include <vector>

#include "tests/character_file_fixture.h"
#include "tests/objects_fixture.h"
#include "tools/archive_writer.h"
#include "tools/zone_generator.h"

namespace veldmark::test {

// FOLDER/village.s3d: the sample zone as village.wld, its bitmaps, objects.wld (a CRATE placed
// twice, the second turned a quarter, and a TABLE) and lights.wld (one light); and
// FOLDER/village_obj.s3d, the object archive beside it, with the two models and their bitmap.
class Village {
public:
    explicit Village(const std::filesystem::path& folder)
        : zone(folder / "village.s3d"), models(folder / "village_obj.s3d") {
        objects.Model("CRATE", Wedge(), {"CRATE.BMP"});
        objects.Model("TABLE", Wedge({0, 0, 1}), {"CRATE.BMP"});
        objects.Place("CRATE", {-10, 5, 0});
        objects.Place("CRATE", {5, -10, 0}, {128, 0, 0});
        objects.Place("TABLE", {12, 12, 0}, {0, 0, 0}, 2);
        objects.Light({0, 0, 10}, 50);
        WriteZone(objects.placements.Build());
        ArchiveWriter archive;
        archive.Add("village_obj.wld", objects.models.Build())
            .Add("crate.bmp", AnyBitmap()("CRATE.BMP").value());
        WriteFileBytes(models, archive.Build());
    }

    // Writes the zone archive anew with `placements` as its objects.wld.
    void WriteZone(std::vector<uint8_t> placements) const {
        ArchiveWriter archive;
        for (SampleBitmap& bitmap : SampleBitmaps()) {
            archive.Add(std::move(bitmap.name), std::move(bitmap.bytes));
        }
        archive.Add("village.wld", MakeSampleZone())
            .Add("objects.wld", std::move(placements))
            .Add("lights.wld", objects.lights.Build());
        WriteFileBytes(zone, archive.Build());
    }

    std::filesystem::path zone;
    std::filesystem::path models;
    ObjectsFixture objects;
};

// FOLDER/NAME_chr.s3d, a character archive: NAME_chr.wld with ORC (a walk and an idle), GOL
// (no animations of its own) and BOX (a mesh alone), and their bitmaps.
inline std::filesystem::path WriteCharacterArchive(const std::filesystem::path& folder,
                                                   const std::string& name) {
    CharacterFileFixture characters;
    characters.Model("ORC", true);
    characters.Model("GOL", false);
    characters.Static("BOX");
    const std::filesystem::path path = folder / (name + "_chr.s3d");
    WriteFileBytes(path, ArchiveWriter()
                             .Add(name + "_chr.wld", characters.Build())
                             .Add("orc.bmp", AnyBitmap()("ORC.BMP").value())
                             .Add("gol.bmp", AnyBitmap()("GOL.BMP").value())
                             .Add("box.bmp", AnyBitmap()("BOX.BMP").value())
                             .Build());
    return path;
}

}  // namespace veldmark::test
