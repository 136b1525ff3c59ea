// The DXF drawing: the scene tree's faces in view order, on the layers of the zone model.
#include "cli/model_export.h"
#include "dxf/dxf_writer.h"
#include "scene/scene.h"
#include "wld/text.h"

namespace veldmark::cli {

namespace fs = std::filesystem;

bool ExportDrawing(const ExportOptions& options, const std::string& input, const fs::path& output,
                   std::ostream& out, std::ostream& err) {
    std::error_code ignored;
    if (fs::equivalent(input, output, ignored)) {
        err << input << ": the output " << output.string() << " is the input itself\n";
        return false;
    }
    Scene scene;
    if (options.view) {
        scene.viewDirection = *options.view;
    }
    ZoneInput zone;
    if (!LoadZone(input, options.limits, zone, scene.loadedFile, err) &&
        (!options.partial || !zone.error().ok())) {
        return false;
    }
    scene.BuildTree(options.limits.build);
    const std::vector<std::string> problems = scene.buildReport().Problems();
    for (const std::string& problem : problems) {
        err << input << ": " << problem << '\n';
    }
    if (!problems.empty() && !options.partial) {
        return false;
    }
    if (!scene.treeBuilt) {
        err << input << ": Nothing to save.\n";
        return false;
    }
    const ModelResult built =
        BuildZoneModel(scene.loadedFile, zone.BitmapsOf(FolderTextureSource), DxfModelOptions());
    for (const std::string& problem : built.report.Problems()) {
        err << input << ": " << problem << '\n';
    }
    if (!OnlyBitmaps(built.report) && !options.partial) {
        return false;
    }
    // The tree and the model hold copies of everything the drawing needs.
    const uint32_t fragments = scene.loadedFile.FragmentsRead();
    scene.loadedFile.Release();

    DxfReport drawn;
    const OutputResult result = WriteDxf(scene, built.model, output, {}, &drawn);
    if (!result.ok()) {
        err << input << ": " << result.message << '\n';
        return false;
    }
    for (const std::string& problem : drawn.Problems()) {
        err << input << ": " << problem << '\n';
    }
    Print(out, "%s -> %s: %u fragments, %u leaves, %llu faces, %u layers, %u blocks, %u inserts\n",
          input.c_str(), output.c_str(), fragments, scene.buildReport().leaves,
          static_cast<unsigned long long>(drawn.faces), drawn.layers, drawn.blocks, drawn.inserts);
    return true;
}

}  // namespace veldmark::cli
