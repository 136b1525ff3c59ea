#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace veldmark {

// The zone model: what a renderer or a modelling program needs to show a zone as players see
// it, free of the file's encoding. Coordinates are the file's world space, z up.
//
// Region meshes are meshes in world space, each placed once where it is. Object models placed
// many times (a Placement of a mesh with translation, rotation and scale) and point lights are
// further lists of ZoneModel when they come; a mesh does not change for them.

struct Vec2 {
    float u = 0.0f;
    float v = 0.0f;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Colour {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

// How a material is drawn, from the low byte of its render method.
enum class RenderMethod {
    kInvisible,  // boundaries and walls that stop players but are never drawn
    kOpaque,
    kMasked,       // colour key: palette index 0 of its bitmap is transparent
    kTransparent,  // blended with the factor `opacity`
    kAdditive,     // added to what is behind it
    kSky,          // drawn without lighting
};
const char* NameOf(RenderMethod method);  // "opaque", "masked", ...

// A decoded bitmap, the colour key applied where its material asks for it.
struct Texture {
    std::string fileName;  // as the material names it, in upper case: "NEKPINE.BMP"
    bool keyed = false;    // palette index 0 made transparent
    RgbaImage image;
};

struct Material {
    std::string name;         // "NEKPINE_MDF"
    uint32_t renderBits = 0;  // PARAMS1 of the material fragment, as stored
    RenderMethod method = RenderMethod::kOpaque;
    float opacity = 1.0f;  // below 1 for transparent materials
    // The texture frames, indices into ZoneModel::textures; empty for an untextured material.
    // Several frames are an animation that shows each for frameDelayMs milliseconds.
    std::vector<uint32_t> frames;
    uint32_t frameDelayMs = 0;
    // The bitmap files named by the frames, textured or not: what a writer names when a
    // bitmap could not be had.
    std::vector<std::string> frameFiles;

    bool visible() const { return method != RenderMethod::kInvisible; }
};

// The triangles of one mesh that take one material. Each triangle's corners wind
// counter-clockwise seen from the side its normals face.
struct Primitive {
    uint32_t material = 0;          // index into ZoneModel::materials
    std::vector<uint32_t> indices;  // three a triangle, into the mesh's vertices
    std::vector<uint8_t> passable;  // one a triangle: 1 where players walk through it

    size_t triangleCount() const { return indices.size() / 3; }
};

// A mesh with shared, indexed vertices. `normals` and `uvs` have one entry per position (unit
// normals; zero coordinates where the file has none); `colours` has one per position or none.
struct Mesh {
    std::string name;     // "R8_DMSPRITEDEF"
    uint32_t region = 0;  // the BSP region (counted from 1) that places it; 0 for none
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<Colour> colours;
    std::vector<Primitive> primitives;  // one per material, in the order of first use

    size_t triangleCount() const;
};

struct ZoneModel {
    std::vector<Material> materials;
    std::vector<Texture> textures;
    std::vector<Mesh> meshes;  // the region meshes, in region order

    bool empty() const { return meshes.empty(); }
};

}  // namespace veldmark
