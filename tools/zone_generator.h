#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmark {

// A run of an object's triangles and vertices that takes one material.
struct ZonePart {
    uint16_t material = 0;     // index into the zone's material palette
    uint16_t polygonWord = 0;  // word 0 of its polygons (0x10: players walk through them)
    uint16_t triangles = 0;
    uint16_t vertices = 0;
};

// One piece of synthetic geometry: a mesh of triangles in world space (z up) that becomes one
// region of the generated zone, its triangles and vertices in runs of one material each.
struct ZoneObject {
    std::string name;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<uint16_t, 3>> triangles;
    std::vector<ZonePart> parts;
};

// A bitmap file of the sample zone: its name and bytes.
struct SampleBitmap {
    std::string name;  // "grass.bmp"
    std::vector<uint8_t> bytes;
};
// The small 8-bit bitmaps (32 x 32) that the sample zone's materials name.
std::vector<SampleBitmap> SampleBitmaps();
// The bytes of the sample bitmap of that name, whatever the case of its letters.
std::optional<std::vector<uint8_t>> FindSampleBitmap(std::string_view name);

// The bundled sample zone: a small village square (ground, a house, a tower, a pyramid, a
// few trees, a small fire and an empty region of air), split by a handful of planes.
std::vector<uint8_t> MakeSampleZone();

// A terrain zone of exactly `triangles` triangles in square tiles of up to 2048 triangles,
// each tile one region with its mesh, for benchmarks.
std::vector<uint8_t> MakeTerrainZone(uint64_t triangles);

// Writes objects as a whole zone: materials, one mesh and one region per object (an object
// without triangles gives a region without a mesh), and a BSP tree that splits the regions by
// their centres.
std::vector<uint8_t> WriteZone(const std::vector<ZoneObject>& objects);

}  // namespace veldmark
