#pragma once

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QSize>
#include <QString>
#include <QVector3D>
#include <array>
#include <memory>
#include <vector>

#include "app/preview/impostors.h"
#include "app/preview/preview_scene.h"

namespace veldmark {

struct PreviewOptions {
    bool wireframe = false;      // edges only, in place of the surfaces
    bool showInvisible = false;  // invisible surfaces, tinted and half see-through
    bool lighting = true;        // shaded by a light over the viewer's shoulder, or flat
    std::array<float, 3> background = {0.18f, 0.21f, 0.25f};  // red, green, blue
    bool axes = true;  // the view's gizmo of the axes and V, over the frame
};

// What an upload took and what it had to leave out.
struct PreviewUploadReport {
    uint64_t triangles = 0;           // drawn, each placement counted (invisible ones included)
    uint64_t trianglesDropped = 0;    // naming a vertex the mesh does not have
    uint64_t trianglesOverLimit = 0;  // beyond kPreviewMaxTriangles
    uint32_t batchesDropped = 0;      // out of their mesh's indices, or of an unknown material
    uint32_t texturesDropped = 0;     // sizes that do not match their bytes, or beyond the GPU's
    uint32_t placementsDropped = 0;   // transforms that are no finite numbers
    uint32_t placements = 0;          // of placed meshes, each mesh's counted
    uint32_t drawCalls = 0;           // per frame, surfaces only
    uint32_t impostors = 0;           // placed meshes with pictures for when they are small
};

// What a frame drew of the placements.
struct PreviewFrameReport {
    uint32_t whole = 0;      // placements of meshes drawn whole
    uint32_t impostors = 0;  // placements drawn as impostors
    uint32_t outside = 0;    // placements outside the view, not drawn
    uint64_t triangles = 0;  // drawn, each copy counted and two an impostor
};

// One vertex as the GPU reads it.
struct GpuVertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t colour[4];
};

// Draws a PreviewScene with OpenGL 3.3 core or OpenGL ES 3.0. Everything in world space that
// belongs to one material goes into one range of one index buffer, so that the zone takes a
// draw call per material; a placed mesh is uploaded once and takes a draw call per batch, which
// draws it where each of its placements in view puts it (instanced, the placements of the frame
// in a buffer of their own). A placement too small on the screen to be worth its triangles is
// an impostor: a square facing the eye with a picture of its mesh, taken at the upload (see
// impostors.h). The impostors come first, the nearest first, then the opaque, masked and sky
// surfaces, the objects' before the zone's, then the blended surfaces (transparent, invisible
// when shown, additive) without writing depth. Every call needs the context current.
class PreviewRenderer : protected QOpenGLExtraFunctions {
public:
    PreviewRenderer();
    ~PreviewRenderer();
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    // Compiles the shaders; false with the reason when the context cannot run them.
    bool Initialize(QString* error);
    // What an upload sends to the GPU, made from a scene without OpenGL: any thread may make it
    // (it takes the time of a real zone's hundreds of thousands of triangles), and the window's
    // thread then uploads it.
    struct Prepared;
    static Prepared Prepare(PreviewScene scene);
    // When an upload takes the impostors' pictures: all at once, or a slice of some
    // milliseconds now and one each call of TakeImpostorSlice() (so that the first frame of a
    // real zone need not wait a tenth of a second for its pictures): the meshes placed most
    // often first, each drawn as impostors once its pictures are there, whole until then.
    enum class Pictures { kAtOnce, kInSlices };
    PreviewUploadReport Upload(Prepared prepared, Pictures pictures = Pictures::kAtOnce);
    // Takes the next slice of the pictures; false once they are all taken and drawn.
    bool TakeImpostorSlice();
    bool ImpostorsPending() const { return impostorWork_ != nullptr; }
    PreviewUploadReport Upload(const PreviewScene& scene);
    PreviewFrameReport Render(const QMatrix4x4& viewProjection, const QVector3D& eyeDirection,
                              const PreviewOptions& options, QSize framebuffer);
    // Leaves the context as QPainter expects it.
    void Release();

    static constexpr float kBackground[3] = {0.18f, 0.21f, 0.25f};

private:
    struct Range {
        uint32_t material = 0;
        uint32_t first = 0;  // in indices
        uint32_t count = 0;
        uint32_t firstEdge = 0;
        uint32_t edgeCount = 0;
        uint32_t placed = kInWorld;  // the PlacedMesh it belongs to
    };
    static constexpr uint32_t kInWorld = UINT32_MAX;
    // A mesh of its own space and its placements: those uploaded, its pictures, and those that
    // the frame draws (in framePlacements_).
    struct PlacedMesh {
        uint32_t firstPlacement = 0;  // in placements_
        uint32_t placements = 0;
        PlacedShape shape;
        std::vector<uint32_t> ranges;
        std::vector<AtlasTile> tiles;  // one a view; none without pictures
        PlacedFrame frame;
        uint32_t firstWhole = 0;
        uint32_t firstVisible = 0;
    };
    // One shader program: with or without a texture, with or without holes.
    struct Program {
        QOpenGLShaderProgram shader;
        int viewProjection = -1;
        int light = -1;
        int lit = -1;
        int opacity = -1;
        int overlay = -1;
        int colour = -1;
    };
    struct Frame {
        QMatrix4x4 viewProjection;
        QVector3D light;
    };
    // Draws a range where the frame has it; how many copies it drew.
    uint32_t DrawRange(const Range& range, GLenum primitive, bool edges, bool blended = false);
    // The pictures of the placed meshes while they are taken, each mesh from every view, into
    // one atlas, a slice of meshes at a time.
    struct ImpostorWork {
        GLuint target = 0;  // the framebuffer of the atlas (atlas_) and its depth
        GLuint depth = 0;
        QSize size;
        int columns = 0;
        size_t meshes = 0;            // that get pictures
        std::vector<uint32_t> order;  // the placed meshes that get pictures, in their turn
        size_t next = 0;              // in `order`, the first whose pictures are not taken
        size_t slice = 4;             // meshes in the next slice
        std::vector<uint8_t> texels;  // of the atlas, as read back
        std::vector<std::vector<AtlasTile>> tiles;  // of each in `order`, one a view
    };
    static constexpr double kImpostorSliceMs = 8.0;
    // Begins the pictures; how many meshes get them.
    uint32_t StartImpostors();
    // The mipmaps of the atlas; the pictures are drawn from then on.
    void FinishImpostors();
    // Deletes the pictures, taken or being taken.
    void DropImpostors();
    // Sorts the placements for a frame and uploads what it draws of them.
    PreviewFrameReport ChoosePlacements(const QMatrix4x4& viewProjection,
                                        const QVector3D& eyeDirection, int height, bool impostors);
    void DrawImpostors(const Frame& frame);
    // Whether the placements' attributes come from their buffer, or are the identity.
    void SetPlaced(bool placed);
    void SetMaterial(const PreviewMaterial& material, const PreviewOptions& options,
                     const Frame& frame);

public:
    struct Prepared {
        PreviewUploadReport report;  // of what the upload leaves out, and the counts
        std::vector<PreviewMaterial> materials;
        std::vector<PreviewTransform> transforms;
        std::vector<PlacedMesh> placedMeshes;
        std::vector<Range> ranges;
        std::vector<GpuVertex> vertices;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> quads;  // of the impostors: two triangles a square
        std::vector<PreviewTexture> textures;
        std::vector<std::vector<PreviewTexture>> mipmaps;  // of each texture, made with it
    };

private:
    std::array<std::unique_ptr<Program>, 4> programs_;
    Program* bound_ = nullptr;
    QOpenGLVertexArrayObject vertexArray_;
    QOpenGLBuffer vertices_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indices_{QOpenGLBuffer::IndexBuffer};
    QOpenGLBuffer placements_{QOpenGLBuffer::VertexBuffer};  // of the frame
    QOpenGLVertexArrayObject impostorArray_;
    QOpenGLBuffer impostorVertices_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer impostorIndices_{QOpenGLBuffer::IndexBuffer};
    GLuint atlas_ = 0;
    std::unique_ptr<ImpostorWork> impostorWork_;
    std::vector<PreviewTransform> transforms_;  // of the placed meshes, as uploaded
    std::vector<PlacedMesh> placedMeshes_;
    std::vector<ImpostorCorner> quads_;  // of the frame
    std::vector<std::unique_ptr<QOpenGLTexture>> textures_;
    std::vector<PreviewMaterial> materials_;
    std::vector<Range> ranges_;
    bool placedArrays_ = false;
    bool initialized_ = false;
};

}  // namespace veldmark
