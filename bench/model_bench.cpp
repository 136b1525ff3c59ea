// The whole GLB export of the real zone against the plain OBJ export of the same zone, in one
// run: the command line's OBJ export (load, build the tree, write), and its GLB export (load,
// build the model with its bitmaps, decode them, encode them as PNG, write), with its split.
// Each figure is the best of several runs; the two whole exports are run in turns.
//
// The zone's bitmaps are in its archive (zone.s3d). Until the archive reader is part of the
// program, the bench reads zone.wld and takes the bitmaps from a folder: one 8-bit bitmap of
// the size the zone's files have (128 x 128) for each file that its materials name, with
// smooth shades and noise, as textures of the ground have.
//
//   model_bench                  VELDMARK_BENCH_DIR=DIR: where the files go (/dev/shm)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "bench/best_of.h"
#include "cli/commands.h"
#include "gltf/gltf_writer.h"
#include "model/build_model.h"
#include "tools/bitmap_writer.h"
#include "wld/wld_file.h"

namespace {

namespace fs = std::filesystem;
using namespace veldmark;

constexpr int kRuns = 15;

// The best time of kRuns runs, each writing `output` anew.
double SecondsOf(const std::function<void()>& work, const fs::path& output = {}) {
    return bench::SecondsOf(work, kRuns, output);
}

using veldmark::bench::Check;

// A 128 x 128 bitmap of 256 shades: slow waves and a little noise.
std::vector<uint8_t> StandInBitmap(uint32_t seed) {
    BmpFields bitmap;
    bitmap.width = bitmap.height = 128;
    for (int i = 0; i < 256; ++i) {
        bitmap.palette.push_back({static_cast<uint8_t>(i / 2 + 40), static_cast<uint8_t>(i * 3 / 4),
                                  static_cast<uint8_t>(i / 3)});
    }
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < 128; ++y) {
        for (uint32_t x = 0; x < 128; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double wave = std::sin((x + seed) / 9.0) * std::cos((y + 2 * seed) / 13.0);
            bitmap.pixels.push_back(
                static_cast<uint8_t>(std::clamp(128 + 90 * wave + (noise >> 28), 0.0, 255.0)));
        }
    }
    return WriteBmp8(bitmap);
}

}  // namespace

int main() {
    const fs::path input = fs::path(VELDMARK_CORPUS_DIR) / "zone.wld";
    if (!fs::exists(input)) {
        std::printf("model_bench: %s is absent\n", input.c_str());
        return 0;
    }
    const fs::path work = bench::WorkFolder("veldmark-model-bench");
    fs::create_directories(work);
    const fs::path bitmaps = work / "bitmaps";
    fs::create_directories(bitmaps);

    // The bitmaps the zone's materials name.
    {
        WldFile file;
        Check(file.Load(input), "loading the zone");
        const ModelResult names = BuildZoneModel(file, NoTextures(), {.textures = false});
        uint32_t seed = 0;
        for (const Material& material : names.model.materials) {
            for (const std::string& name : material.frameFiles) {
                const std::vector<uint8_t> bytes = StandInBitmap(++seed);
                std::FILE* out = std::fopen((bitmaps / name).c_str(), "wb");
                Check(out != nullptr &&
                          std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(),
                      "writing a bitmap");
                std::fclose(out);
            }
        }
    }

    const fs::path obj = work / "zone.obj";
    const fs::path glb = work / "zone.glb";
    // Both exports as the command line makes them, of a copy of the zone beside the bitmaps;
    // taken in turns, so that both meet the same state of the machine.
    const fs::path zone = bitmaps / "gfaydark.wld";
    fs::copy_file(input, zone, fs::copy_options::overwrite_existing);
    auto exportTo = [&zone](const fs::path& output) {
        cli::ExportOptions options;
        options.inputs = {zone.string(), output.string()};
        std::ostringstream out, err;
        Check(cli::Export(options, out, err) == 0, "an export");
    };
    double plainObj = 1e30;
    double wholeGlb = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        plainObj = std::min(plainObj, bench::SecondsOf([&] { exportTo(obj); }, 1, obj));
        wholeGlb = std::min(wholeGlb, bench::SecondsOf([&] { exportTo(glb); }, 1, glb));
    }
    uint32_t textures = 0;
    uint64_t triangles = 0;
    {
        WldFile file;
        Check(file.Load(input), "loading the zone");
        const ModelResult built = BuildZoneModel(file, FolderTextureSource(bitmaps));
        const TextureFiles pngs = EncodeTextures(built.model);
        const GltfAsset asset = MakeGltf(built.model, pngs, {}, "zone");
        textures = asset.textures;
        triangles = asset.triangles;
    }

    // The split.
    WldFile file;
    const double load = SecondsOf([&] { Check(file.Load(input), "loading"); });
    const double model =
        SecondsOf([&] { BuildZoneModel(file, NoTextures(), {.textures = false}); });
    const TextureSource source = FolderTextureSource(bitmaps);
    ModelResult built;
    const double modelAndDecode = SecondsOf([&] { built = BuildZoneModel(file, source); });
    TextureFiles pngs;
    const double encode = SecondsOf([&] { pngs = EncodeTextures(built.model); });
    const double encodeOneThread = bench::SecondsOf([&] { EncodeTextures(built.model, 1, 1); }, 5);
    const double make = SecondsOf([&] { MakeGltf(built.model, pngs, {}, "zone"); });
    const double write =
        SecondsOf([&] { Check(WriteGltf(built.model, pngs, glb, {}).ok(), "GLB"); }, glb);
    uint64_t pngBytes = 0;
    uint64_t rgbaBytes = 0;
    for (size_t i = 0; i < pngs.pngs.size(); ++i) {
        pngBytes += pngs.pngs[i].size();
        rgbaBytes += built.model.textures[i].image.rgba.size();
    }

    auto ms = [](double seconds) { return seconds * 1e3; };
    std::printf("real zone (zone.wld, %u textures from a folder), %llu triangles\n", textures,
                static_cast<unsigned long long>(triangles));
    std::printf("  plain OBJ export (load, tree, write): %8.1f ms\n", ms(plainObj));
    std::printf(
        "  whole GLB export:                      %8.1f ms   %.2f times the OBJ export "
        "(target: at most 2)\n",
        ms(wholeGlb), wholeGlb / plainObj);
    std::printf(
        "  split: load %.1f ms, model %.1f ms, textures %.1f ms (decode %.1f, encode %.1f;"
        " encode on one thread %.1f), writing %.1f ms (of which the document %.1f)\n",
        ms(load), ms(model), ms(modelAndDecode - model + encode), ms(modelAndDecode - model),
        ms(encode), ms(encodeOneThread), ms(write), ms(make));
    std::printf("  PNG at level 1: %.2f MiB for %.2f MiB of RGBA; GLB %.2f MiB, OBJ %.2f MiB\n",
                pngBytes / 1048576.0, rgbaBytes / 1048576.0, fs::file_size(glb) / 1048576.0,
                fs::file_size(obj) / 1048576.0);
    fs::remove_all(work);
    return 0;
}
