// The DXF drawing: the scene tree's faces in view order, on the layers of the zone model, and
// the object models as blocks with an insert for each placement.
#include "base/text.h"
#include "cli/model_export.h"
#include "dxf/dxf_writer.h"
#include "placed_faces/placed_faces.h"
#include "scene/scene.h"

namespace veldmark::cli {

namespace fs = std::filesystem;

bool ExportDrawing(const ExportOptions& options, const std::string& input, const fs::path& output,
                   unsigned threads, std::ostream& out, std::ostream& err) {
    Zone zone;
    if (!LoadForExport(options, input, output, true, zone, err)) {
        return false;
    }
    // The tree and the model read the loaded file and nothing else: they are built side by
    // side. The tree is built whole: the boxes of its leaves spare the drawing a pass over their
    // points for the extents.
    ModelResult built;
    std::vector<std::string> used;
    if (!BuildModel(options, input, zone,
                    {.tree = options.limits.build, .model = DxfModelOptions()}, built, err, &used,
                    false)) {
        return false;
    }
    const Scene& scene = zone.scene();

    // A file of models has no tree: its models are the drawing, blocks and their inserts.
    const bool modelsAlone = !scene.treeBuilt && scene.buildReport().Problems().empty() &&
                             HoldsModelsAlone(scene.loadedFile) && HasPlacedFaces(built.model);
    if (!modelsAlone && !TreeFitsExport(options, input, scene, err)) {
        return false;
    }
    PrintModelReport(err, input, built.report);
    if (!OnlyWarnings(built.report) && !options.partial) {
        return false;
    }

    // The tree views the file's meshes: the file stays until the writing is done.
    const DxfOptions drawing{.threads = threads,
                             .faces = options.polyface ? DxfFaces::kPolyface : DxfFaces::k3dFace,
                             .explodeLeaning = options.explodeLeaning};
    const Result<DxfReport, OutputError> result = WriteDxf(scene, built.model, output, drawing);
    if (!result.ok()) {
        err << input << ": " << result.failure().message << '\n';
        return false;
    }
    const DxfReport& drawn = result.value();
    // The drawing is written whatever it left out: each is a warning.
    PrintWarnings(err, input, drawn.Problems());
    Print(out, "%s -> %s: %u fragments, %u leaves, %llu faces, %u layers, %u blocks, %u inserts",
          input.c_str(), output.c_str(), scene.loadedFile.FragmentsRead(),
          scene.buildReport().leaves, static_cast<unsigned long long>(drawn.faces), drawn.layers,
          drawn.blocks, drawn.inserts);
    if (options.explodeLeaning) {
        Print(out, ", %u exploded", drawn.exploded);
    }
    if (options.polyface) {
        Print(out, ", %u polyface meshes", drawn.polyfaces);
    }
    out << CompanionsText(used) << '\n';
    return true;
}

}  // namespace veldmark::cli
