#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/skip_list.h"
#include "model/zone_model.h"

namespace veldmark {

class Data36;
class WldFile;

// The bytes of a bitmap file, found by its name whatever the case of its letters (an
// archive's entry, or a file of a folder); none when there is no such file. A model's build
// asks for several files at once, on several threads.
using TextureSource = std::function<std::optional<std::vector<uint8_t>>(std::string_view fileName)>;

// A source over the files of `folder`, the one a bare .wld stands in: names match ignoring
// case. The folder is listed once, when the source is made.
TextureSource FolderTextureSource(const std::filesystem::path& folder);

// A source that has no bitmaps: the model comes out untextured.
TextureSource NoTextures();

// The bitmaps of `first`, and of `second` for the names that `first` does not have (either may
// be empty).
TextureSource EitherSource(TextureSource first, TextureSource second);

struct ModelOptions {
    bool invisible = false;      // keep the surfaces that are never drawn (boundary walls)
    bool vertexColours = false;  // keep the baked lighting of each vertex
    bool textures = true;        // decode the bitmaps; otherwise materials keep frameFiles only
    // The pixels of all decoded textures together: 32 Mi pixels, 128 MiB of RGBA. A real zone's
    // are half a million; bitmaps past the budget are left out with a warning, so that an
    // archive of many small DXT entries that claim large pictures cannot take the memory.
    uint64_t texturePixelBudget = uint64_t{32} << 20;
    // Keep the placements parked far below the zone (more than the zone's height below its
    // lowest point), where the game keeps objects it does not show: left out by default, as
    // they would make the scene's box many times the zone's height.
    bool keepParked = false;
    // BuildModelLibrary: only the model of this name (in any case, "_ACTORDEF" optional),
    // placed at the origin; every model with a mesh when empty.
    std::string model{};
    // The most threads that build the region meshes of a zone, and that read and decode the
    // bitmaps (of the zone and of its object models); 0: one a core the process may run on
    // (AvailableCores), at most 8. For the meshes, one thread for each `polygonsPerThread`
    // polygons of them: a smaller model lies in the main thread's heap, whose first blocks are in
    // huge pages, with far fewer page faults than in the arena of a thread of its own.
    unsigned threads = 1;
    uint64_t polygonsPerThread = uint64_t{1} << 20;
    // Told of each region mesh of the zone's file once it is in the model, which takes nothing
    // more of it: an export that writes the model and nothing else can give its bytes back
    // (WldFile::GiveBackMesh). Called on the build's threads, one call at a time, in no set
    // order. Nothing else may read the file while the model is built.
    std::function<void(const Data36&)> regionMeshBuilt{};
};

// The kinds of input that a model build leaves out, in the order its report lists them.
enum class ModelSkipKind {
    kMeshOfOtherType,        // region mesh references to fragments that are no mesh
    kMeshPlacedTwice,        // regions naming a mesh that an earlier region already placed
    kCentreNotFinite,        // meshes whose centre is infinite or not a number
    kNoPalette,              // meshes whose palette reference leads to no material palette
    kMaterialOfOtherType,    // palette entries that are no material
    kMaterialOutOfRange,     // polygon runs naming a material beyond the palette
    kRunsShort,              // polygons that the run list leaves without a material
    kPolygonDropped,         // polygons with a vertex index beyond their mesh's vertices
    kUvsWrongLength,         // texture coordinate lists not of one entry a vertex
    kNormalsWrongLength,     // normal lists not of one entry a vertex
    kColoursWrongLength,     // colour lists not of one entry a vertex
    kTextureChainBroken,     // material texture chains that lead nowhere
    kNoFrames,               // texture lists without frames
    kBitmapMissing,          // bitmaps the texture source does not have
    kBitmapUndecodable,      // bitmaps that could not be decoded
    kTextureBudgetSpent,     // bitmaps left out once the texture pixel budget was spent
    kPlacementUnreadable,    // placements (0x15) whose body does not decode
    kPlacementNotFinite,     // placements with a position, angle or scale that is no number
    kPlacementWithoutModel,  // placements of a model that is not there, or is left out
    kModelChainBroken,       // models (0x14) whose chain to a mesh (0x2D -> 0x36) breaks
    kModelNeedsSkeleton,     // models made of a skeleton (0x11 -> 0x10): characters, built apart
    kModelOfOtherKind,       // models that are sprites, or meshes of the older form (0x2C)
    kModelNotFound,          // ModelOptions::model names no model of the file
    kLightUnreadable,        // lights (0x28, 0x1C, 0x1B) whose bodies do not decode
    kLightWithoutSource,     // lights whose chain does not lead to a light source
    kLightNotFinite,         // lights with a position, radius, level or colour that is no number
    kLightWithoutReach,      // lights whose radius is not above 0
};
const char* CountNoun(ModelSkipKind kind);
// Whether a kind concerns the objects and lights alone: the zone is whole without what they
// leave out.
bool ConcernsObjects(ModelSkipKind kind);

struct ModelReport {
    // Every mesh built, the region meshes and the meshes of object models.
    uint32_t meshes = 0;
    uint64_t vertices = 0;
    uint64_t triangles = 0;  // every triangle built, kept or not
    uint64_t visibleTriangles = 0;
    uint64_t invisibleTriangles = 0;  // in the model only with ModelOptions::invisible
    uint64_t passableTriangles = 0;
    uint32_t texturedMaterials = 0;
    uint32_t bitmaps = 0;  // distinct bitmap files decoded
    uint32_t objectModels = 0;
    uint32_t placements = 0;
    uint32_t lights = 0;
    uint32_t parked = 0;  // placements parked below the zone, left out (told, not a fault)
    SkipList<ModelSkipKind> skipped;

    // One line for each kind of input that was left out; none for a clean build.
    std::vector<std::string> Problems() const { return skipped.Lines(); }
};

// Whether the model is whole without what a kind leaves out: bitmaps (their materials are
// untextured), and placements, object models and lights that lead nowhere.
bool IsWarning(ModelSkipKind kind);
// Whether a model build left out only kinds that are warnings (IsWarning).
bool OnlyWarnings(const ModelReport& report);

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

// A file that belongs with a zone, loaded, and the name that messages give it
// ("zone.s3d:objects.wld").
struct CompanionFile {
    const WldFile* file = nullptr;  // none: the zone has no such file
    std::string name;
};

// What stands in a zone besides its regions, each part in a file of its own: where its objects
// stand (placements, 0x15), the models they place (0x14 -> 0x2D -> 0x36, with materials and
// bitmaps of their own) and its point lights (0x28 -> 0x1C -> 0x1B).
struct ZoneObjects {
    CompanionFile placements;
    CompanionFile models;
    TextureSource modelTextures;  // the bitmaps that the models' materials name
    CompanionFile lights;
};

// The zone model of the file's regions, as above, with the objects and lights of `objects`:
// each placed model once, in the order of the file of models, with its materials after the
// zone's (renamed where a zone material has the name already) and its textures from
// `objects.modelTextures`, else from the zone's `textures`; each placement whose model could be
// built; each light. Placements, models and lights that lead nowhere are left out and reported with
// their file and place.
ModelResult BuildZoneModel(const WldFile& file, const TextureSource& textures,
                           const ZoneObjects& objects, const ModelOptions& options = {});
// The second half of that: adds the objects and lights to a zone model that BuildZoneModel
// built with the same options (so that the companions can be read while the zone is built).
// A model's bitmap that `objects.modelTextures` does not have is looked for in
// `zoneTextures`, the zone's own (real zones hold some of their objects' bitmaps).
void AddZoneObjects(const ZoneObjects& objects, const ModelOptions& options, ModelResult& zone,
                    const TextureSource& zoneTextures = {});

// The models of a file of models without a zone (a zone's object models, a file of items or
// characters): each model with a mesh, placed once, side by side in rows seen from above, in
// the order of the file; or only options.model, at the origin. Models made of skeletons or
// sprites are left out and reported by name.
ModelResult BuildModelLibrary(const WldFile& file, const TextureSource& textures,
                              const ModelOptions& options = {});

// Places each object model of `model` once, side by side as BuildModelLibrary does, in place
// of its placements.
void LayOutSideBySide(ZoneModel& model);

// The extent in x and y of a model's points (all zero for none).
struct Footprint {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;

    void Add(const Vec3& p) {
        if (!any) {
            *this = {p.x, p.y, p.x, p.y, true};
        }
        *this = {std::min<double>(minX, p.x), std::min<double>(minY, p.y),
                 std::max<double>(maxX, p.x), std::max<double>(maxY, p.y), true};
    }
    double width() const { return maxX - minX; }
    double depth() const { return maxY - minY; }
};

// Where LayOutSideBySide places models of these footprints, in their order.
std::vector<Placement> SideBySide(const std::vector<Footprint>& boxes);

}  // namespace veldmark
