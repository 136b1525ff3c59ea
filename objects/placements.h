#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/skip_list.h"
#include "wld/fragments/data15.h"
#include "wld/fragments/data1b_1c_28.h"
#include "wld/wld_file.h"

namespace veldmark {

// What reading a zone's placements or lights had to leave out.
enum class ObjectSkipKind {
    kBadPlacement,        // a 0x15 body that does not decode
    kPlacementNotFinite,  // a position, angle or scale that is no finite number
    kBadLight,            // a 0x28, 0x1C or 0x1B body that does not decode
    kLightWithoutSource,  // a light whose chain does not lead to a light source
    kLightNotFinite,      // a position, radius, level or colour that is no finite number
};
const char* CountNoun(ObjectSkipKind kind);

// A point light of the zone: a 0x28's place and radius, with the colour and level of the source
// (0x1B) that its 0x1C names.
struct PointLight {
    static constexpr uint32_t kType = PointLightFields::kType;

    uint32_t fragment = 0;  // its number in the file of lights
    uint32_t flags = 0;
    std::array<float, 3> position{};
    float radius = 0.0f;
    // From the source's first frame: white and full when it gives none.
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
    float level = 1.0f;
    std::string source;  // the 0x1B's name
};

struct PlacementsResult {
    std::vector<ObjectPlacement> placements;
    SkipList<ObjectSkipKind> skipped;
};

struct LightsResult {
    std::vector<PointLight> lights;
    SkipList<ObjectSkipKind> skipped;
};

// The placements (0x15) of a loaded file, in file order (ObjectPlacement::Decode reads each).
PlacementsResult ReadPlacements(const WldFile& file);

// The point lights (0x28) of a loaded file, each with its source's colour and level.
LightsResult ReadLights(const WldFile& file);

}  // namespace veldmark
