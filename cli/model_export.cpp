#include "cli/model_export.h"

#include <algorithm>

#include "base/text.h"
#include "cli/character_export.h"
#include "cli/commands.h"
#include "companions/companions.h"
#include "gltf/gltf_writer.h"
#include "io/file_names.h"
#include "model/build_model.h"
#include "placed_faces/placed_faces.h"
#include "wavefront/obj_writer.h"
#include "wld/fragments/data14.h"
#include "wld/fragments/data21.h"

namespace veldmark::cli {

namespace fs = std::filesystem;

// Bitmaps that cannot be had leave their materials untextured, and placements, models and
// lights that lead nowhere are left out: the model is whole without them. What a file gets
// wrong in its meshes and materials, and a model asked for that is not there, are failures.
bool OnlyWarnings(const ModelReport& report) {
    for (const auto& skip : report.skipped.entries()) {
        switch (skip.kind) {
            case ModelSkipKind::kBitmapMissing:
            case ModelSkipKind::kBitmapUndecodable:
            case ModelSkipKind::kTextureBudgetSpent:
                break;
            default:
                if (!ConcernsObjects(skip.kind)) {
                    return false;
                }
        }
    }
    return true;
}

namespace {

template <typename T>
bool Holds(const WldFile& file) {
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        if (file.fragments[i] && file.fragments[i]->type == T::kType) {
            return true;
        }
    }
    return false;
}

CompanionOptions CompanionsOf(const ExportOptions& options) {
    CompanionOptions named;
    named.placements = options.objects;
    named.models = options.objectModels;
    named.lights = options.lights;
    named.noObjects = options.noObjects;
    named.noLights = options.noLights;
    named.modelsAlone = !options.model.empty();
    named.load = options.limits.load;
    named.archive = options.limits.archive;
    return named;
}

// Tells what the companions' finding and reading say; false when one of them cannot be used.
bool Usable(const ExportOptions& options, const std::string& input, const Companions& companions,
            std::ostream& err) {
    for (const std::string& warning : companions.warnings) {
        err << warning << '\n';
    }
    for (const std::string& note : companions.notes) {
        err << input << ": note: " << note << '\n';
    }
    for (const CompanionError& error : companions.errors) {
        err << error.message << '\n';
    }
    return std::all_of(companions.errors.begin(), companions.errors.end(),
                       [&](const CompanionError& error) {
                           return options.partial && error.kind == CompanionErrorKind::kLoadFailed;
                       });
}

}  // namespace

bool HoldsModelsAlone(const WldFile& file) {
    return !Holds<Data21>(file) && Holds<Data14>(file);
}

bool ExportPlacedModels(const ExportOptions& options, const std::string& input,
                        const ZoneInput& zone, const WldFile& file, const fs::path& output,
                        ExportFormat format, std::ostream& out, std::ostream& err) {
    ModelOptions modelOptions;
    modelOptions.textures = false;  // the text formats have no materials
    ModelResult built;
    if (!BuildModel(options, input, zone, file, modelOptions, built, err)) {
        return false;
    }
    for (const std::string& problem : built.report.Problems()) {
        err << input << ": " << problem << '\n';
    }
    if (!OnlyWarnings(built.report) && !options.partial) {
        return false;
    }
    if (!HasPlacedFaces(built.model)) {
        err << input << ": Nothing to save.\n";
        return false;
    }
    PlacedFacesReport written;
    const OutputResult result = WritePlacedFaces(built.model, format, output, &written);
    if (!result.ok()) {
        err << input << ": " << result.message << '\n';
        return false;
    }
    Print(out, "%s -> %s: %u fragments, %u object models, %llu triangles\n", input.c_str(),
          output.c_str(), file.FragmentsRead(), written.placements,
          static_cast<unsigned long long>(written.triangles));
    return true;
}

bool BuildModel(const ExportOptions& options, const std::string& input, const ZoneInput& zone,
                const WldFile& file, ModelOptions modelOptions, ModelResult& built,
                std::ostream& err, std::vector<std::string>* used, bool takesLights) {
    modelOptions.model = options.model;
    modelOptions.keepParked = options.keepParked;
    if (HoldsCharacters(file)) {
        return BuildCharacterModel(options, input, zone, file, modelOptions, built, err);
    }
    NoteZoneCharacters(input, file, err);
    const TextureSource bitmaps = zone.BitmapsOf(FolderTextureSource);
    if (!Holds<Data21>(file) && Holds<Data14>(file)) {
        built = BuildModelLibrary(file, bitmaps, modelOptions);
        return true;
    }
    CompanionLoader loader(zone, CompanionsOf(options));
    if (!options.model.empty()) {
        const Companions companions = loader.Get();
        if (!Usable(options, input, companions, err)) {
            return false;
        }
        if (companions.models.file == nullptr) {
            err << input << ": --model " << options.model
                << ": the zone has no file of object models to take it from\n";
            return false;
        }
        built = BuildModelLibrary(*companions.models.file, companions.modelBitmaps, modelOptions);
        return true;
    }
    built = BuildZoneModel(file, bitmaps, modelOptions);
    Companions companions = loader.Get();
    LeaveOutOtherZones(companions, built.model);
    if (!Usable(options, input, companions, err)) {
        return false;
    }
    AddZoneObjects(companions.View(), modelOptions, built, bitmaps);
    if (used != nullptr) {
        if (!takesLights) {
            companions.lights = LoadedCompanion{};
        }
        *used = companions.Used();
    }
    if (built.report.parked != 0) {
        err << input << ": note: " << built.report.parked
            << " objects parked below the zone left out (--keep-parked keeps them)\n";
    }
    return true;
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
    return "glb";
}

bool ExportModel(const ExportOptions& options, const std::string& input, const fs::path& output,
                 ModelFormat format, unsigned threads, std::ostream& out, std::ostream& err) {
    if (format == ModelFormat::kDxf) {
        return ExportDrawing(options, input, output, threads, out, err);
    }
    Scene scene;
    ZoneInput zone;
    if (!LoadForExport(options, input, output, zone, scene, err)) {
        return false;
    }
    WldFile& file = scene.loadedFile;
    // Every format ends the same way for the same file: what the tree gets wrong stops the
    // model too, with the same line, unless --partial.
    if (Holds<Data21>(file)) {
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
    if (HoldsCharacters(file) && format != ModelFormat::kObj) {
        return ExportCharacters(options, input, zone, file, output, format, out, err);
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
    ModelResult built;
    std::vector<std::string> used;
    if (!BuildModel(options, input, zone, file, modelOptions, built, err, &used,
                    format != ModelFormat::kObj)) {
        return false;
    }
    for (const std::string& problem : built.report.Problems()) {
        err << input << ": " << problem << '\n';
    }
    if (built.report.skipped.Count(ModelSkipKind::kModelNotFound) != 0 ||
        (!OnlyWarnings(built.report) && !options.partial)) {
        return false;
    }
    if (built.model.empty()) {
        err << input << ": Nothing to save.\n";
        return false;
    }
    const uint32_t fragments = file.FragmentsRead();
    file.Release();

    const TextureFiles textures = EncodeTextures(built.model);
    OutputResult result;
    uint32_t meshes = 0;
    uint64_t triangles = 0;
    uint32_t materials = 0;
    size_t pictures = 0;
    uint32_t objectModels = 0;
    uint32_t placements = 0;
    uint32_t lights = 0;
    if (format == ModelFormat::kObj) {
        ObjAsset asset;
        result = WriteObj(built.model, textures, output,
                          {.invisible = options.invisible, .collision = options.collision}, &asset);
        meshes = asset.objects;
        triangles = asset.triangles;
        materials = asset.materials;
        pictures = asset.images.size();
        objectModels = built.report.objectModels;
        placements = asset.placements;
        if (asset.placementsLeftOut != 0) {
            err << input << ": " << asset.placementsLeftOut << " of the "
                << built.model.placements.size()
                << " placements are left out of the OBJ: their vertices would pass its budget of "
                << ObjOptions{}.placedVertexBudget
                << " placed vertices (glTF writes each model once and places them all)\n";
        }
    } else {
        GltfOptions gltf;
        gltf.binary = format == ModelFormat::kGlb;
        gltf.invisible = options.invisible;
        gltf.vertexColours = options.vertexColours;
        gltf.collision = options.collision;
        gltf.name = fs::path(input).stem().string();
        GltfAsset asset;
        result = WriteGltf(built.model, textures, output, gltf, &asset);
        meshes = asset.nodes;
        triangles = asset.triangles;
        materials = asset.materials;
        pictures = asset.textures;
        objectModels = asset.objectMeshes;
        placements = asset.placements;
        lights = asset.lights;
    }
    if (!result.ok()) {
        err << input << ": " << result.message << '\n';
        return false;
    }
    Print(out, "%s -> %s: %u fragments, %u meshes, %llu triangles, %u materials, %zu textures",
          input.c_str(), output.c_str(), fragments, meshes,
          static_cast<unsigned long long>(triangles), materials, pictures);
    if (placements != 0) {
        Print(out, ", %u object models, %u placements", objectModels, placements);
    }
    if (format != ModelFormat::kObj && lights != 0) {
        Print(out, ", %u lights", lights);
    }
    out << CompanionsText(used) << '\n';
    return true;
}

}  // namespace veldmark::cli
