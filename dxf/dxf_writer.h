#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/skip_list.h"
#include "dxf/skip_kinds.h"
#include "io/replacement_file.h"
#include "model/build_model.h"
#include "model/zone_model.h"

namespace veldmark {

class Scene;
class TextSink;

// How a drawing's triangles are written: each a 3DFACE, which every reader takes, or the
// triangles of each layer (of the zone, and of each block) as one polyface mesh that shares
// their corners, which readers without a 3DFACE reader (FreeCAD's own) take.
enum class DxfFaces { k3dFace, kPolyface };

struct DxfOptions {
    unsigned threads = 0;  // that make the faces' text; 0: one a core, at most 8 (WriterThreads)
    DxfFaces faces = DxfFaces::k3dFace;
    // The inserts of placements that lean written as their blocks' faces in place, for readers
    // that ignore an insert's extrusion direction (LibreCAD).
    bool explodeLeaning = false;
};

// The options of the zone model that a drawing takes its layers from: the invisible surfaces
// kept (they go on a layer of their own), the textures decoded (for the layers' colours).
ModelOptions DxfModelOptions();

// What a drawing holds, and what it had to leave out.
struct DxfReport {
    uint64_t faces = 0;       // triangles of the zone, in model space
    uint32_t layers = 0;      // rows of the layer table, "0" among them
    uint32_t blocks = 0;      // blocks of object models, one for each model placed
    uint64_t blockFaces = 0;  // triangles of those blocks
    uint32_t inserts = 0;     // INSERT entities, one for each placement drawn but those exploded
    uint32_t exploded = 0;    // placements that lean, drawn as their faces in place
    uint32_t polyfaces = 0;   // polyface meshes (DxfFaces::kPolyface), in model space and blocks
    SkipList<DxfSkipKind> skipped;

    // One line for each kind of triangle or placement left out, or triangle put on layer 0;
    // none for a clean drawing.
    std::vector<std::string> Problems() const { return skipped.Lines(); }
};

// Writes the scene's export tree as an ASCII DXF drawing (AutoCAD 2004, AC1018): every
// triangle a 3DFACE in the order of the tree's writers (ICAD script, plain OBJ) for the scene's
// view direction (so that a program that draws in file order shows the zone as seen along it), its
// corners the plain OBJ's text of the same points in the same order; each face on the layer of its
// material, passable faces on layers of their own, invisible ones on one frozen layer (see
// LayerTable). The materials, their colours and passable flags come from `model`, built from the
// same file with its invisible surfaces (ModelOptions::invisible). Each object model that the model
// places is a block of its triangles in its own space, on the layers of their materials, and each
// placement an INSERT of it (on layer OBJECTS) after the zone's faces. The header gives the
// extents of all of it and no unit; the active viewport looks along the view direction at the
// whole zone. The options can make the triangles polyface meshes instead (DxfFaces), and
// the inserts that lean faces in place.
DxfReport WriteDxf(const Scene& scene, const ZoneModel& model, TextSink& out,
                   const DxfOptions& options = {});

// The same, to `target`, new-then-rename: an existing target stays as it was unless every
// byte is written. What the drawing holds, or why it could not be written.
Result<DxfReport, OutputError> WriteDxf(const Scene& scene, const ZoneModel& model,
                                        const std::filesystem::path& target,
                                        const DxfOptions& options = {});

}  // namespace veldmark
