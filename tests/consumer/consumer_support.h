#pragma once

#include <filesystem>
#include <string>

#include "model/build_model.h"
#include "tests/test_support.h"

namespace veldmark::test {

// The sample zone's model, its bitmaps from the generator.
ModelResult SampleModel(const ModelOptions& options = {});

// The real zone's model with its textures, or none (the test skips) when the corpus or the
// zone's bitmaps cannot be had.
std::optional<ModelResult> RealZoneModel(const ModelOptions& options = {});
// Why RealZoneModel gives none.
std::string WhyNoRealZone();

}  // namespace veldmark::test
