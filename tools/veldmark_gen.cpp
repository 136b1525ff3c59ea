// Writes the bundled sample zone (as a WLD file, or as a zone archive with its bitmaps when OUT
// ends in .s3d), or a large terrain zone for benchmarks.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/archive_writer.h"
#include "tools/sample_archive.h"
#include "tools/zone_generator.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // The flush pushes out bytes that the stream still buffers, so a late write error shows here.
    // A path that could not be opened is caught here too, since writes to an unopened stream fail.
    if (!file.flush()) {
        std::fprintf(stderr, "veldmark-gen: %s: cannot write the file\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes synthetic WLD zones: the bundled sample, or terrain of a given size."};
    std::string output;
    uint64_t triangles = 0;
    bool bitmaps = false;
    app.add_option("OUT", output, "The WLD file to write, or a zone archive (.s3d)")->required();
    app.add_option("--triangles", triangles,
                   "Write a terrain zone of exactly this many triangles instead of the sample");
    app.add_flag("--bitmaps", bitmaps,
                 "Also write the bitmaps that the sample's materials name, beside OUT");
    CLI11_PARSE(app, argc, argv);

    const std::filesystem::path path(output);
    const bool archive = path.extension() == ".s3d";
    const std::string entry = path.stem().string() + ".wld";
    // A terrain named .s3d is a zone archive of its one WLD entry, as the name says.
    const std::vector<uint8_t> image =
        triangles > 0 && archive
            ? veldmark::ArchiveWriter().Add(entry, veldmark::MakeTerrainZone(triangles)).Build()
        : triangles > 0 ? veldmark::MakeTerrainZone(triangles)
        : archive       ? veldmark::MakeSampleArchive(entry)
                        : veldmark::MakeSampleZone();
    if (!WriteFile(output, image)) {
        return 1;
    }
    if (bitmaps) {
        const std::filesystem::path folder = std::filesystem::path(output).parent_path();
        for (const veldmark::SampleBitmap& bitmap : veldmark::SampleBitmaps()) {
            if (!WriteFile(folder / bitmap.name, bitmap.bytes)) {
                return 1;
            }
        }
    }
    return 0;
}
