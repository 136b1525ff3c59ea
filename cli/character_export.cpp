// The characters of a file of models: skinned glTF with their skeletons and animations, one
// file or one a model, their rest pose for the other writers, and their list for `info`.
#include "cli/character_export.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "base/text.h"
#include "characters/build_characters.h"
#include "characters/rest_pose_models.h"
#include "cli/model_export.h"
#include "gltf/character_gltf.h"
#include "io/output_set.h"
#include "model/materials.h"
#include "wld/fragments/data10_11.h"
#include "wld/fragments/data21.h"

namespace veldmark::cli {

namespace fs = std::filesystem;

namespace {

template <typename T>
uint32_t CountOf(const WldFile& file) {
    uint32_t count = 0;
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        if (file.fragments[i] && file.fragments[i]->type == T::kType) {
            ++count;
        }
    }
    return count;
}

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
        const size_t equals = pair.find('=');
        sources.push_back({UpperCase(pair.substr(0, equals)), UpperCase(pair.substr(equals + 1))});
    }
    return sources;
}

// "IT4_ACTORDEF" -> "IT4".
std::string CodeOf(const std::string& name) {
    const std::string suffix = "_ACTORDEF";
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

// Puts the models made of meshes alone among the characters, as models without bones: their
// materials after the characters', their textures after theirs, all in the order of the file.
void AddStaticModels(ZoneModel&& statics, CharacterSet& set) {
    const auto materialBase = static_cast<uint32_t>(set.materials.size());
    const auto textureBase = static_cast<uint32_t>(set.textures.size());
    for (Material& material : statics.materials) {
        for (uint32_t& frame : material.frames) {
            frame += textureBase;
        }
        set.materials.push_back(std::move(material));
    }
    for (Texture& texture : statics.textures) {
        set.textures.push_back(std::move(texture));
    }
    for (ObjectModel& object : statics.objectModels) {
        CharacterModel& model = set.models.emplace_back();
        model.code = CodeOf(object.name);
        model.name = object.name;
        model.fragment = object.fragment;
        for (Mesh& mesh : object.meshes) {
            for (Primitive& primitive : mesh.primitives) {
                primitive.material += materialBase;
            }
            model.meshes.push_back({std::move(mesh), {}, -1, 0});
        }
    }
    std::stable_sort(
        set.models.begin(), set.models.end(),
        [](const CharacterModel& a, const CharacterModel& b) { return a.fragment < b.fragment; });
}

// The textures' PNG files: the set lends its textures for the encoding and takes them back.
TextureFiles EncodeSetTextures(CharacterSet& set) {
    ZoneModel holder;
    holder.textures = std::move(set.textures);
    TextureFiles files = EncodeTextures(holder);
    set.textures = std::move(holder.textures);
    return files;
}

// A name for a file of the model: its code, with any byte but letters, digits, '-' and '_'
// made '_', unique among those taken.
std::string FileNameOf(const std::string& code, std::set<std::string>& taken) {
    std::string stem = code.empty() ? "model" : code;
    for (char& c : stem) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-' && c != '_') {
            c = '_';
        }
    }
    std::string name = stem;
    for (int n = 2; !taken.insert(UpperCase(name)).second; ++n) {
        name = stem + "_" + std::to_string(n);
    }
    return name + ".glb";
}

struct Counts {
    uint32_t bones = 0;
    uint32_t meshes = 0;
    uint64_t triangles = 0;
    uint32_t animations = 0;
};
Counts CountsOf(const CharacterSet& set) {
    Counts counts;
    for (const CharacterModel& model : set.models) {
        counts.bones += static_cast<uint32_t>(model.bones.size());
        counts.meshes += static_cast<uint32_t>(model.meshes.size());
        for (const SkinnedMesh& mesh : model.meshes) {
            counts.triangles += mesh.mesh.triangleCount();
        }
        counts.animations += static_cast<uint32_t>(model.animations.size());
    }
    return counts;
}

}  // namespace

bool HoldsCharacters(const WldFile& file) {
    return HoldsModelsAlone(file) && CountOf<Data10>(file) != 0;
}

void NoteZoneCharacters(const std::string& input, const WldFile& file, std::ostream& err) {
    if (const uint32_t skeletons = CountOf<Data10>(file);
        skeletons != 0 && CountOf<Data21>(file) != 0) {
        err << input << ": note: the file holds a BSP tree and " << skeletons
            << " skeletons: the zone is written, without the characters\n";
    }
}

bool BuildCharacterLibrary(const ExportOptions& options, const std::string& input, const Zone& zone,
                           bool textures, CharacterSet& set, std::ostream& err) {
    const WldFile& file = zone.file();
    AnimationInputs animations;
    CharacterOptions characterOptions;
    if (!LoadAnimations(options, input, animations, err)) {
        return false;
    }
    characterOptions.animationSources = SourcesOf(options);
    characterOptions.model = options.model;
    characterOptions.animationFiles = animations.list;
    characterOptions.textures = textures;
    const TextureSource& bitmaps = zone.bitmaps();
    CharacterResult characters = BuildCharacters(file, bitmaps, characterOptions);

    ModelOptions modelOptions;
    modelOptions.textures = textures;
    modelOptions.model = options.model;
    ModelResult statics;
    const bool asked = !options.model.empty();
    // Asked for a model: a character of that name, or else a model made of meshes.
    const bool found = !characters.set.models.empty();
    if (!asked || !found) {
        statics = BuildModelLibrary(file, bitmaps, modelOptions);
    }
    if (asked && !found && statics.report.skipped.Count(ModelSkipKind::kModelNotFound) != 0) {
        for (const auto& skip : characters.report.skipped.entries()) {
            if (skip.kind == CharacterSkipKind::kModelNotFound) {
                err << input << ": " << skip.first << '\n';
            }
        }
        return false;
    }
    {
        // What the character build left out, but the models it is not for, and a name that
        // the models made of meshes have.
        SkipList<CharacterSkipKind> told;
        for (const auto& skip : characters.report.skipped.entries()) {
            if (skip.kind != CharacterSkipKind::kNotACharacter &&
                skip.kind != CharacterSkipKind::kModelNotFound) {
                told.Add(skip.kind, skip.count, [&] { return skip.first; });
            }
        }
        for (const std::string& line : told.Lines()) {
            err << input << ": " << line << '\n';
        }
        for (const std::string& line : characters.report.meshSkipped.Lines()) {
            err << input << ": " << line << '\n';
        }
    }
    if (!asked || !found) {
        for (const std::string& line :
             statics.report.skipped.LinesBut(ModelSkipKind::kModelNeedsSkeleton)) {
            err << input << ": " << line << '\n';
        }
        if (!OnlyWarnings(statics.report) && !options.partial) {
            return false;
        }
    }
    set = std::move(characters.set);
    if (asked && !found) {
        set.models.clear();
    }
    AddStaticModels(std::move(statics.model), set);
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
    CharacterSet set;
    if (!BuildCharacterLibrary(options, input, zone, true, set, err)) {
        return false;
    }
    if (set.models.empty()) {
        err << input << ": Nothing to save.\n";
        return false;
    }
    const uint32_t fragments = zone.file().FragmentsRead();
    zone = Zone();  // the set holds what the writer takes: the files go before it writes
    const TextureFiles textures = EncodeSetTextures(set);
    const Counts counts = CountsOf(set);
    OutputResult result;
    GltfAsset asset;
    size_t files = 1;
    if (options.split) {
        // Each model alone, at the origin, in a file of its own; the files take their places
        // together.
        std::set<std::string> taken;
        std::vector<std::vector<uint8_t>> glbs;
        std::vector<fs::path> targets;
        CharacterSet one;
        one.materials = set.materials;
        one.variants = set.variants;
        for (CharacterModel& model : set.models) {
            one.models = {std::move(model)};
            CharacterGltfOptions gltf;
            gltf.name = one.models[0].code;
            const GltfAsset written = MakeCharacterGltf(one, textures, gltf, gltf.name);
            asset.materials = std::max(asset.materials, written.materials);
            asset.textures += written.textures;
            asset.skins += written.skins;
            glbs.push_back(GlbBytes(written));
            targets.push_back(fs::path(options.outDir) / FileNameOf(gltf.name, taken));
        }
        OutputSet outputs;
        for (size_t i = 0; i < glbs.size(); ++i) {
            outputs.Add(targets[i], glbs[i]);
        }
        result = outputs.Commit();
        files = glbs.size();
    } else {
        CharacterGltfOptions gltf;
        gltf.binary = format == ModelFormat::kGlb;
        gltf.name = fs::path(input).stem().string();
        gltf.positions = RestPosePositions(set);
        result = WriteCharacterGltf(set, textures, output, gltf, &asset);
    }
    if (!result.ok()) {
        err << input << ": " << result.message << '\n';
        return false;
    }
    const std::string target =
        options.split ? options.outDir + " (" + std::to_string(files) + " files)" : output.string();
    Print(out,
          "%s -> %s: %u fragments, %zu models, %u bones, %u meshes, %llu triangles, %u "
          "animations, %u materials, %u textures\n",
          input.c_str(), target.c_str(), fragments, set.models.size(), counts.bones, counts.meshes,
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
