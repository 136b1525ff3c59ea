// The characters of a file of models as the glTF export writes them: the set built with the
// models made of meshes alone, in one file or one file a model.
#include "character_export/character_export.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "base/text.h"
#include "characters/rest_pose_models.h"
#include "gltf/character_gltf.h"
#include "io/output_set.h"
#include "model/materials.h"
#include "model/surfaces.h"

namespace veldmark {

namespace fs = std::filesystem;

namespace {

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

CharacterCounts CountsOf(const CharacterSet& set) {
    CharacterCounts counts;
    counts.models = set.models.size();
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

std::optional<AnimationSource> AnimationSourceOf(std::string_view pair) {
    const size_t equals = pair.find('=');
    if (equals == 0 || equals == std::string_view::npos || equals + 1 == pair.size() ||
        pair.find('=', equals + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return AnimationSource{UpperCase(pair.substr(0, equals)), UpperCase(pair.substr(equals + 1))};
}

std::vector<std::string> ToldOfCharacters(const CharacterReport& report) {
    // What the character build left out, but the models it is not for, and a name that the
    // models made of meshes have.
    SkipList<CharacterSkipKind> told;
    for (const auto& skip : report.skipped.entries()) {
        if (skip.kind != CharacterSkipKind::kNotACharacter &&
            skip.kind != CharacterSkipKind::kModelNotFound) {
            told.Add(skip.kind, skip.count, [&] { return skip.first; });
        }
    }
    std::vector<std::string> lines = told.Lines();
    for (std::string& line : report.meshSkipped.Lines()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

CharacterLibrary BuildCharacterLibrary(const WldFile& file, const TextureSource& bitmaps,
                                       const CharacterExportOptions& options) {
    CharacterLibrary library;
    CharacterOptions characterOptions;
    characterOptions.animationSources = options.animationSources;
    characterOptions.model = options.model;
    characterOptions.animationFiles = options.animationFiles;
    characterOptions.textures = options.textures;
    CharacterResult characters = BuildCharacters(file, bitmaps, characterOptions);

    ModelOptions modelOptions;
    modelOptions.textures = options.textures;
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
                library.told.push_back(skip.first);
                library.stops.push_back(true);
            }
        }
        return library;
    }
    library.told = ToldOfCharacters(characters.report);
    library.stops.assign(library.told.size(), false);
    if (!asked || !found) {
        for (const auto& skip : statics.report.skipped.entries()) {
            if (skip.kind != ModelSkipKind::kModelNeedsSkeleton) {
                library.told.push_back(WarningLine(skip));
                library.stops.push_back(!IsWarning(skip.kind));
            }
        }
        if (!OnlyWarnings(statics.report) && !options.partial) {
            return library;
        }
    }
    library.set = std::move(characters.set);
    if (asked && !found) {
        library.set.models.clear();
    }
    AddStaticModels(std::move(statics.model), library.set);
    library.ok = true;
    return library;
}

CharacterFilesResult WriteCharacterFile(CharacterSet& set, const fs::path& output, bool binary,
                                        const std::string& name,
                                        const CharacterFileRelease& release, OpenedOutput* opened) {
    CharacterFiles written;
    const TextureFiles textures = EncodeSetTextures(set);
    written.counts = CountsOf(set);
    CharacterGltfOptions gltf;
    gltf.binary = binary;
    gltf.name = name;
    gltf.positions = RestPosePositions(set);
    gltf.meanwhile = release.whileModelsAreMade;
    const bool intoOpened = binary && opened != nullptr && opened->file != nullptr;
    if (intoOpened) {
        gltf.sized = [opened](uint64_t bytes) { opened->room.Whole(bytes); };
    }
    const GltfAsset asset = MakeCharacterGltf(set, textures, gltf, output.stem().string());
    if (release.made) {
        release.made();
    }
    OutputResult saved;
    if (intoOpened) {
        opened->room.Wait();
        saved = WriteGlb(asset, std::move(opened->file));
    } else {
        saved = WriteAsset(asset, output, binary);
    }
    if (!saved.ok()) {
        return saved;
    }
    written.gltf = asset.report();
    return written;
}

CharacterFilesResult WriteCharacterFilesEach(CharacterSet& set, const fs::path& folder) {
    CharacterFiles written;
    const TextureFiles textures = EncodeSetTextures(set);
    written.counts = CountsOf(set);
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
        const GltfAsset asset = MakeCharacterGltf(one, textures, gltf, gltf.name);
        written.gltf.materials = std::max(written.gltf.materials, asset.materials);
        written.gltf.textures += asset.textures;
        written.gltf.skins += asset.skins;
        for (const Skip<GltfSkipKind>& skip : asset.skipped.entries()) {
            written.gltf.skipped.Add(skip.kind, skip.count, [&] { return skip.first; });
        }
        glbs.push_back(GlbBytes(asset));
        targets.push_back(folder / FileNameOf(gltf.name, taken));
    }
    OutputSet outputs;
    for (size_t i = 0; i < glbs.size(); ++i) {
        outputs.Add(targets[i], glbs[i]);
    }
    if (OutputResult committed = outputs.Commit(); !committed.ok()) {
        return committed;
    }
    written.files = glbs.size();
    return written;
}

}  // namespace veldmark
