// The GLB export of every character of characters.wld with every animation, as the command
// makes it (`export characters.wld out.glb`: load, build, write), against WldFile::Load of the
// same file's bytes, in one process and in turns, best of several runs each; then the steps.
//
//   characters_bench             VELDMARK_BENCH_DIR=DIR: where the files go (/dev/shm)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "bench/best_of.h"
#include "characters/build_characters.h"
#include "cli/commands.h"
#include "gltf/character_gltf.h"
#include "wld/wld_file.h"

namespace {

namespace fs = std::filesystem;
using namespace veldmark;
using veldmark::bench::Check;

constexpr int kRuns = 30;

}  // namespace

int main() {
    const fs::path corpus = fs::path(VELDMARK_CORPUS_DIR) / "characters.wld";
    if (!fs::exists(corpus)) {
        std::printf("characters_bench: characters.wld is needed in %s\n",
                    corpus.parent_path().c_str());
        return 0;
    }
    const fs::path work = bench::WorkFolder("veldmark-characters-bench");
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path wld = work / "characters.wld";
    const fs::path glb = work / "characters.glb";
    fs::copy_file(corpus, wld);
    std::ifstream in(wld, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

    auto exportAll = [&] {
        cli::ExportOptions options;
        options.inputs = {wld.string(), glb.string()};
        std::ostringstream out, err;
        Check(cli::Export(options, out, err) == 0, "the export");
    };
    auto load = [&] {
        WldFile file;
        Check(file.Load(std::span<const uint8_t>(bytes)), "the load");
    };
    const auto [exported, loaded] = bench::InTurns(exportAll, glb, load, {}, kRuns);

    // The steps.
    WldFile file;
    Check(file.Load(std::span<const uint8_t>(bytes)), "the load");
    CharacterResult built;
    const double build = bench::SecondsOf(
        [&] { built = BuildCharacters(file, NoTextures(), {.textures = false}); }, kRuns);
    const double make = bench::SecondsOf(
        [&] { MakeCharacterGltf(built.set, TextureFiles{}, {}, "characters"); }, kRuns);

    auto ms = [](double seconds) { return seconds * 1e3; };
    std::printf("characters.wld: %zu models, %u animations; GLB %.2f MiB\n",
                built.set.models.size(), built.report.animations, fs::file_size(glb) / 1048576.0);
    std::printf("  WldFile::Load of its bytes:              %8.2f ms\n", ms(loaded));
    std::printf(
        "  whole GLB export (read, load, build, write): %8.2f ms   %.2f times the load "
        "(target: at most 3)\n",
        ms(exported), exported / loaded);
    std::printf("  steps: characters built %.2f ms, glTF document and buffer %.2f ms\n", ms(build),
                ms(make));
    fs::remove_all(work);
    return 0;
}
