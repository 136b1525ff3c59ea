#include "dxf/skip_kinds.h"

namespace veldmark {

const char* CountNoun(DxfSkipKind kind) {
    switch (kind) {
        case DxfSkipKind::kNotFinite:
            return "triangles left out";
        case DxfSkipKind::kMaterialUnknown:
            return "triangles on layer 0";
        case DxfSkipKind::kPlacementWithoutModel:
            return "placements without a model left out";
        case DxfSkipKind::kPlacementNotFinite:
            return "placements at no finite position left out";
        case DxfSkipKind::kPlacementOfNoSize:
            return "placements of scale 0 left out";
    }
    return "skipped";
}

}  // namespace veldmark
