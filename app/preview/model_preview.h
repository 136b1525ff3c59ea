#pragma once

#include "app/preview/preview_scene.h"
#include "model/zone_model.h"

namespace veldmark {

// The zone model as the preview draws it, by the glTF export's rules for materials: masked
// surfaces have holes where a texel's alpha is below one half, transparent ones blend with
// their opacity, additive and sky ones are unlit, invisible ones are a faint veil (a quarter
// opaque) when shown. A material shows its first texture frame; one without a texture is grey.
// Each object model that the zone places is a mesh of its own space with the transforms of its
// placements. Up to kPreviewMaxTriangles drawn, the zone's meshes first.
PreviewScene PreviewOfModel(const ZoneModel& model);

}  // namespace veldmark
