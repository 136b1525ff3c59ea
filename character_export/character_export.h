#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "characters/build_characters.h"
#include "characters/character_model.h"
#include "gltf/gltf_writer.h"
#include "io/replacement_file.h"
#include "io/room_ahead.h"

namespace veldmark {

struct CharacterExportOptions {
    std::string model;  // only this model (a character, or else a model made of meshes)
    std::vector<AnimationFile> animationFiles;      // more files to take animations from
    std::vector<AnimationSource> animationSources;  // models that move as others do
    bool textures = true;
    bool partial = false;  // go on when the models made of meshes do not build whole
};

// "gol=GIA" -> {GOL, GIA}: a model and the model whose animations it takes, as
// --animation-source names them; none unless the text is MODEL=SOURCE with both there.
std::optional<AnimationSource> AnimationSourceOf(std::string_view pair);

// The characters of a file of models, with its models made of meshes alone among them as
// models without bones, in the order of the file. `told` holds what the builds left out, one
// line each; when `ok` is false the export cannot go on (the model asked for is not there, a
// build that fails without `partial`) and `told` says why. `stops` marks, for each line of
// `told`, whether it is a fault (a model asked for that is not there, a model build's kind that
// is no warning: see IsWarning) rather than a warning.
struct CharacterLibrary {
    CharacterSet set;
    std::vector<std::string> told;
    std::vector<bool> stops;
    bool ok = false;
};
CharacterLibrary BuildCharacterLibrary(const WldFile& file, const TextureSource& bitmaps,
                                       const CharacterExportOptions& options);

// What a character build left out, one line each, as BuildCharacterLibrary tells it: all but
// the models it is not for and a model asked for that it does not have.
std::vector<std::string> ToldOfCharacters(const CharacterReport& report);

// What a write of a set holds.
struct CharacterCounts {
    size_t models = 0;
    uint32_t bones = 0;
    uint32_t meshes = 0;
    uint64_t triangles = 0;
    uint32_t animations = 0;
};

// What the files of a set hold.
struct CharacterFiles {
    // Materials (the most of one file); textures, skins and what was left out (of all).
    GltfReport gltf;
    CharacterCounts counts;
    size_t files = 1;
};
using CharacterFilesResult = Result<CharacterFiles, OutputError>;

// What the caller lets go while a set's file is made and written.
struct CharacterFileRelease {
    // Runs on the calling thread while the models' nodes, meshes and skins are made on another
    // (CharacterGltfOptions::meanwhile).
    std::function<void()> whileModelsAreMade;
    // Runs once the file's bytes are made and before they are written: the set is no longer
    // read then.
    std::function<void()> made;
};

// The set as one glTF file (GLB when `binary`) named `name` inside, the models in their rest
// pose side by side. The set's models are left in place, unless `release` lets them go. A GLB
// goes into `opened` when given (opened for `output`), whose room is then made up to the
// file's size while the file is made.
CharacterFilesResult WriteCharacterFile(CharacterSet& set, const std::filesystem::path& output,
                                        bool binary, const std::string& name,
                                        const CharacterFileRelease& release = {},
                                        OpenedOutput* opened = nullptr);

// Each model alone, at the origin, as MODEL.glb in `folder` (its code, with bytes that are not
// letters, digits, '-' or '_' made '_', unique); the files take their places together. The
// set's models are moved out.
CharacterFilesResult WriteCharacterFilesEach(CharacterSet& set,
                                             const std::filesystem::path& folder);

}  // namespace veldmark
