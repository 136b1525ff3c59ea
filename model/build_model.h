#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/zone_model.h"
#include "wld/skip_list.h"

namespace veldmark {

class WldFile;

// The bytes of a bitmap file, found by its name whatever the case of its letters (an
// archive's entry, or a file of a folder); none when there is no such file.
using TextureSource = std::function<std::optional<std::vector<uint8_t>>(std::string_view fileName)>;

// A source over the files of `folder`, the one a bare .wld stands in: names match ignoring
// case. The folder is listed once, when the source is made.
TextureSource FolderTextureSource(const std::filesystem::path& folder);

// A source that has no bitmaps: the model comes out untextured.
TextureSource NoTextures();

struct ModelOptions {
    bool invisible = false;      // keep the surfaces that are never drawn (boundary walls)
    bool vertexColours = false;  // keep the baked lighting of each vertex
    bool textures = true;        // decode the bitmaps; otherwise materials keep frameFiles only
    // The pixels of all decoded textures together: 32 Mi pixels, 128 MiB of RGBA. A real zone's
    // are half a million; bitmaps past the budget are left out with a warning, so that an
    // archive of many small DXT entries that claim large pictures cannot take the memory.
    uint64_t texturePixelBudget = uint64_t{32} << 20;
};

// The kinds of input that a model build leaves out, in the order its report lists them.
enum class ModelSkipKind {
    kMeshOfOtherType,      // region mesh references to fragments that are no mesh
    kMeshPlacedTwice,      // regions naming a mesh that an earlier region already placed
    kCentreNotFinite,      // meshes whose centre is infinite or not a number
    kNoPalette,            // meshes whose palette reference leads to no material palette
    kMaterialOfOtherType,  // palette entries that are no material
    kMaterialOutOfRange,   // polygon runs naming a material beyond the palette
    kRunsShort,            // polygons that the run list leaves without a material
    kPolygonDropped,       // polygons with a vertex index beyond their mesh's vertices
    kUvsWrongLength,       // texture coordinate lists not of one entry a vertex
    kNormalsWrongLength,   // normal lists not of one entry a vertex
    kColoursWrongLength,   // colour lists not of one entry a vertex
    kTextureChainBroken,   // material texture chains that lead nowhere
    kNoFrames,             // texture lists without frames
    kBitmapMissing,        // bitmaps the texture source does not have
    kBitmapUndecodable,    // bitmaps that could not be decoded
    kTextureBudgetSpent,   // bitmaps left out once the texture pixel budget was spent
};
const char* CountNoun(ModelSkipKind kind);

struct ModelReport {
    uint32_t meshes = 0;
    uint64_t vertices = 0;
    uint64_t triangles = 0;  // every triangle built, kept or not
    uint64_t visibleTriangles = 0;
    uint64_t invisibleTriangles = 0;  // in the model only with ModelOptions::invisible
    uint64_t passableTriangles = 0;
    uint32_t texturedMaterials = 0;
    uint32_t bitmaps = 0;  // distinct bitmap files decoded
    SkipList<ModelSkipKind> skipped;

    // One line for each kind of input that was left out; none for a clean build.
    std::vector<std::string> Problems() const { return skipped.Lines(); }
};

struct ModelResult {
    ZoneModel model;
    ModelReport report;
};

// Builds the model of the file's regions: one mesh for each region that names a mesh, in
// region order, its triangles grouped by material; the materials of their palettes; the
// bitmaps of those materials, taken from `textures`. Nothing in the file is trusted: what does
// not lead where it should is left out and reported, with its place in the file.
ModelResult BuildZoneModel(const WldFile& file, const TextureSource& textures,
                           const ModelOptions& options = {});

}  // namespace veldmark
