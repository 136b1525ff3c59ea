#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/skip_list.h"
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

// Fragment 0x15: one object model placed in the zone. The body after the name: a reference
// by name to the model's 0x14, a flags word, a reference, then the fields that the flags
// announce, and a run of bytes of its own length.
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
};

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
};

// Fragment 0x28: a point light at a place of the zone, through a 0x1C that names its source.
struct PointLight {
    static constexpr uint32_t kType = 0x28;
    static constexpr uint32_t kUseType = 0x1C;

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

// The placements (0x15) of a loaded file, in file order. They are fragments without a class
// of their own in the table (dump shows their bytes); this reads those bytes.
PlacementsResult ReadPlacements(const WldFile& file);

// The point lights (0x28) of a loaded file, each with its source's colour and level.
LightsResult ReadLights(const WldFile& file);

}  // namespace veldmark
