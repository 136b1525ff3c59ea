#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/skip_list.h"
#include "base/uncleared_bytes.h"
#include "io/replacement_file.h"
#include "model/surfaces.h"
#include "model/zone_model.h"

namespace veldmark {

struct GltfOptions {
    bool binary = true;          // one .glb; otherwise a .gltf with its .bin and PNG files
    bool invisible = false;      // the invisible surfaces, in a node of their own
    bool vertexColours = false;  // COLOR_0 from the meshes' colours, where they have them
    bool collision = false;      // the surfaces a walker collides with, as one more mesh
    std::string name = "zone";   // the name of the node above the region meshes
};

// What a glTF asset had to leave out.
enum class GltfSkipKind {
    kTextureWithoutPng,  // textures whose PNG could not be encoded: their materials have none
};
const char* CountNoun(GltfSkipKind kind);

// What a glTF asset holds, and what it had to leave out.
struct GltfReport {
    uint32_t nodes = 0;      // region mesh nodes written
    uint64_t triangles = 0;  // triangles written, the collision mesh's and each object model's
                             // once included
    uint32_t materials = 0;
    uint32_t textures = 0;
    uint32_t objectMeshes = 0;  // object models written, each once
    uint32_t placements = 0;    // nodes that place them
    uint32_t lights = 0;
    uint32_t skins = 0;   // characters: one a model with a skinned mesh
    uint32_t joints = 0;  // their joints together
    uint32_t animations = 0;
    SkipList<GltfSkipKind> skipped;
};

// A glTF asset in memory: the JSON document, the binary buffer, and for a .gltf the files that
// go beside it (the .bin's name is the document's, the PNGs' names are in `images`).
struct GltfAsset : GltfReport {
    std::string json;
    // Not cleared as it grows: every view is written whole and the padding between views is
    // zeroed, so the pages are first touched by the threads that fill it.
    UnclearedBytes buffer;
    std::vector<std::pair<std::string, const std::vector<uint8_t>*>> images;  // .gltf only

    // What it holds, without its bytes.
    const GltfReport& report() const { return *this; }
};

// Builds the asset: a node per region mesh with something to draw, under one node named
// options.name, in glTF's y-up frame ((x, y, z) -> (x, z, -y), a rotation); one primitive a
// material. Each object model is one mesh in its own space, in the same y-up frame, and each
// placement a node that uses it, named after the model, with its translation, rotation and
// scale turned into that frame and its fragment in `extras`, under a node "objects"; each
// light a KHR_lights_punctual point light on a node of its own, under a node "lights"; both
// under the node of the zone. `baseName` names the files a .gltf refers to ("zone" ->
// zone.bin, zone_grass.png).
GltfAsset MakeGltf(const ZoneModel& model, const TextureFiles& textures, const GltfOptions& options,
                   const std::string& baseName);

// The asset as one GLB file.
std::vector<uint8_t> GlbBytes(const GltfAsset& asset);

// Writes an asset made for `target` (whose stem is the asset's base name) as WriteGltf does.
OutputResult WriteAsset(const GltfAsset& asset, const std::filesystem::path& target, bool binary);
// The asset as one GLB file, into a new file opened before for its target.
OutputResult WriteGlb(const GltfAsset& asset, std::unique_ptr<ReplacementFile> opened);

// Writes `target` (.glb, or .gltf with NAME.bin and NAME_TEXTURE.png beside it), each file
// new-then-rename. A .gltf refers to its other files: they take their places first, and the
// .gltf last, so that a .gltf never names a file that is not there; when one fails, nothing
// of the set that is not yet in place is left behind. What the asset holds, or why it could
// not be written.
Result<GltfReport, OutputError> WriteGltf(const ZoneModel& model, const TextureFiles& textures,
                                          const std::filesystem::path& target,
                                          const GltfOptions& options);

}  // namespace veldmark
