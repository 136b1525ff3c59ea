#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/zone_model.h"

namespace veldmark {

class Scene;

// How the preview draws the surfaces of a material.
enum class SurfaceMode : uint8_t {
    kOpaque,
    kMasked,       // texels of alpha below one half are holes; seen from both sides
    kTransparent,  // blended with `factor`, after everything opaque, without writing depth
    kAdditive,     // added to what is behind, unlit
    kInvisible,    // not drawn unless the preview is asked to show invisible surfaces
    kSky,          // unlit
};

struct PreviewMaterial {
    SurfaceMode mode = SurfaceMode::kOpaque;
    float factor = 1.0f;   // the opacity of a transparent or shown invisible surface, 0 to 1
    int32_t texture = -1;  // into PreviewScene::textures; -1 for none
    Colour colour{255, 255, 255, 255};  // times the texture and the vertices' colours
};

// An RGBA image, rows from the top, 4 bytes a texel.
struct PreviewTexture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// A run of a mesh's triangle indices drawn with one material.
struct PreviewBatch {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;  // a multiple of 3
    uint32_t material = 0;
};

// Where a mesh of its own space stands in the world: a point p goes to
// (rows[0] . (p, 1), rows[1] . (p, 1), rows[2] . (p, 1)). The first three columns turn and scale
// (uniformly), the last one is the position.
struct PreviewTransform {
    std::array<std::array<float, 4>, 3> rows{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

    Vec3 Apply(const Vec3& p) const;
};

// Vertices, each list as long as `positions` (or empty: normals then come from the faces, uvs
// are 0, colours white), and triangles as indices into them. Without placements the vertices
// are in world space and the mesh is drawn once; with them they are in the mesh's own space and
// the mesh is drawn once where each placement puts it (an object model placed in the zone).
struct PreviewMesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<Colour> colours;
    std::vector<uint32_t> indices;
    std::vector<PreviewBatch> batches;
    std::vector<PreviewTransform> placements;

    // How many times a frame draws the mesh.
    uint64_t Copies() const { return placements.empty() ? 1 : placements.size(); }
};

// What the preview takes at most: the triangles a frame draws, each placement of a mesh
// counted, and the vertices it uploads. Real zones draw a few hundred thousand triangles; at
// the limit the preview's copies take some 200 MiB, and the GPU's as much, and a software
// renderer takes seconds for a frame.
inline constexpr uint64_t kPreviewMaxTriangles = uint64_t{1} << 20;
inline constexpr uint64_t kPreviewMaxVertices = 3 * kPreviewMaxTriangles;

struct PreviewBounds {
    bool valid = false;
    Vec3 min;
    Vec3 max;
};

// What the preview draws: a description of its own, ready for the GPU, so that the drawing
// depends on no loader or model. Nothing in it is trusted: the preview skips a batch, a
// material or a texture that names what is not there.
struct PreviewScene {
    std::vector<PreviewMesh> meshes;
    std::vector<PreviewMaterial> materials;
    std::vector<PreviewTexture> textures;
    // Triangles of the source that the description leaves out, beyond kPreviewMaxTriangles
    // (each placement of a mesh counted).
    uint64_t trianglesLeftOut = 0;

    // The box around every vertex that a batch uses, where each placement puts it; not valid
    // when there is none.
    PreviewBounds Bounds() const;
    // The box that the view fits: that of the meshes in world space (the zone) and of the
    // placements that stand in it; of everything when there is no mesh in world space. Objects
    // placed far outside the zone (the real zone has 30 pines at z = -32768) are drawn, but do
    // not make the zone a speck in the middle of the view.
    PreviewBounds FitBounds() const;
    // The triangles that a frame draws, each placement of a mesh counted.
    uint64_t TriangleCount() const;
};

// The grey of a surface that has no material of its own.
inline constexpr Colour kPreviewGrey{184, 184, 184, 255};

// The triangles of the scene's tree as one mesh of one grey opaque material, up to
// kPreviewMaxTriangles. The corners that a leaf's triangles share are one vertex, unless their
// faces meet at a sharp edge.
PreviewScene PreviewOfScene(const Scene& scene);

}  // namespace veldmark
