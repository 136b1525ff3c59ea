#pragma once

namespace veldmark {

// What a drawing had to leave out, or could not tell.
enum class DxfSkipKind {
    kNotFinite,              // triangles with a corner that is no finite number: left out
    kMaterialUnknown,        // triangles whose material is not known: on layer 0
    kPlacementWithoutModel,  // placements of a model that the zone model does not hold
    kPlacementNotFinite,     // placements at a position that is no finite number
    kPlacementOfNoSize,      // placements of scale 0, which draw nothing
};
const char* CountNoun(DxfSkipKind kind);

}  // namespace veldmark
