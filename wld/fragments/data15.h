#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wld/fragment.h"

namespace veldmark {

class WldFile;

// Fragment 0x15: one object model placed in the zone. The body after the name: a reference
// by name to the model's 0x14, a flags word, a reference, then the fields that the flags
// announce, and a run of bytes of its own length. The table keeps it as a DataWithName; Decode
// reads those bytes.
struct ObjectPlacement {
    static constexpr uint32_t kType = 0x15;
    static constexpr uint32_t kHasWord1 = 0x1;
    static constexpr uint32_t kHasLocation = 0x2;
    static constexpr uint32_t kHasBoundingScale = 0x4;  // a value that equals the scale
    static constexpr uint32_t kHasScale = 0x8;
    static constexpr uint32_t kHasWord5 = 0x10;
    static constexpr uint32_t kHasColourTrack = 0x100;
    // A full turn in the units of the angles.
    static constexpr float kTurn = 512.0f;

    uint32_t fragment = 0;  // its number in the file of placements
    std::string model;      // the name of the 0x14 it places ("NEKPINE1_ACTORDEF")
    uint32_t flags = 0;
    std::array<float, 3> position{};
    // Heading about the vertical axis, then two further angles, in 512ths of a turn. The
    // heading turns the model counter-clockwise seen from above (the right-hand sense about
    // +z).
    std::array<float, 3> rotation{};
    float scale = 1.0f;
    int32_t colourTrack = 0;  // the 0x33 with the placement's vertex colours, 0 when none

    // Decodes the body of `raw` (of `file`) into the fields above but `fragment`; false, with
    // the reason in `why`, when it does not decode. `scratch` serves one body after another.
    bool Decode(const WldFile& file, const DataWithName& raw, std::string& why,
                std::vector<uint8_t>& scratch);
};

}  // namespace veldmark
