#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/wld_builder.h"

namespace veldmark {

// The bodies of the fragments that place objects and lights in a zone, as tests and the
// generator write them.

// A placement (0x15). Flags 0x32E, as every real placement has, write the location, both
// scale values, the colour-track reference and an empty run of trailing bytes.
struct PlacementFields {
    int32_t name = 0;
    int32_t model = 0;  // a string reference to the model's name
    uint32_t flags = 0x32E;
    std::array<float, 3> position{};
    std::array<float, 3> rotation{};
    float boundingScale = 1.0f;  // the bit-0x4 value
    float scale = 1.0f;          // the bit-0x8 value
    int32_t colourTrack = 0;
    std::vector<uint8_t> trailing;
};
BodyWriter PlacementBody(const PlacementFields& placement);

// A light source (0x1B) with a level and a colour per frame (flags 0x1E: sleep, levels,
// colours, as real ones have).
struct LightSourceFields {
    int32_t name = 0;
    uint32_t flags = 0x1E;
    uint32_t sleepMs = 200;
    std::vector<float> levels{1.0f};
    std::vector<std::array<float, 3>> colours{{1.0f, 1.0f, 1.0f}};
};
BodyWriter LightSourceBody(const LightSourceFields& source);

// A model (0x14) as the object files have it: flags 0x80, a callback name (a string
// reference, 0 for none), one level of detail (sprite 0 to distance 1e30) and the reference to
// its sprite: a mesh's use (0x2D), a skeleton's (0x11) or a sprite's (0x07, 0x27).
BodyWriter ModelBody(int32_t name, int32_t sprite, int32_t callback = 0);
// The 12-byte body of 0x2D (a mesh's use), 0x11, 0x07 and 0x27: the name field, the reference
// and a reserved zero.
BodyWriter UseBody(int32_t reference);

// The use of a light source (0x1C) and a point light (0x28) that names that use.
BodyWriter LightUseBody(int32_t source);
BodyWriter PointLightBody(int32_t use, std::array<float, 3> position, float radius);

}  // namespace veldmark
