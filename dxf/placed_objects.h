#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/face_order.h"
#include "dxf/layers.h"
#include "dxf/polyface.h"
#include "model/zone_model.h"

namespace veldmark {

class GroupText;

// The name of an object model's block: the model's name without "_ACTORDEF", as a symbol name
// (SymbolName): "NEKPINE1_ACTORDEF" gives "NEKPINE1".
std::string BlockName(std::string_view model);

// An object model that some placement written puts in the zone, as a block: its triangles as
// 3DFACEs in the model's own space, on the layers of their materials.
struct ObjectBlock {
    uint32_t model = 0;  // index into ZoneModel::objectModels
    std::string name;    // unique in the block table, ignoring case
    uint64_t faces = 0;
    std::vector<Vec3> corners;  // the corners of its faces, each once
};

// The placed objects of a drawing: a block for each object model that is placed, in the order
// of the model's object models, and an insert for each placement that draws something, in the
// order of the placements.
struct PlacedObjects {
    struct Insert {
        uint32_t placement = 0;  // index into ZoneModel::placements
        uint32_t block = 0;      // index into blocks
        Box box;                 // around its block's faces where it puts them
    };
    std::vector<ObjectBlock> blocks;
    std::vector<Insert> inserts;
    uint64_t faces = 0;      // of all blocks
    Box box;                 // around every insert's
    std::vector<bool> used;  // by key (LayerKeys): whether some face of a block is drawn with it
    // What cannot be drawn: placements of a model the zone model does not hold, at a position
    // that is no finite number or of scale 0 (left out), triangles with a corner that is no
    // finite number (left out) and those of a material the model does not hold (on layer 0).
    SkipList<DxfSkipKind> skipped;

    // The box of the inserts whose placement (of `placements`, the model's) stands within
    // `zone`, the box of the zone's faces: what the view frames, so that an object far outside
    // (the real zone has pines 32,000 units below its ground) does not shrink the zone to a
    // speck. All of them when `zone` is empty.
    Box StandingIn(const Box& zone, const std::vector<Placement>& placements) const;
};

// The placed objects of `model`, their faces' layers by `keys`: each placement that can be
// drawn, each model that one of them places, their boxes.
PlacedObjects PlaceObjects(const ZoneModel& model, const LayerKeys& keys);

// The 3DFACEs of `block`, with handles from `handle` on, owned by its block record `owner`:
// each triangle's corners in the order of the model's primitives, which is the order of the
// zone's faces, the fourth the third again. With `transform`, the corners are where it puts
// them: an insert's faces in place.
void WriteBlockFaces(GroupText& text, const ZoneModel& model, const ObjectBlock& block,
                     const LayerKeys& keys, const LayerTable& layers, uint64_t handle,
                     uint64_t owner, const PlacementTransform* transform = nullptr);

// The same faces as polyface meshes, one for each layer they are on (more past a mesh's
// limits), in the order of each layer's first face.
std::vector<PolyfaceMesh> BlockPolyfaces(const ZoneModel& model, const ObjectBlock& block,
                                         const LayerKeys& keys, const LayerTable& layers,
                                         const PlacementTransform* transform = nullptr);

// The INSERT of block `block` where `placement` puts its model (InsertFrameOf), its scale
// uniform (Placement::boundedScale; below 0 it mirrors), in the block record `owner` on
// layer `layer`.
void WriteInsert(GroupText& text, const Placement& placement, std::string_view block,
                 uint64_t handle, uint64_t owner, std::string_view layer);

}  // namespace veldmark
