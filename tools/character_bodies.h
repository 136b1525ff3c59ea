#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/wld_builder.h"

namespace veldmark {

// The bodies of the fragments that make a character, as tests and the fuzz seeds write them:
// skeletons (0x10), tracks (0x13) and their definitions (0x12). A character's actor is a
// ModelBody (object_bodies.h) naming a UseBody 0x11 that names the skeleton; its meshes are
// MeshBody (geometry_bodies.h) with the bone runs in list6 (AddRun(list6, count, bone)).

// One bone of a skeleton: its name, its track (a 0x13), the mesh that hangs from it whole (a
// 0x2D; 0 for none) and the numbers of its children among the skeleton's bones.
struct BoneFields {
    int32_t name = 0;
    uint32_t flags = 0;
    int32_t track = 0;
    int32_t attachedMesh = 0;
    std::vector<uint32_t> children;
};

// A skeleton. Flags 0x2 (PARAMS2, a bounding radius, as every real one has) and 0x200 when it
// has skins: the 0x2D references of its skin list, each with the word 2 that real files have.
struct SkeletonFields {
    int32_t name = 0;
    float radius = 1.0f;
    std::vector<BoneFields> bones;
    std::vector<int32_t> skins;
};
BodyWriter SkeletonBody(const SkeletonFields& skeleton);

// One frame as the short form stores it: the quaternion w, x, y, z in 1/16384, the translation
// in 1/256 and the scale in 1/256. The default is the identity at scale 1.
struct ShortFrame {
    std::array<int16_t, 4> rotation{16384, 0, 0, 0};
    std::array<int16_t, 3> translation{};
    int16_t scale = 256;
};
// A track definition of short frames (flags 0x8).
BodyWriter TrackDefinitionBody(int32_t name, const std::vector<ShortFrame>& frames);
// The same with frames of 8 floats each (flags 0): w, x, y, z, translation, scale.
BodyWriter FloatTrackDefinitionBody(int32_t name, const std::vector<std::array<float, 8>>& frames);
// A track naming its definition: flags 0x5 with a frame time (`sleepMs`), 0x4 without, as the
// real files have them.
BodyWriter TrackBody(int32_t name, int32_t definition, std::optional<uint32_t> sleepMs = {});

// Appends a track definition named NAMEDEF and its track NAME; returns the track's number.
uint32_t WriteTrack(WldBuilder& wld, const std::string& name, const std::vector<ShortFrame>& frames,
                    std::optional<uint32_t> sleepMs = {});

// A small character file that holds every form the character room reads: ORC (a root, a bone
// PE with a skin mesh and an alternate head, an attachment point R_POINT) with a walk of short
// frames, GOL with GIA's run to borrow, a bone of float frames, and IT2, an item whose mesh
// hangs from its bone; a material in the palette and a texture variant of it in none.
std::vector<uint8_t> SampleCharacterFile();

}  // namespace veldmark
