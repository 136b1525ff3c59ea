#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/wld_builder.h"
#include "wld/fragments/data21.h"

namespace veldmark {

// The bodies of the three fragments that hold a zone's geometry, as the generator and the
// tests write them.

// A mesh (0x36): the fields the scene reads, and the other lists as given.
struct MeshFields {
    int32_t name = 0;
    uint32_t flags = 0x00018003;  // centre, radius and a fourth reference are meaningful
    int32_t fragment1 = 0;
    std::array<float, 3> centre{};
    float radius = 0;
    uint16_t scaleShift = 0;
    std::vector<std::array<int16_t, 3>> vertices;
    std::vector<std::array<uint16_t, 3>> triangles;
    std::vector<uint16_t> polygonWords;  // word 0 of each triangle; 0 where not given
    std::vector<uint8_t> list2;          // texture coordinates, 4 bytes an element
    std::vector<uint8_t> list3;          // normals, 3 bytes an element
    std::vector<uint8_t> list4;          // vertex colours, 4 bytes an element
    std::vector<uint8_t> list6;          // 4 bytes an element
    std::vector<uint8_t> list7;          // polygon material runs, 4 bytes an element
    std::vector<uint8_t> list8;          // vertex material runs, 4 bytes an element
};
BodyWriter MeshBody(const MeshFields& mesh);

// Appends the run {count, material} to a run list (7 or 8).
void AddRun(std::vector<uint8_t>& list, uint16_t count, uint16_t material);

// A region (0x22) with a bounding sphere, one list-6 entry of bytes, and a mesh reference when
// `mesh` is given (FLAGS 0x181; 0x81 without).
struct RegionFields {
    int32_t name = 0;
    std::optional<int32_t> mesh;
    std::array<float, 4> sphere{};
    std::vector<uint8_t> visibility;
};
BodyWriter RegionBody(const RegionFields& region);

// A BSP tree (0x21).
BodyWriter BspTreeBody(int32_t name, const std::vector<BspNode>& nodes);

// The chain that gives a material its texture: bitmap names (0x03), a texture list (0x04), its
// reference (0x05), and the material (0x30).
BodyWriter BitmapNameBody(int32_t name, const std::string& file);
// One reference a frame; with `delay` the list is animated (flags bit 0x08, the delay first).
BodyWriter TextureListBody(int32_t name, const std::vector<int32_t>& frames,
                           std::optional<uint32_t> delay = {});
BodyWriter TextureUseBody(int32_t list);
// PARAMS1 is the render method; `texture` names the 0x05 (0 for none).
BodyWriter MaterialBody(int32_t name, uint32_t renderBits, int32_t texture);
// A material palette (0x31).
BodyWriter PaletteBody(int32_t name, const std::vector<int32_t>& materials);

// A material named NAME_MDF with its whole chain, one frame a file (NAME_SPRITE for the list):
// returns the material's fragment number. Without files it has no texture reference.
uint32_t WriteMaterial(WldBuilder& wld, const std::string& name, uint32_t renderBits,
                       const std::vector<std::string>& files, std::optional<uint32_t> delay = {});

}  // namespace veldmark
