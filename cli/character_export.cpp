// The characters of a file of models: skinned glTF with their skeletons and animations, one
// file or one a model, their rest pose for the other writers, and their list for `info`.
#include "cli/character_export.h"

#include <memory>

#include "base/freed_aside.h"
#include "base/text.h"
#include "character_export/character_export.h"
#include "characters/build_characters.h"
#include "characters/rest_pose_models.h"
#include "characters/zone_characters_note.h"
#include "cli/model_export.h"
#include "model/materials.h"
#include "wld/fragments/data10_11.h"

namespace veldmark::cli {

namespace fs = std::filesystem;

namespace {

// The files that --animations names, loaded, and what the build takes of them.
struct AnimationInputs {
    std::vector<Zone> zones;  // each file's scene stays where it is while the zone moves
    std::vector<AnimationFile> list;
};

bool LoadAnimations(const ExportOptions& options, const std::string& input, AnimationInputs& loaded,
                    std::ostream& err) {
    for (const std::string& name : options.animations) {
        Zone& zone = loaded.zones.emplace_back();
        if (!LoadZone(name, ZoneOptionsOf(options.limits), zone, err)) {
            err << input << ": --animations " << name << ": cannot be read\n";
            return false;
        }
        loaded.list.push_back({&zone.file(), zone.name()});
    }
    return true;
}

// "gol=GIA" -> {GOL, GIA}: the export's options have checked the form.
std::vector<AnimationSource> SourcesOf(const ExportOptions& options) {
    std::vector<AnimationSource> sources;
    for (const std::string& pair : options.animationSources) {
        if (std::optional<AnimationSource> source = AnimationSourceOf(pair)) {
            sources.push_back(std::move(*source));
        }
    }
    return sources;
}

}  // namespace

bool HoldsCharacters(const WldFile& file) {
    return HoldsModelsAlone(file) && CountOfType(file, Data10::kType) != 0;
}

void NoteZoneCharacters(const std::string& input, const WldFile& file, std::ostream& err) {
    if (const std::optional<std::string> note = ZoneCharactersNote(file)) {
        PrintWarnings(err, input, {*note});
    }
}

bool BuildCharacterLibrary(const ExportOptions& options, const std::string& input, const Zone& zone,
                           bool textures, CharacterSet& set, std::ostream& err) {
    AnimationInputs animations;
    if (!LoadAnimations(options, input, animations, err)) {
        return false;
    }
    CharacterExportOptions exportOptions;
    exportOptions.model = options.model;
    exportOptions.animationFiles = animations.list;
    exportOptions.animationSources = SourcesOf(options);
    exportOptions.textures = textures;
    exportOptions.partial = options.partial;
    CharacterLibrary library =
        veldmark::BuildCharacterLibrary(zone.file(), zone.bitmaps(), exportOptions);
    for (size_t i = 0; i < library.told.size(); ++i) {
        if (library.stops[i]) {
            err << input << ": " << library.told[i] << '\n';
        } else {
            PrintWarnings(err, input, {library.told[i]});
        }
    }
    if (!library.ok) {
        return false;
    }
    set = std::move(library.set);
    return true;
}

bool BuildCharacterModel(const ExportOptions& options, const std::string& input, const Zone& zone,
                         const ModelOptions& modelOptions, ModelResult& built, std::ostream& err) {
    CharacterSet set;
    if (!BuildCharacterLibrary(options, input, zone, modelOptions.textures, set, err)) {
        return false;
    }
    built = {};
    built.model = RestPoseModels(set);
    built.report.objectModels = static_cast<uint32_t>(built.model.objectModels.size());
    built.report.placements = static_cast<uint32_t>(built.model.placements.size());
    return true;
}

bool ExportCharacters(const ExportOptions& options, const std::string& input, Zone& zone,
                      const fs::path& output, ModelFormat format, std::ostream& out,
                      std::ostream& err) {
    // A GLB's new file is opened first, and room made in it while the set is built and its
    // file made, in the time the build and the writer leave a core idle: the write then only
    // copies (allocating and clearing a tmpfs file's pages cost the kernel more than the copy).
    // A GLB of all the characters comes near the size of the file they are in (2.30 MB for the
    // 1.95 MB of characters.wld), one model's far below it; the writer tells the size once it
    // knows it.
    OpenedOutput glb;
    if (!options.split && format == ModelFormat::kGlb) {
        const uint64_t about = options.model.empty() ? zone.file().image().size() : 0;
        if (OutputResult opened = glb.Open(output, about); !opened.ok()) {
            err << input << ": " << opened.message << '\n';
            return false;
        }
    }
    CharacterSet set;
    if (!BuildCharacterLibrary(options, input, zone, true, set, err)) {
        return false;
    }
    if (set.models.empty()) {
        err << input << ": Nothing to save.\n";
        return false;
    }
    const uint32_t fragments = zone.file().FragmentsRead();
    // The set holds what the writer takes. The loaded files go before it writes: on this
    // thread, where their blocks were taken, while the models' nodes are made on another, or
    // first for files of each model. Once its file is made, the set goes on a thread of its
    // own while the file is written.
    FreedAside aside;
    auto write = [&]() -> CharacterFilesResult {
        if (options.split) {
            zone = Zone();
            return WriteCharacterFilesEach(set, options.outDir);
        }
        CharacterFileRelease release;
        release.whileModelsAreMade = [&] { zone = Zone(); };
        release.made = [&] { aside.Free(std::move(set)); };
        return WriteCharacterFile(set, output, format == ModelFormat::kGlb,
                                  fs::path(input).stem().string(), release, &glb);
    };
    const CharacterFilesResult result = write();
    if (!result.ok()) {
        err << input << ": " << result.failure().message << '\n';
        return false;
    }
    const CharacterCounts& counts = result.value().counts;
    const GltfReport& asset = result.value().gltf;
    const size_t files = result.value().files;
    PrintWarnings(err, input, asset.skipped.Lines());
    const std::string target =
        options.split ? options.outDir + " (" + std::to_string(files) + " files)" : output.string();
    Print(out,
          "%s -> %s: %u fragments, %zu models, %u bones, %u meshes, %llu triangles, %u "
          "animations, %u materials, %u textures\n",
          input.c_str(), target.c_str(), fragments, counts.models, counts.bones, counts.meshes,
          static_cast<unsigned long long>(counts.triangles), counts.animations, asset.materials,
          asset.textures);
    return true;
}

void PrintCharacters(const WldFile& file, std::ostream& out) {
    const CharacterResult built = BuildCharacters(file, NoTextures(), {.textures = false});
    Print(out, "  characters %zu models\n", built.set.models.size());
    for (const CharacterModel& model : built.set.models) {
        uint64_t triangles = 0;
        for (const SkinnedMesh& mesh : model.meshes) {
            triangles += mesh.mesh.triangleCount();
        }
        Print(out, "             %s: %zu bones, %zu %s, %llu triangles", model.code.c_str(),
              model.bones.size(), model.meshes.size(), model.meshes.size() == 1 ? "mesh" : "meshes",
              static_cast<unsigned long long>(triangles));
        if (!model.alternateHeads.empty()) {
            Print(out, ", %zu alternate %s", model.alternateHeads.size(),
                  model.alternateHeads.size() == 1 ? "head" : "heads");
        }
        out << '\n';
        if (!model.attachmentPoints.empty()) {
            std::string names;
            for (uint32_t bone : model.attachmentPoints) {
                if (bone < model.bones.size()) {
                    names += (names.empty() ? "" : ", ") + model.bones[bone].name;
                }
            }
            Print(out, "               attachment points %s\n", names.c_str());
        }
        for (const Animation& animation : model.animations) {
            std::string what = animation.code;
            if (!animation.description.empty()) {
                what += " (" + animation.description + ")";
            }
            if (!animation.source.empty() && animation.source != model.code) {
                what += " from " + animation.source;
            }
            Print(out, "               %-30s %3u frames, %.2f s\n", what.c_str(), animation.frames,
                  static_cast<double>(animation.seconds));
        }
        if (model.animations.empty()) {
            out << "               no animations\n";
        }
    }
}

}  // namespace veldmark::cli
