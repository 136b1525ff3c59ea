#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veldmark {

// One piece of synthetic geometry: a mesh of triangles in world space (z up) that becomes one
// region of the generated zone.
struct ZoneObject {
    std::string name;
    uint16_t material = 0;  // index into the zone's material list
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<uint16_t, 3>> triangles;
};

// The bundled sample zone: a small village square (ground, a house, a tower, a pyramid, a
// few trees and an empty region of air), split by a handful of planes.
std::vector<uint8_t> MakeSampleZone();

// A terrain zone of exactly `triangles` triangles in square tiles of up to 2048 triangles,
// each tile one region with its mesh, for benchmarks.
std::vector<uint8_t> MakeTerrainZone(uint64_t triangles);

// Writes objects as a whole zone: materials, one mesh and one region per object (an object
// without triangles gives a region without a mesh), and a BSP tree that splits the regions by
// their centres.
std::vector<uint8_t> WriteZone(const std::vector<ZoneObject>& objects);

}  // namespace veldmark
