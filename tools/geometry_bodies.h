#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/wld_builder.h"
#include "wld/fragments/data21.h"

namespace veldmark {

// The bodies of the three fragments that hold a zone's geometry, as the generator and the
// tests write them.

// A mesh (0x36): the fields the scene reads, and the opaque lists as given.
struct MeshFields {
    int32_t name = 0;
    uint32_t flags = 0x00018003;  // centre, radius and a fourth reference are meaningful
    int32_t fragment1 = 0;
    std::array<float, 3> centre{};
    float radius = 0;
    uint16_t scaleShift = 0;
    std::vector<std::array<int16_t, 3>> vertices;
    std::vector<std::array<uint16_t, 3>> triangles;
    std::vector<uint8_t> list2;  // 4 bytes an element: texture coordinates
    std::vector<uint8_t> list3;  // 3 bytes an element: normals
    std::vector<uint8_t> list4;  // 4 bytes an element: vertex colours
    std::vector<uint8_t> list6;  // 4 bytes an element
    std::vector<uint8_t> list7;  // 4 bytes an element: polygon runs of one material
    std::vector<uint8_t> list8;  // 4 bytes an element: vertex runs of one material
};
BodyWriter MeshBody(const MeshFields& mesh);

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

}  // namespace veldmark
