// The GLB export of the real zone as the command makes it, `export gfaydark.s3d out.glb` (the
// zone archive with its bitmaps, objects.wld and lights.wld, no object archive beside it),
// against the plain OBJ export of the zone's WLD extracted to a file, `export zone.wld
// out.obj`, in one process and in turns, best of several runs each; then the steps of the GLB
// export one by one. process_bench measures both as whole processes.
//
//   model_bench                  VELDMARK_BENCH_DIR=DIR: where the files go (/dev/shm)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "bench/best_of.h"
#include "cli/commands.h"
#include "gltf/gltf_writer.h"
#include "model/build_model.h"
#include "wld/wld_file.h"
#include "zone/zone.h"

namespace {

namespace fs = std::filesystem;
using namespace veldmark;

constexpr int kRuns = 15;

// The best time of kRuns runs, each writing `output` anew.
double SecondsOf(const std::function<void()>& work, const fs::path& output = {}) {
    return bench::SecondsOf(work, kRuns, output);
}

using veldmark::bench::Check;

}  // namespace

int main() {
    const fs::path corpus = VELDMARK_CORPUS_DIR;
    if (!fs::exists(corpus / "zone.s3d") || !fs::exists(corpus / "zone.wld")) {
        std::printf("model_bench: zone.s3d and zone.wld are needed in %s\n", corpus.c_str());
        return 0;
    }
    const fs::path work = bench::WorkFolder("veldmark-model-bench");
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path archive = work / "gfaydark.s3d";
    const fs::path wld = work / "zone.wld";
    fs::copy_file(corpus / "zone.s3d", archive);
    fs::copy_file(corpus / "zone.wld", wld);

    const fs::path obj = work / "zone.obj";
    const fs::path glb = work / "zone.glb";
    auto exportOf = [](const fs::path& input, const fs::path& output) {
        return [input, output] {
            cli::ExportOptions options;
            options.inputs = {input.string(), output.string()};
            std::ostringstream out, err;
            Check(cli::Export(options, out, err) == 0, "an export");
        };
    };
    const auto [wholeGlb, plainObj] =
        bench::InTurns(exportOf(archive, glb), glb, exportOf(wld, obj), obj, kRuns);

    // The steps, as the command takes them: the zone opened and loaded (OpenZone), alone and
    // with its companions read on their thread meanwhile; the regions' model, without and with
    // the zone's one source of bitmaps; the whole build (BuildZone).
    ZoneOptions alone;
    alone.withCompanions = false;
    const double load =
        SecondsOf([&] { Check(OpenZone(archive.string(), alone).loaded(), "loading"); });
    const double loadAndCompanions = SecondsOf([&] {
        const Zone opened = OpenZone(archive.string());
        Check(opened.loaded(), "loading");
        opened.companions();
    });
    Zone zone = OpenZone(archive.string());
    Check(zone.loaded(), "loading");
    const WldFile& file = zone.file();
    const double model =
        SecondsOf([&] { BuildZoneModel(file, NoTextures(), {.textures = false}); });
    const double modelAndBitmaps = SecondsOf([&] { BuildZoneModel(file, zone.bitmaps()); });
    ModelResult built;
    const double wholeBuild =
        SecondsOf([&] { built = BuildZone(zone, {.model = ModelOptions{}}).model; });
    TextureFiles pngs;
    const double encode = SecondsOf([&] { pngs = EncodeTextures(built.model); });
    const double encodeOneThread = bench::SecondsOf([&] { EncodeTextures(built.model, 1, 1); }, 5);
    const double make = SecondsOf([&] { MakeGltf(built.model, pngs, {}, "gfaydark"); });
    const double write =
        SecondsOf([&] { Check(WriteGltf(built.model, pngs, glb, {}).ok(), "GLB"); }, glb);
    uint64_t pngBytes = 0;
    uint64_t rgbaBytes = 0;
    for (size_t i = 0; i < pngs.pngs.size(); ++i) {
        pngBytes += pngs.pngs[i].size();
        rgbaBytes += built.model.textures[i].image.rgba.size();
    }

    auto ms = [](double seconds) { return seconds * 1e3; };
    std::printf("real zone: gfaydark.s3d, %zu textures from the archive\n",
                built.model.textures.size());
    std::printf("  plain OBJ export of zone.wld (load, tree, write): %8.1f ms\n", ms(plainObj));
    std::printf(
        "  whole GLB export of gfaydark.s3d:                 %8.1f ms   %.2f times the OBJ "
        "export (target: at most 2)\n",
        ms(wholeGlb), wholeGlb / plainObj);
    std::printf(
        "  steps: open and load %.1f ms (with the companions on their thread %.1f), model %.1f "
        "ms, bitmaps (inflate, decode) %.1f ms, the whole build with objects and lights %.1f "
        "ms, encode %.1f ms (one thread %.1f), writing %.1f ms (of which the document and "
        "buffer %.1f)\n",
        ms(load), ms(loadAndCompanions), ms(model), ms(modelAndBitmaps - model), ms(wholeBuild),
        ms(encode), ms(encodeOneThread), ms(write), ms(make));
    std::printf("  PNG: %.2f MiB for %.2f MiB of RGBA; GLB %.2f MiB, OBJ %.2f MiB\n",
                pngBytes / 1048576.0, rgbaBytes / 1048576.0, fs::file_size(glb) / 1048576.0,
                fs::file_size(obj) / 1048576.0);
    fs::remove_all(work);
    return 0;
}
