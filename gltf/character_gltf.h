#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "characters/character_model.h"
#include "gltf/gltf_writer.h"
#include "io/replacement_file.h"
#include "model/surfaces.h"

namespace veldmark {

struct CharacterGltfOptions {
    bool binary = true;               // one .glb; otherwise a .gltf with its .bin and PNG files
    std::string name = "characters";  // the default scene's name
    // Where each model stands, z up, in the order of the set's models (RestPoseModels lays
    // them out side by side); at the origin where none is given.
    std::vector<Vec3> positions;
    // When given, runs on the calling thread while the models' nodes, meshes and skins are made
    // on a thread of their own: what the calling thread took it frees fastest itself (the
    // export's loaded file), and the other thread's blocks come from elsewhere.
    std::function<void()> meanwhile = {};
    // When given, told the size of a GLB of the buffer laid out so far and of the room taken
    // for the document's text, before that text is written: about the file's whole size.
    std::function<void(uint64_t bytes)> sized = {};
};

// Builds the asset of the characters, in glTF's y-up frame as the zone's (a rotation):
// - each model a node named by its code, at its position, with a joint node for each bone
//   below it, named after the bone, attachment points among them (extras: attachmentPoint);
// - each skinned mesh a node of its own at the scene's root, all of one model sharing its
//   skin, whose inverse bind matrices undo the bones' rest pose in the model's space; each
//   vertex's joint in JOINTS_0 (unsigned bytes, or shorts past 256 joints), WEIGHTS_0 1;
// - a mesh attached to one bone a node below that joint's;
// - each animation one glTF animation named by its code (extras: model, code, description,
//   source, frames), a LINEAR channel of translation, rotation and scale for every bone: the
//   bone's keys, or its rest pose where the animation has none; rotations of each bone with
//   their signs chosen so that each key is the nearer of the two to the one before;
// - each alternate head a mesh of its own, skinned to its model's skin, in a scene of its own
//   named after it that shows the model with that head in place of its own; the default
//   scene shows each model as the game does;
// - the texture variants of a material in its extras ("variants").
GltfAsset MakeCharacterGltf(const CharacterSet& set, const TextureFiles& textures,
                            const CharacterGltfOptions& options, const std::string& baseName);

// Writes `target` as WriteGltf does. What the asset holds, or why it could not be written.
Result<GltfReport, OutputError> WriteCharacterGltf(const CharacterSet& set,
                                                   const TextureFiles& textures,
                                                   const std::filesystem::path& target,
                                                   const CharacterGltfOptions& options);

}  // namespace veldmark
