#include "cli/model_export.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "cli/character_export.h"
#include "cli/commands.h"
#include "gltf/gltf_writer.h"
#include "io/file_names.h"
#include "model/build_model.h"
#include "placed_faces/placed_faces.h"
#include "wavefront/obj_writer.h"

namespace veldmark::cli {

namespace fs = std::filesystem;

namespace {

// What the summary line of a textured OBJ or a glTF asset tells.
struct ModelCounts {
    uint32_t meshes = 0;
    uint64_t triangles = 0;
    uint32_t materials = 0;
    uint32_t textures = 0;
    uint32_t objectModels = 0;
    uint32_t placements = 0;
    uint32_t lights = 0;  // none in an OBJ
};

// The counts of what a writer wrote, its warnings printed; none, with the failure printed,
// when it could not write.
template <typename Report, typename Count>
std::optional<ModelCounts> Told(const Result<Report, OutputError>& written,
                                const std::string& input, std::ostream& err, Count count) {
    if (!written.ok()) {
        err << input << ": " << written.failure().message << '\n';
        return std::nullopt;
    }
    PrintWarnings(err, input, written.value().skipped.Lines());
    return count(written.value());
}

// Tells what the companions' finding and reading say; false when one of them cannot be used.
bool Usable(const ExportOptions& options, const std::string& input, const Companions& companions,
            std::ostream& err) {
    for (const CompanionWarning& warning : companions.warnings) {
        PrintWarnings(err, warning.file, {warning.line});
    }
    PrintWarnings(err, input, companions.notes.Lines());
    for (const CompanionError& error : companions.errors) {
        err << error.message << '\n';
    }
    return std::all_of(companions.errors.begin(), companions.errors.end(),
                       [&](const CompanionError& error) {
                           return options.partial && error.kind == CompanionErrorKind::kLoadFailed;
                       });
}

}  // namespace

bool ExportPlacedModels(const ExportOptions& options, const std::string& input, Zone& zone,
                        const fs::path& output, ExportFormat format, std::ostream& out,
                        std::ostream& err) {
    ModelOptions modelOptions;
    modelOptions.textures = false;  // the text formats have no materials
    ModelResult built;
    if (!BuildModel(options, input, zone, {.model = modelOptions}, built, err)) {
        return false;
    }
    PrintModelReport(err, input, built.report);
    if (!OnlyWarnings(built.report) && !options.partial) {
        return false;
    }
    if (!HasPlacedFaces(built.model)) {
        err << input << ": Nothing to save.\n";
        return false;
    }
    const Result<PlacedFacesReport, OutputError> written =
        WritePlacedFaces(built.model, format, output);
    if (!written.ok()) {
        err << input << ": " << written.failure().message << '\n';
        return false;
    }
    Print(out, "%s -> %s: %u fragments, %u object models, %llu triangles\n", input.c_str(),
          output.c_str(), zone.file().FragmentsRead(), written.value().placements,
          static_cast<unsigned long long>(written.value().triangles));
    return true;
}

bool BuildModel(const ExportOptions& options, const std::string& input, Zone& zone,
                ZoneBuildOptions build, ModelResult& built, std::ostream& err,
                std::vector<std::string>* used, bool withLights) {
    build.model->model = options.model;
    build.model->keepParked = options.keepParked;
    if (HoldsCharacters(zone.file())) {
        BuildZone(zone, {.tree = build.tree});
        return BuildCharacterModel(options, input, zone, *build.model, built, err);
    }
    NoteZoneCharacters(input, zone.file(), err);
    BuiltZone made = BuildZone(zone, build);
    if (made.companions != nullptr && !Usable(options, input, *made.companions, err)) {
        return false;
    }
    if (made.noObjectModels) {
        err << input << ": --model " << options.model
            << ": the zone has no file of object models to take it from\n";
        return false;
    }
    built = std::move(made.model);
    if (used != nullptr && made.companions != nullptr && options.model.empty()) {
        *used = made.companions->Used(withLights);
    }
    if (made.companions != nullptr && options.model.empty() && built.report.parked != 0) {
        PrintWarnings(
            err, input,
            {Format("%u objects parked below the zone left out (--keep-parked keeps them)",
                    built.report.parked)});
    }
    return true;
}

void PrintModelReport(std::ostream& err, const std::string& input, const ModelReport& report) {
    for (const auto& skip : report.skipped.entries()) {
        if (IsWarning(skip.kind)) {
            PrintWarnings(err, input, {WarningLine(skip)});
        } else {
            err << input << ": " << WarningLine(skip) << '\n';
        }
    }
}

std::function<void(const Data36&)> GiveBackAsBuilt(Zone& zone) {
    return [&file = zone.scene().loadedFile](const Data36& mesh) { file.GiveBackMesh(mesh); };
}

std::string CompanionsText(const std::vector<std::string>& used) {
    return used.empty() ? std::string() : "; companions: " + Listed(used);
}

std::optional<ModelFormat> ModelFormatOfPath(const fs::path& path, bool textured) {
    const std::string extension = LowerExtension(path);
    if (extension == ".glb") {
        return ModelFormat::kGlb;
    }
    if (extension == ".gltf") {
        return ModelFormat::kGltf;
    }
    // "a.obj" gives kObj when `textured` is true and no model format when it is false, which
    // leaves the name free for the plain OBJ export.
    if (extension == ".obj" && textured) {
        return ModelFormat::kObj;
    }
    if (extension == ".dxf") {
        return ModelFormat::kDxf;
    }
    return std::nullopt;
}

std::string_view ExtensionOf(ModelFormat format) {
    switch (format) {
        case ModelFormat::kGlb:
            return "glb";
        case ModelFormat::kGltf:
            return "gltf";
        case ModelFormat::kObj:
            return "obj";
        case ModelFormat::kDxf:
            return "dxf";
    }
    // Reached only by a value that is none of the enumerators; the function must still return
    // something.
    return "glb";
}

bool ExportModel(const ExportOptions& options, const std::string& input, const fs::path& output,
                 ModelFormat format, unsigned threads, std::ostream& out, std::ostream& err) {
    if (format == ModelFormat::kDxf) {
        return ExportDrawing(options, input, output, threads, out, err);
    }
    Zone zone;
    if (!LoadForExport(options, input, output, true, zone, err)) {
        return false;
    }
    Scene& scene = zone.scene();
    // Every format ends the same way for the same file: what the tree gets wrong stops the
    // model too, with the same line, unless --partial.
    if (HoldsTree(zone.file())) {
        BuildOptions build = options.limits.build;
        build.writersOnly = true;
        scene.BuildTree(build);
        const std::vector<std::string> problems = scene.buildReport().Problems();
        for (const std::string& problem : problems) {
            err << input << ": " << problem << '\n';
        }
        if (!problems.empty() && !options.partial) {
            return false;
        }
        scene.ReleaseTree();
    }
    if (HoldsCharacters(zone.file()) && format != ModelFormat::kObj) {
        return ExportCharacters(options, input, zone, output, format, out, err);
    }
    if (options.split || !options.animations.empty() || !options.animationSources.empty()) {
        err << input
            << ": --split, --animations and --animation-source go with a file of "
               "characters; this file has none\n";
        return false;
    }
    ModelOptions modelOptions;
    // The collision mesh takes the invisible walls too.
    modelOptions.invisible = options.invisible || options.collision;
    modelOptions.vertexColours = options.vertexColours;
    modelOptions.threads = threads;
    modelOptions.regionMeshBuilt = GiveBackAsBuilt(zone);
    ModelResult built;
    std::vector<std::string> used;
    if (!BuildModel(options, input, zone, {.model = modelOptions}, built, err, &used,
                    format != ModelFormat::kObj)) {
        return false;
    }
    PrintModelReport(err, input, built.report);
    if (built.report.skipped.Count(ModelSkipKind::kModelNotFound) != 0 ||
        (!OnlyWarnings(built.report) && !options.partial)) {
        return false;
    }
    if (built.model.empty()) {
        err << input << ": Nothing to save.\n";
        return false;
    }
    const uint32_t fragments = zone.file().FragmentsRead();
    zone = Zone();  // the model holds what the writers take: the files go before they write

    const TextureFiles textures = EncodeTextures(built.model);
    // The writers take the PNG files alone: the pictures' pixels go before they make their
    // bytes, which then take the pixels' memory instead of fresh pages (on a virtual machine
    // each fresh page costs the kernel its clearing, and the pixels are a third of the peak).
    built.model.textures = {};
    std::optional<ModelCounts> written;
    if (format == ModelFormat::kObj) {
        written = Told(WriteObj(built.model, textures, output,
                                {.invisible = options.invisible, .collision = options.collision}),
                       input, err, [&](const ObjReport& report) {
                           return ModelCounts{report.objects,
                                              report.triangles,
                                              report.materials,
                                              report.textures,
                                              built.report.objectModels,
                                              report.placements,
                                              0};
                       });
    } else {
        GltfOptions gltf;
        gltf.binary = format == ModelFormat::kGlb;
        gltf.invisible = options.invisible;
        gltf.vertexColours = options.vertexColours;
        gltf.collision = options.collision;
        gltf.name = fs::path(input).stem().string();
        written =
            Told(WriteGltf(built.model, textures, output, gltf), input, err,
                 [](const GltfReport& report) {
                     return ModelCounts{report.nodes,    report.triangles,    report.materials,
                                        report.textures, report.objectMeshes, report.placements,
                                        report.lights};
                 });
    }
    if (!written) {
        return false;
    }
    const ModelCounts& counts = *written;
    Print(out, "%s -> %s: %u fragments, %u meshes, %llu triangles, %u materials, %u textures",
          input.c_str(), output.c_str(), fragments, counts.meshes,
          static_cast<unsigned long long>(counts.triangles), counts.materials, counts.textures);
    if (counts.placements != 0) {
        Print(out, ", %u object models, %u placements", counts.objectModels, counts.placements);
    }
    if (counts.lights != 0) {
        Print(out, ", %u lights", counts.lights);
    }
    out << CompanionsText(used) << '\n';
    return true;
}

}  // namespace veldmark::cli
