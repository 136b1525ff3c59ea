#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// The fragments of a zone's point lights, which the table keeps as DataWithName; each Decode
// reads those bytes, false with the reason in `why` when they do not decode. `scratch` serves
// one body after another.

// Fragment 0x1B: a light source, with one level and one colour per frame.
struct LightSource {
    static constexpr uint32_t kType = 0x1B;
    static constexpr uint32_t kHasCurrentFrame = 0x1;
    static constexpr uint32_t kHasSleep = 0x2;
    static constexpr uint32_t kHasLevels = 0x4;
    static constexpr uint32_t kHasColours = 0x10;

    std::string name;
    uint32_t flags = 0;
    uint32_t frameCount = 0;
    uint32_t currentFrame = 0;
    uint32_t sleepMs = 0;
    std::vector<float> levels;                  // one per frame with kHasLevels
    std::vector<std::array<float, 3>> colours;  // red, green, blue per frame with kHasColours

    bool Decode(const DataWithName& raw, std::string& why, std::vector<uint8_t>& scratch);
};

// Fragment 0x1C: the use of a light source, which its first word names (by number or by name).
struct LightUse {
    static constexpr uint32_t kType = 0x1C;

    int32_t source = 0;

    // False when the body is shorter than that word; what follows it is not read.
    bool Decode(const DataWithName& raw);
};

// Fragment 0x28: a point light at a place of the zone, through a 0x1C that names its source.
struct PointLightFields {
    static constexpr uint32_t kType = 0x28;

    int32_t use = 0;  // the 0x1C
    uint32_t flags = 0;
    std::array<float, 3> position{};
    float radius = 0.0f;

    bool Decode(const DataWithName& raw, std::string& why, std::vector<uint8_t>& scratch);
};

}  // namespace veldmark
