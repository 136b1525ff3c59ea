#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/huge_page_pool.h"
#include "base/vec3.h"
#include "image/image.h"

namespace veldmark {

// The zone model: what a renderer or a modelling program needs to show a zone as players see
// it, free of the file's encoding. Coordinates are the file's world space, z up.
//
// Region meshes are meshes in world space, each placed once where it is. Object models have
// meshes in their own space, written once, and placements that put them in the zone with a
// translation, a rotation and a scale; point lights stand in world space.

struct Vec2 {
    float u = 0.0f;
    float v = 0.0f;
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
    // For an additive material: each texel's alpha is its brightness, so that blending it
    // over what is behind shows black as clear, as adding it does.
    bool glow = false;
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
    uint32_t material = 0;           // index into ZoneModel::materials
    PooledVector<uint32_t> indices;  // three a triangle, into the mesh's vertices
    PooledVector<uint8_t> passable;  // one a triangle: 1 where players walk through it

    size_t triangleCount() const { return indices.size() / 3; }
};

// A mesh with shared, indexed vertices. `normals` and `uvs` have one entry per position (unit
// normals; zero coordinates where the file has none); `colours` has one per position or none.
struct Mesh {
    std::string name;     // "R8_DMSPRITEDEF"
    uint32_t region = 0;  // the BSP region (counted from 1) that places it; 0 for none
    PooledVector<Vec3> positions;
    PooledVector<Vec3> normals;
    PooledVector<Vec2> uvs;
    PooledVector<Colour> colours;
    std::vector<Primitive> primitives;  // one per material, in the order of first use

    size_t triangleCount() const;
};

// A model that the zone places: its meshes in its own space (z up; a placement puts the
// origin, the model's base, at its position). Their primitives name ZoneModel::materials.
struct ObjectModel {
    std::string name;       // the model fragment's (0x14): "NEKPINE1_ACTORDEF"
    uint32_t fragment = 0;  // that fragment's number in the file of models
    std::vector<Mesh> meshes;
};

// A rotation as a unit quaternion: the vector part, then the scalar part (glTF's order).
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// A 3 x 3 matrix by rows: a point p goes to (row 0 . p, row 1 . p, row 2 . p).
using Matrix3 = std::array<std::array<float, 3>, 3>;

// One object model placed in the zone: a point p of the model's space stands at
// position + R (scale p), where R turns by `roll` about the model's +x, then by `pitch` about
// its +y, then by `heading` about the zone's +z (R = Rz(heading) Ry(pitch) Rx(roll)), each
// counter-clockwise seen from the positive end of its axis. Angles are in degrees: the file's
// 512ths of a turn are exact in them, and CAD formats take degrees.
struct Placement {
    // The largest scale the writers apply: real ones run from 0.1 to 9.25.
    static constexpr float kMaxScale = 1.0e4f;

    uint32_t model = 0;     // index into ZoneModel::objectModels
    uint32_t fragment = 0;  // the placement's fragment (0x15) in its file; 0 for none
    Vec3 position{};
    float heading = 0.0f;  // about the vertical, the file's first angle
    float pitch = 0.0f;    // about the model's sideways axis (+y: models face +x)
    float roll = 0.0f;     // about the model's forward axis
    float scale = 1.0f;    // uniform, as the file gives it

    // Turned only about the vertical: what a CAD insert with a rotation angle shows.
    bool upright() const { return pitch == 0.0f && roll == 0.0f; }
    // An angle as the rotation takes it: one that is no number or past any turn's meaning
    // (10^9 degrees and beyond) counts as none.
    static double UsableAngle(float degrees);
    Quaternion rotation() const;
    Matrix3 rotationMatrix() const;
    // The scale within [-kMaxScale, kMaxScale] (1 for one that is no number): the one that
    // writers use, so that no product of it is infinite.
    float boundedScale() const;
};

// The placement's arithmetic, worked out once for the many points of one placement.
class PlacementTransform {
public:
    explicit PlacementTransform(const Placement& placement);

    // A point of the model's space in the zone; each coordinate within float's finite range.
    Vec3 Point(const Vec3& local) const;
    // A normal of the model's space in the zone: turned, and reversed by a negative scale.
    Vec3 Normal(const Vec3& local) const;
    // A negative scale mirrors the model: its triangles then wind the other way.
    bool mirrors() const { return scale_ < 0; }

private:
    Matrix3 rotation_;
    double scale_;
    Vec3 position_;
};

// A point light: the light instance (0x28) with the first frame of its source (0x1B).
struct Light {
    uint32_t fragment = 0;  // the light instance's number in its file
    std::string name;       // the source's: "L0_LDEF"
    Vec3 position{};
    float radius = 0.0f;  // the distance it reaches, above 0
    // Red, green and blue, as the file gives them (0 to 1 in real files), and the level.
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
    float level = 1.0f;
};

struct ZoneModel {
    std::vector<Material> materials;
    std::vector<Texture> textures;
    std::vector<Mesh> meshes;  // the region meshes, in region order
    // The models that placements use, each once, in the order of their file (of a file of
    // models: each model with a mesh).
    std::vector<ObjectModel> objectModels;
    std::vector<Placement> placements;  // in the order of their file
    std::vector<Light> lights;

    bool empty() const { return meshes.empty() && placements.empty() && lights.empty(); }
};

}  // namespace veldmark
