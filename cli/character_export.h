#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "characters/character_model.h"
#include "cli/commands.h"
#include "model/build_model.h"

namespace veldmark::cli {

// Whether a file of models (no BSP tree) holds characters: models made of skeletons (0x10).
bool HoldsCharacters(const WldFile& file);

// Notes that a zone's file holds skeletons too: the zone is what is written.
void NoteZoneCharacters(const std::string& input, const WldFile& file, std::ostream& err);

// The characters of a file of models as the export's options ask (--model, --animations,
// --animation-source), with its models made of meshes alone among them as models without
// bones, in the order of the file. What the builds leave out is told on `err`, one line each;
// false after a line on `err` when the export cannot go on (a model asked for that is not
// there, a file of animations that cannot be read, a build that fails without --partial).
bool BuildCharacterLibrary(const ExportOptions& options, const std::string& input, const Zone& zone,
                           bool textures, CharacterSet& set, std::ostream& err);

// The same, as the zone model of the characters in their rest pose (RestPoseModels), for the
// writers of static models.
bool BuildCharacterModel(const ExportOptions& options, const std::string& input, const Zone& zone,
                         const ModelOptions& modelOptions, ModelResult& built, std::ostream& err);

// Writes the characters of the zone's file (loaded from `input`) as glTF to `output`, or with
// --split each model to --out-dir as MODEL.glb, the files taking their places together; false after
// a line on `err`.
bool ExportCharacters(const ExportOptions& options, const std::string& input, Zone& zone,
                      const std::filesystem::path& output, ModelFormat format, std::ostream& out,
                      std::ostream& err);

// The characters of a file for `info`: each model's bones, meshes, triangles, attachment
// points and animations with their frames and lengths.
void PrintCharacters(const WldFile& file, std::ostream& out);

}  // namespace veldmark::cli
