// The DXF export of the real zone against the ICAD script export of the same zone, in one run:
// both whole exports as the command line makes them (the DXF's with the zone model and its
// bitmaps from the archive), in turns; the DXF export with the zone's objects (the models of
// zone-objects.wld, as --object-models names them) against the one without, in turns; then the
// writers alone on the same tree, in turns; then the steps of the DXF export; then the drawing
// with polyface meshes (--dxf-faces polyface) against the one with 3DFACEs, whole exports and
// writers, in turns, with the objects when they can be had. Each figure is the best of several
// runs.
//
//   dxf_bench                    VELDMARK_BENCH_DIR=DIR: where the files go (/dev/shm)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "bench/best_of.h"
#include "cli/commands.h"
#include "dxf/dxf_writer.h"
#include "dxf/face_order.h"
#include "model/build_model.h"
#include "scene/scene.h"
#include "scene/text_sink.h"
#include "zone/zone.h"

namespace {

namespace fs = std::filesystem;
using namespace veldmark;

constexpr int kRuns = 15;

using veldmark::bench::Check;

std::pair<double, double> InTurns(const std::function<void()>& first, const fs::path& firstOutput,
                                  const std::function<void()>& second,
                                  const fs::path& secondOutput) {
    return bench::InTurns(first, firstOutput, second, secondOutput, kRuns);
}

}  // namespace

int main() {
    const fs::path input = fs::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
    if (!fs::exists(input)) {
        std::printf("dxf_bench: %s is absent\n", input.c_str());
        return 0;
    }
    const char* dir = std::getenv("VELDMARK_BENCH_DIR");
    const fs::path work = (dir != nullptr                 ? fs::path(dir)
                           : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                          : fs::temp_directory_path()) /
                          "veldmark-dxf-bench";
    fs::create_directories(work);
    const fs::path scr = work / "zone.scr";
    const fs::path dxf = work / "zone.dxf";
    const fs::path placed = work / "placed.dxf";
    const fs::path models = fs::path(VELDMARK_CORPUS_DIR) / "zone-objects.wld";
    const bool objects = fs::exists(models);

    // With `models` as --object-models; without, the zone's objects are left out, as the
    // corpus has no zone_obj.s3d beside zone.s3d.
    auto exportTo = [&input](const fs::path& output, const fs::path& models = {},
                             bool polyface = false) {
        cli::ExportOptions options;
        options.inputs = {input.string(), output.string()};
        options.objectModels = models.string();
        options.polyface = polyface;
        std::ostringstream out, err;
        Check(cli::Export(options, out, err) == 0, "an export");
    };
    const auto [wholeScr, wholeDxf] =
        InTurns([&] { exportTo(scr); }, scr, [&] { exportTo(dxf); }, dxf);
    std::pair<double, double> wholeObjects{0, 0};
    if (objects) {
        wholeObjects =
            InTurns([&] { exportTo(dxf); }, dxf, [&] { exportTo(placed, models); }, placed);
    }

    // The writers alone, on one tree and one model, built as the command builds them.
    Zone zone = OpenZone(input.string());
    Check(zone.loaded(), "loading the zone");
    Scene& scene = zone.scene();
    const ModelResult built =
        BuildZone(zone, {.tree = BuildOptions{}, .model = DxfModelOptions()}).model;
    ModelResult withObjects;
    std::pair<double, double> writeObjects{0, 0};
    if (objects) {
        ZoneOptions named;
        named.companions.models = models.string();
        Zone withModels = OpenZone(input.string(), named);
        Check(withModels.loaded(), "loading the zone");
        withObjects = BuildZone(withModels, {.model = DxfModelOptions()}).model;
        writeObjects = InTurns(
            [&] { Check(WriteDxf(scene, built.model, dxf).ok(), "the DXF writer"); }, dxf,
            [&] { Check(WriteDxf(scene, withObjects.model, placed).ok(), "the DXF writer"); },
            placed);
    }
    const auto [writeScr, writeDxf] = InTurns(
        [&] {
            ReplacementFile file;
            Check(file.Open(scr).ok() && scene.WriteScr(file.stream(), scene.exportRoot) &&
                      file.Commit().ok(),
                  "the SCR writer");
        },
        scr, [&] { Check(WriteDxf(scene, built.model, dxf).ok(), "the DXF writer"); }, dxf);
    const double writeDxfAlone = bench::SecondsOf(
        [&] { Check(WriteDxf(scene, built.model, dxf, {.threads = 1}).ok(), "the DXF writer"); },
        kRuns, dxf);
    // The floor: the same bytes written from memory to a new file.
    std::string bytes;
    {
        TextSink sink(&bytes);
        WriteDxf(scene, built.model, sink);
        sink.Finish();
    }
    const double floor = bench::SecondsOf(
        [&] {
            ReplacementFile file;
            Check(file.Open(dxf).ok(), "the floor");
            TextSink sink(file.stream());
            sink.Write(bytes);
            Check(sink.Finish() && file.Commit().ok(), "the floor");
        },
        kRuns, dxf);

    // The steps of the DXF export that the SCR export does not take.
    const double model = bench::SecondsOf(
        [&] { BuildZoneModel(scene.loadedFile, zone.bitmaps(), DxfModelOptions()); }, kRuns);
    const LayerKeys keys(built.model);
    const double order = bench::SecondsOf(
        [&] { OrderFaces(scene.exportRoot, scene.viewDirection, built.model, keys); }, kRuns);

    const auto written = WriteDxf(scene, built.model, dxf);
    Check(written.ok(), "the DXF writer");
    const DxfReport& report = written.value();
    auto ms = [](double seconds) { return seconds * 1e3; };
    std::printf("real zone (zone.s3d), %llu faces on %u layers\n",
                static_cast<unsigned long long>(report.faces), report.layers);
    std::printf("  whole SCR export (load, tree, write):          %7.1f ms\n", ms(wholeScr));
    std::printf(
        "  whole DXF export (load, tree, model, write):   %7.1f ms   %.2f times the SCR export "
        "(target: at most 1.5)\n",
        ms(wholeDxf), wholeDxf / wholeScr);
    std::printf("  SCR writer:                                    %7.1f ms   %.2f MiB\n",
                ms(writeScr), fs::file_size(scr) / 1048576.0);
    std::printf(
        "  DXF writer (the join, the layers, the text):   %7.1f ms   %.2f MiB, %.2f times the "
        "SCR writer\n",
        ms(writeDxf), fs::file_size(dxf) / 1048576.0, writeDxf / writeScr);
    std::printf("  DXF writer on one thread:                      %7.1f ms\n", ms(writeDxfAlone));
    std::printf("  floor (the DXF's bytes from memory to a file): %7.1f ms\n", ms(floor));
    if (objects) {
        const auto placedWritten = WriteDxf(scene, withObjects.model, placed);
        Check(placedWritten.ok(), "the DXF writer");
        const DxfReport& drawn = placedWritten.value();
        std::printf(
            "with its objects (zone-objects.wld): %u blocks of %llu faces, %u inserts, %u "
            "layers\n",
            drawn.blocks, static_cast<unsigned long long>(drawn.blockFaces), drawn.inserts,
            drawn.layers);
        std::printf(
            "  whole DXF export, without / with objects:     %7.1f ms / %.1f ms   %.2f times\n",
            ms(wholeObjects.first), ms(wholeObjects.second),
            wholeObjects.second / wholeObjects.first);
        std::printf(
            "  DXF writer, without / with objects:           %7.1f ms / %.1f ms   %.2f times, "
            "%.2f MiB / %.2f MiB\n",
            ms(writeObjects.first), ms(writeObjects.second),
            writeObjects.second / writeObjects.first, fs::file_size(dxf) / 1048576.0,
            fs::file_size(placed) / 1048576.0);
    }
    std::printf("  split: the model with its bitmaps %.1f ms, the join %.1f ms\n", ms(model),
                ms(order));

    // The same drawing with polyface meshes.
    const fs::path polyface = work / "polyface.dxf";
    const fs::path& faces = objects ? placed : dxf;
    const fs::path& named = objects ? models : fs::path();
    const auto [wholeFaces, wholePolyface] = InTurns(
        [&] { exportTo(faces, named); }, faces, [&] { exportTo(polyface, named, true); }, polyface);
    const ZoneModel& drawnModel = objects ? withObjects.model : built.model;
    const DxfOptions polyfaceOptions{.faces = DxfFaces::kPolyface};
    const auto [writeFaces, writePolyface] = InTurns(
        [&] { Check(WriteDxf(scene, drawnModel, faces).ok(), "the DXF writer"); }, faces,
        [&] {
            Check(WriteDxf(scene, drawnModel, polyface, polyfaceOptions).ok(), "the DXF writer");
        },
        polyface);
    const auto meshesWritten = WriteDxf(scene, drawnModel, polyface, polyfaceOptions);
    Check(meshesWritten.ok(), "the DXF writer");
    const DxfReport& meshes = meshesWritten.value();
    Check(WriteDxf(scene, drawnModel, faces).ok(), "the DXF writer");
    std::printf("polyface meshes (--dxf-faces polyface)%s: %u meshes\n",
                objects ? ", with the objects" : "", meshes.polyfaces);
    std::printf("  whole DXF export, 3DFACE / polyface:          %7.1f ms / %.1f ms   %.2f times\n",
                ms(wholeFaces), ms(wholePolyface), wholePolyface / wholeFaces);
    std::printf(
        "  DXF writer, 3DFACE / polyface:                %7.1f ms / %.1f ms   %.2f times, "
        "%.2f MiB / %.2f MiB\n",
        ms(writeFaces), ms(writePolyface), writePolyface / writeFaces,
        fs::file_size(faces) / 1048576.0, fs::file_size(polyface) / 1048576.0);
    fs::remove_all(work);
    return 0;
}
