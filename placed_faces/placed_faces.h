#pragma once

#include <cstdint>
#include <filesystem>

#include "base/failure.h"
#include "io/replacement_file.h"
#include "model/zone_model.h"
#include "scene/export_file.h"

namespace veldmark {

class TextSink;

// What a file of placed models holds.
struct PlacedFacesReport {
    uint32_t placements = 0;  // placements written: those whose model draws something
    uint64_t triangles = 0;
};

// Whether some placement's model has a visible triangle to write.
bool HasPlacedFaces(const ZoneModel& model);

// Writes the visible triangles of each placement's model where the placement puts it, in the
// order of the placements, in the text of the scene writers: the ICAD script's "3DFACE" blocks,
// or the plain OBJ's three `v` lines and "f -3 -2 -1" a triangle, under a `g` line that names
// the model. The corners come in the order of the model's primitives (which is the tree
// writers' order of the same points); a placement that mirrors reverses them. For any zone
// model of object models and placements: a file of models laid out in rows, or characters in
// their rest poses.
PlacedFacesReport WritePlacedFaces(const ZoneModel& model, ExportFormat format, TextSink& out);

// The same, to `target`, new-then-rename: an existing target stays as it was unless every
// byte is written. What the file holds, or why it could not be written.
Result<PlacedFacesReport, OutputError> WritePlacedFaces(const ZoneModel& model, ExportFormat format,
                                                        const std::filesystem::path& target);

}  // namespace veldmark
