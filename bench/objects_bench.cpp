// The GLB export of the real zone with its objects and lights against the same export without
// them, in one run and in turns, as the command line makes them: the zone archive (its
// bitmaps, objects.wld and lights.wld) and the object archive beside it. The corpus has the
// object archive's WLD only (zone-objects.wld): the bench makes the archive of it, once
// without bitmaps (what the corpus gives) and once with a stand-in bitmap of 128 x 128 for each
// of the 130 files its materials name (what the game's archive holds). Each figure is the best
// of several runs; then the steps of the export with objects, and the sizes of the GLB files.
//
//   objects_bench                VELDMARK_BENCH_DIR=DIR: where the files go (/dev/shm)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "bench/best_of.h"
#include "bench/stand_ins.h"
#include "cli/commands.h"
#include "gltf/gltf_writer.h"
#include "model/build_model.h"
#include "tools/archive_writer.h"
#include "tools/bitmap_writer.h"
#include "wld/wld_file.h"
#include "zone/zone.h"

namespace {

namespace fs = std::filesystem;
using namespace veldmark;

constexpr int kRuns = 15;

using veldmark::bench::Check;

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main() {
    const fs::path corpus = VELDMARK_CORPUS_DIR;
    if (!fs::exists(corpus / "zone.s3d") || !fs::exists(corpus / "zone-objects.wld")) {
        std::printf("objects_bench: zone.s3d and zone-objects.wld are needed in %s\n",
                    corpus.c_str());
        return 0;
    }
    const fs::path work = bench::WorkFolder("veldmark-objects-bench");
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path zone = work / "gfaydark.s3d";
    fs::copy_file(corpus / "zone.s3d", zone);
    const std::vector<uint8_t> models = ReadAll(corpus / "zone-objects.wld");
    const fs::path objectArchive = work / "gfaydark_obj.s3d";

    auto exportTo = [&zone](const fs::path& output, bool objects) {
        cli::ExportOptions options;
        options.inputs = {zone.string(), output.string()};
        options.noObjects = options.noLights = !objects;
        std::ostringstream out, err;
        Check(cli::Export(options, out, err) == 0, "an export");
    };
    const fs::path without = work / "without.glb";
    const fs::path with = work / "with.glb";
    std::printf("real zone (zone.s3d and an object archive of zone-objects.wld)\n");
    for (const bool bitmaps : {false, true}) {
        {
            std::ofstream out(objectArchive, std::ios::binary | std::ios::trunc);
            const std::vector<uint8_t> archive =
                bench::ObjectArchive("gfaydark_obj.wld", models, bitmaps);
            out.write(reinterpret_cast<const char*>(archive.data()),
                      static_cast<std::streamsize>(archive.size()));
        }
        const auto [plain, objects] = bench::InTurns([&] { exportTo(without, false); }, without,
                                                     [&] { exportTo(with, true); }, with, kRuns);
        const double sizeWithout = static_cast<double>(fs::file_size(without));
        const double sizeWith = static_cast<double>(fs::file_size(with));
        std::printf("  object archive %s bitmaps:\n", bitmaps ? "with its 130" : "without");
        std::printf("    GLB without objects and lights: %7.1f ms, %6.2f MiB\n", plain * 1e3,
                    sizeWithout / 1048576);
        std::printf(
            "    GLB with 2829 objects, 140 lights: %7.1f ms, %6.2f MiB   time %.2f times "
            "(target: at most 1.3), size %.2f times (target: at most 1.5)\n",
            objects * 1e3, sizeWith / 1048576, objects / plain, sizeWith / sizeWithout);
    }

    // The steps of the export with objects (the object archive with its bitmaps).
    // As the command opens the zone: alone, and with its companions read on their thread.
    ZoneOptions alone;
    alone.withCompanions = false;
    const double load =
        bench::SecondsOf([&] { Check(OpenZone(zone.string(), alone).loaded(), "loading"); }, kRuns);
    const double loadAndCompanions = bench::SecondsOf(
        [&] {
            const Zone opened = OpenZone(zone.string());
            Check(opened.loaded(), "loading");
            opened.companions();
        },
        kRuns);
    const Zone opened = OpenZone(zone.string());
    Check(opened.loaded(), "loading");
    const WldFile& file = opened.file();
    const ZoneObjects objects = opened.Objects();
    const TextureSource& zoneBitmaps = opened.bitmaps();
    const double zoneModel = bench::SecondsOf(
        [&] { BuildZoneModel(file, zoneBitmaps, ZoneObjects{}, {.textures = false}); }, kRuns);
    const double objectModel = bench::SecondsOf(
        [&] { BuildZoneModel(file, zoneBitmaps, objects, {.textures = false}); }, kRuns);
    ModelResult built;
    const double withTextures =
        bench::SecondsOf([&] { built = BuildZoneModel(file, zoneBitmaps, objects); }, kRuns);
    TextureFiles pngs;
    const double encode = bench::SecondsOf([&] { pngs = EncodeTextures(built.model); }, kRuns);
    const double make = bench::SecondsOf([&] { MakeGltf(built.model, pngs, {}, "zone"); }, kRuns);
    auto ms = [](double seconds) { return seconds * 1e3; };
    std::printf(
        "  steps with objects: open and load %.1f ms, with the companions (objects.wld, "
        "lights.wld, the object archive) on their thread %.1f ms, model %.1f ms (the zone alone "
        "%.1f), textures %.1f ms (decode %.1f, "
        "encode %.1f), document %.1f ms\n",
        ms(load), ms(loadAndCompanions), ms(objectModel), ms(zoneModel),
        ms(withTextures - objectModel + encode), ms(withTextures - objectModel), ms(encode),
        ms(make));
    fs::remove_all(work);
    return 0;
}
