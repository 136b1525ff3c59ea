#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/skip_list.h"
#include "io/replacement_file.h"
#include "model/surfaces.h"
#include "model/zone_model.h"

namespace veldmark {

struct ObjOptions {
    bool invisible = false;  // the invisible surfaces, as an object of their own
    bool collision = false;  // the surfaces a walker collides with, as one more object
    // OBJ has no instances: each placement writes its model's vertices again, about 75 bytes
    // of text a vertex. Placements past this many placed vertices (about 150 MiB of text) are
    // left out, so that a small file of one large model placed many times cannot make the
    // text take the memory. The real zone places 128,175.
    uint64_t placedVertexBudget = uint64_t{2} << 20;
};

// What a textured OBJ had to leave out.
enum class ObjSkipKind {
    kPlacementOverBudget,  // placements past the budget of placed vertices
};
const char* CountNoun(ObjSkipKind kind);

// What a textured OBJ holds, and what it had to leave out.
struct ObjReport {
    uint32_t objects = 0;    // region meshes written
    uint64_t triangles = 0;  // the collision object's and the placed objects' included
    uint32_t materials = 0;
    uint32_t textures = 0;    // PNG files written beside it
    uint32_t placements = 0;  // placed objects written
    SkipList<ObjSkipKind> skipped;
};

// A textured Wavefront OBJ in memory: the .obj and .mtl texts and the PNG files they name.
struct ObjAsset : ObjReport {
    std::string obj;
    std::string mtl;
    std::vector<std::pair<std::string, const std::vector<uint8_t>*>> images;

    // What it holds, without its text.
    const ObjReport& report() const { return *this; }
};

// The model in the file's frame (z up, as the plain OBJ export has it): an `o` per region mesh
// with something to draw, its `v`, `vt` and `vn` shared within it and named by absolute
// numbers, a `usemtl` per material run; then each placement's triangles where it puts them, an
// `o` each, named after the model and the placement's fragment ("NEKPINE1_ACTORDEF_78");
// `baseName` names the .mtl and the PNG files
// ("zone" -> zone.mtl, zone_grass.png). Texture coordinates are the file's: OBJ's v, like the
// file's, runs up from the first stored row of a bottom-up bitmap.
ObjAsset MakeObj(const ZoneModel& model, const TextureFiles& textures, const ObjOptions& options,
                 const std::string& baseName);

// Writes `target`, NAME.mtl and the PNG files beside it, each new-then-rename, the .obj last.
// What the OBJ holds, or why it could not be written.
Result<ObjReport, OutputError> WriteObj(const ZoneModel& model, const TextureFiles& textures,
                                        const std::filesystem::path& target,
                                        const ObjOptions& options);

}  // namespace veldmark
