#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/zone_model.h"

namespace veldmark {

// The material of a primitive that has none: the surfaces a walker collides with.
inline constexpr uint32_t kNoMaterial = UINT32_MAX;

enum class SurfaceKind {
    kInvisible,  // the triangles of invisible materials, a primitive per material
    kCollision,  // the triangles a walker collides with: all but the passable ones,
                 // invisible walls included, in one primitive of kNoMaterial
};

// One mesh of the triangles of every mesh of the model that are of `kind`, with the vertices
// they use (positions, normals and texture coordinates; colours where every mesh has them).
// Named `name`, placed by no region; empty when no triangle is of that kind.
Mesh CollectSurfaces(const ZoneModel& model, SurfaceKind kind, std::string name);

// The PNG files of a model's textures, encoded once for any number of writers: a name for
// each, unique within the model ("nekpine", "nekpine_keyed"), and its bytes.
struct TextureFiles {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> pngs;  // empty where encoding failed
};
// Encodes on up to `threads` threads (0: one per processor, at most 8).
TextureFiles EncodeTextures(const ZoneModel& model, int compressionLevel = 1, unsigned threads = 0);

}  // namespace veldmark
