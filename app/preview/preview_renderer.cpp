#include "app/preview/preview_renderer.h"

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "app/preview/mipmaps.h"

namespace veldmark {
namespace {

// The stride given to GL is this size: 12 bytes of position, 12 of normal, 8 of uv and 4 of colour
// make 36 with no padding.
static_assert(sizeof(GpuVertex) == 36);

// One placement of a mesh as the GPU reads it: the rows of its PreviewTransform.
struct GpuPlacement {
    // Each row becomes one vec4 attribute. The shader takes its dot product with (x, y, z, 1), so
    // the fourth column is the translation.
    float rows[3][4];
};
// DrawRange steps through the placement buffer by this size, three rows of four floats at 4 bytes
// each.
static_assert(sizeof(GpuPlacement) == 48);

// A transform as the GPU reads it; false when it holds what is no finite number.
bool ToGpu(const PreviewTransform& transform, GpuPlacement& gpu) {
    for (size_t row = 0; row < 3; ++row) {
        for (size_t column = 0; column < 4; ++column) {
            const float value = transform.rows[row][column];
            // A single NaN or infinity would spoil every vertex of the copy, so one bad value
            // rejects the whole transform. The rows copied so far stay in gpu, which a caller must
            // not use after false.
            if (!std::isfinite(value)) {
                return false;
            }
            gpu.rows[row][column] = value;
        }
    }
    return true;
}

// The box around a mesh's vertices, in its own space.
PlacedShape ShapeOf(const PreviewMesh& mesh) {
    // Without a finite vertex the box stays a point at the origin, which MakeImpostors can still
    // frame because it sets least extents.
    Vec3 low{0, 0, 0};
    Vec3 high{0, 0, 0};
    bool any = false;
    for (const Vec3& p : mesh.positions) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            continue;
        }
        // The first finite point sets both corners. Starting from the origin instead would stretch
        // the box of a mesh that lies far from it.
        low = any ? Vec3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)} : p;
        high = any ? Vec3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)} : p;
        any = true;
    }
    // Centre and half extents: x from 2 to 6 gives a centre of 4 and a half of 2.
    return {{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2},
            {(high.x - low.x) / 2, (high.y - low.y) / 2, (high.z - low.z) / 2}};
}

// The attributes of a vertex, then those of a placement, which advance once a copy of the mesh.
constexpr GLuint kPlacementAttribute = 4;

// Lit per vertex, from both sides: zones are seen from inside and out. A mesh in world space is
// drawn with the identity for its placement (the attributes' values when their array is off).
constexpr const char* kVertexShader = R"(
in vec3 position;
in vec3 normal;
in vec2 uv;
in vec4 colour;
in vec4 placeX;
in vec4 placeY;
in vec4 placeZ;
uniform mat4 viewProjection;
uniform vec3 light;
uniform float lit;
out vec2 texel;
out vec4 tint;
void main() {
    vec4 local = vec4(position, 1.0);
    vec3 world = vec3(dot(placeX, local), dot(placeY, local), dot(placeZ, local));
    vec3 turned = vec3(dot(placeX.xyz, normal), dot(placeY.xyz, normal), dot(placeZ.xyz, normal));
    gl_Position = viewProjection * vec4(world, 1.0);
    float shade = mix(1.0, 0.35 + 0.65 * abs(dot(normalize(turned), light)), lit);
    texel = uv;
    tint = vec4(colour.rgb * shade, colour.a);
}
)";

// Each feature costs the software renderer on every pixel, so each shader has only those it
// needs: a texture, the holes of a masked surface (a shader that may discard forgoes the early
// depth test).
constexpr const char* kFragmentShader = R"(
in vec2 texel;
in vec4 tint;
uniform sampler2D image;
uniform vec4 materialColour;
uniform float opacity;
uniform vec4 overlay;
out vec4 fragment;
void main() {
#if TEXTURED
    vec4 colour = materialColour * tint * texture(image, texel);
#else
    vec4 colour = materialColour * tint;
#endif
#if MASKED
    if (colour.a < 0.5) {
        discard;
    }
#endif
    fragment = vec4(mix(colour.rgb, overlay.rgb, overlay.a), colour.a * opacity);
}
)";

// Puts the version line first, as GLSL demands, then the two switches from the bits of variant:
// bit 0 is TEXTURED and bit 1 is MASKED, so variant 2 is masked without a texture. SetMaterial
// picks its program by the same bits. ES has no default float precision in fragment shaders, hence
// the extra line.
QByteArray Source(const char* body, bool es, int variant) {
    return QByteArray(es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n") +
           "#define TEXTURED " + QByteArray::number(variant & 1) + "\n#define MASKED " +
           QByteArray::number((variant >> 1) & 1) + "\n" + body;
}

// Tells which pass of Render a surface belongs to. Masked and sky surfaces count as solid: they
// write depth and may appear in impostors, while blended ones do neither.
bool Blended(SurfaceMode mode) {
    return mode == SurfaceMode::kTransparent || mode == SurfaceMode::kAdditive ||
           mode == SurfaceMode::kInvisible;
}

// The result is as long as twice the area of the triangle that a and b span: (2, 0, 0) and (0, 3,
// 0) give (0, 0, 6) for an area of 3. NormalsFromFaces relies on this for its weights.
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Vertex normals from the faces that share each vertex, for meshes that bring none.
std::vector<Vec3> NormalsFromFaces(const PreviewMesh& mesh) {
    std::vector<Vec3> normals(mesh.positions.size());
    // Indices left over after the last full triangle are ignored.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t a = mesh.indices[i];
        const uint32_t b = mesh.indices[i + 1];
        const uint32_t c = mesh.indices[i + 2];
        // Upload has not checked the indices yet when it asks for normals, so a triangle with a
        // corner outside the mesh is skipped here as well.
        if (a >= normals.size() || b >= normals.size() || c >= normals.size()) {
            continue;
        }
        const Vec3& pa = mesh.positions[a];
        const Vec3& pb = mesh.positions[b];
        const Vec3& pc = mesh.positions[c];
        const Vec3 n =
            Cross({pb.x - pa.x, pb.y - pa.y, pb.z - pa.z}, {pc.x - pa.x, pc.y - pa.y, pc.z - pa.z});
        // The face normal is added without normalizing, so large faces weigh more than slivers at
        // a shared vertex. The sums keep whatever length they reach, as the vertex shader
        // normalizes them.
        for (const uint32_t v : {a, b, c}) {
            normals[v] = {normals[v].x + n.x, normals[v].y + n.y, normals[v].z + n.z};
        }
    }
    return normals;
}

}  // namespace

PreviewRenderer::PreviewRenderer() = default;

PreviewRenderer::~PreviewRenderer() {
    if (initialized_) {
        textures_.clear();
        for (auto& program : programs_) {
            program.reset();
        }
        vertices_.destroy();
        indices_.destroy();
        placements_.destroy();
        impostorVertices_.destroy();
        impostorIndices_.destroy();
        impostorArray_.destroy();
        DropImpostors();
        vertexArray_.destroy();
    }
}

// Must run once with the context current, before the other calls. On failure it fills error and
// leaves initialized_ false, which keeps the destructor and Release away from GL.
bool PreviewRenderer::Initialize(QString* error) {
    initializeOpenGLFunctions();
    const bool es = QOpenGLContext::currentContext()->isOpenGLES();
    for (int variant = 0; variant < static_cast<int>(programs_.size()); ++variant) {
        auto program = std::make_unique<Program>();
        QOpenGLShaderProgram& shader = program->shader;
        if (!shader.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                            Source(kVertexShader, es, variant)) ||
            !shader.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                            Source(kFragmentShader, es, variant))) {
            *error = shader.log();
            return false;
        }
        // Locations take effect at link time, so they are bound before it. The same ones in every
        // variant let one vertex array serve whichever program is in use.
        shader.bindAttributeLocation("position", 0);
        shader.bindAttributeLocation("normal", 1);
        shader.bindAttributeLocation("uv", 2);
        shader.bindAttributeLocation("colour", 3);
        shader.bindAttributeLocation("placeX", kPlacementAttribute);
        shader.bindAttributeLocation("placeY", kPlacementAttribute + 1);
        shader.bindAttributeLocation("placeZ", kPlacementAttribute + 2);
        if (!shader.link()) {
            *error = shader.log();
            return false;
        }
        program->viewProjection = shader.uniformLocation("viewProjection");
        program->light = shader.uniformLocation("light");
        program->lit = shader.uniformLocation("lit");
        program->opacity = shader.uniformLocation("opacity");
        program->overlay = shader.uniformLocation("overlay");
        program->colour = shader.uniformLocation("materialColour");
        // A uniform can be set only on the bound program. The sampler stays on texture unit 0 from
        // here on, the unit that SetMaterial and DrawImpostors bind to.
        shader.bind();
        shader.setUniformValue("image", 0);
        shader.release();
        programs_[static_cast<size_t>(variant)] = std::move(program);
    }
    if (!vertexArray_.create() || !vertices_.create() || !indices_.create() ||
        !placements_.create() || !impostorArray_.create() || !impostorVertices_.create() ||
        !impostorIndices_.create()) {
        *error = QStringLiteral("cannot create vertex arrays or buffers");
        return false;
    }

    // The vertices of the meshes, and those of the frame's impostors, in one layout.
    auto describeVertices = [this] {
        // An attribute pointer remembers the array buffer bound when it is set, so the caller
        // binds the vertex array and its vertex buffer before calling this.
        const auto stride = static_cast<GLsizei>(sizeof(GpuVertex));
        for (GLuint attribute = 0; attribute < 4; ++attribute) {
            glEnableVertexAttribArray(attribute);
        }
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(GpuVertex, position)));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(GpuVertex, normal)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(GpuVertex, uv)));
        // Normalized bytes: 255 reaches the shader as 1.0, so a white vertex leaves the material's
        // colour as it is.
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(offsetof(GpuVertex, colour)));
    };
    vertexArray_.bind();
    vertices_.bind();
    // The index buffer binding belongs to the bound vertex array, unlike the one for vertices.
    // Binding it here ties it to this array for later draws.
    indices_.bind();
    describeVertices();
    for (GLuint row = 0; row < 3; ++row) {
        // A divisor of 1 moves to the next placement once an instance instead of once a vertex.
        // The arrays themselves stay off until SetPlaced turns them on, and DrawRange sets their
        // pointers.
        glVertexAttribDivisor(kPlacementAttribute + row, 1);
    }
    vertexArray_.release();
    impostorArray_.bind();
    impostorVertices_.bind();
    impostorIndices_.bind();
    describeVertices();
    impostorArray_.release();
    // Set last, once every object exists.
    initialized_ = true;
    return true;
}

PreviewRenderer::Prepared PreviewRenderer::Prepare(PreviewScene scene) {
    Prepared p;
    PreviewUploadReport& report = p.report;
    p.materials = scene.materials;
    for (PreviewMaterial& material : p.materials) {
        material.factor =
            std::isfinite(material.factor) ? std::clamp(material.factor, 0.0f, 1.0f) : 1.0f;
    }

    // The triangles of meshes in world space go together by material; those of a placed mesh
    // stay apart, a run of each of its batches drawn once for each of its placements.
    struct PlacedRun {
        uint32_t material = 0;
        uint32_t placed = 0;  // its PlacedMesh
        uint32_t copies = 0;
        std::vector<uint32_t> triangles;
    };
    std::vector<GpuVertex>& vertices = p.vertices;
    std::vector<std::vector<uint32_t>> byMaterial(p.materials.size());
    std::vector<PlacedRun> placedRuns;
    std::vector<PreviewTransform>& transforms = p.transforms;
    std::vector<PlacedMesh>& placedMeshes = p.placedMeshes;
    uint64_t kept = 0;
    // Room for every vertex at once: a reservation a mesh would copy all those before it.
    size_t allVertices = 0;
    for (const PreviewMesh& mesh : scene.meshes) {
        allVertices += mesh.positions.size();
    }
    vertices.reserve(std::min(allVertices, size_t{kPreviewMaxVertices}));
    for (const PreviewMesh& mesh : scene.meshes) {
        const size_t count = mesh.positions.size();
        if (count > kPreviewMaxVertices - vertices.size()) {
            report.batchesDropped += static_cast<uint32_t>(mesh.batches.size());
            continue;
        }
        const bool placed = !mesh.placements.empty();
        const auto firstPlacement = static_cast<uint32_t>(transforms.size());
        uint64_t copies = 1;
        if (placed) {
            for (const PreviewTransform& transform : mesh.placements) {
                GpuPlacement gpu;
                if (!ToGpu(transform, gpu)) {
                    ++report.placementsDropped;
                    continue;
                }
                transforms.push_back(transform);
            }
            copies = transforms.size() - firstPlacement;
            if (copies == 0) {
                continue;
            }
            PlacedMesh shown;
            shown.firstPlacement = firstPlacement;
            shown.placements = static_cast<uint32_t>(copies);
            shown.shape = ShapeOf(mesh);
            placedMeshes.push_back(std::move(shown));
        }
        const auto base = static_cast<uint32_t>(vertices.size());
        const std::vector<Vec3> faceNormals =
            mesh.normals.size() == count ? std::vector<Vec3>() : NormalsFromFaces(mesh);
        const std::vector<Vec3>& normals = faceNormals.empty() ? mesh.normals : faceNormals;
        for (size_t i = 0; i < count; ++i) {
            const Vec3& p = mesh.positions[i];
            const Vec3& n = normals[i];
            const Vec2 uv = mesh.uvs.size() == count ? mesh.uvs[i] : Vec2{};
            const Colour c =
                mesh.colours.size() == count ? mesh.colours[i] : Colour{255, 255, 255, 255};
            vertices.push_back(
                {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {uv.u, uv.v}, {c.r, c.g, c.b, c.a}});
        }

        for (const PreviewBatch& batch : mesh.batches) {
            if (batch.material >= p.materials.size() || batch.firstIndex > mesh.indices.size() ||
                batch.indexCount > mesh.indices.size() - batch.firstIndex) {
                ++report.batchesDropped;
                continue;
            }
            if (placed) {
                placedRuns.push_back({batch.material,
                                      static_cast<uint32_t>(placedMeshes.size() - 1),
                                      static_cast<uint32_t>(copies),
                                      {}});
            }
            std::vector<uint32_t>& out =
                placed ? placedRuns.back().triangles : byMaterial[batch.material];
            for (uint32_t i = 0; i + 2 < batch.indexCount; i += 3) {
                const uint32_t* corner = &mesh.indices[batch.firstIndex + i];
                if (corner[0] >= count || corner[1] >= count || corner[2] >= count) {
                    report.trianglesDropped += copies;
                    continue;
                }
                if (copies > kPreviewMaxTriangles - kept) {
                    report.trianglesOverLimit += copies;
                    continue;
                }
                kept += copies;
                out.insert(out.end(), {base + corner[0], base + corner[1], base + corner[2]});
            }
        }
    }

    // The triangles of the placed runs, those of every material, then the edges of every range.
    std::vector<Range>& ranges = p.ranges;
    std::vector<uint32_t>& indices = p.indices;
    auto addRange = [&](uint32_t material, const std::vector<uint32_t>& triangles, uint32_t placed,
                        uint32_t copies) {
        if (triangles.empty()) {
            return;
        }
        if (placed != kInWorld) {
            placedMeshes[placed].ranges.push_back(static_cast<uint32_t>(ranges.size()));
        }
        ranges.push_back({material, static_cast<uint32_t>(indices.size()),
                          static_cast<uint32_t>(triangles.size()), 0, 0, placed});
        indices.insert(indices.end(), triangles.begin(), triangles.end());
        report.triangles += triangles.size() / 3 * uint64_t{copies};
    };
    // The objects before the zone, which they stand in front of.
    for (const PlacedRun& run : placedRuns) {
        addRange(run.material, run.triangles, run.placed, run.copies);
    }
    for (uint32_t material = 0; material < byMaterial.size(); ++material) {
        addRange(material, byMaterial[material], kInWorld, 1);
    }
    for (Range& range : ranges) {
        range.firstEdge = static_cast<uint32_t>(indices.size());
        range.edgeCount = 2 * range.count;
        for (uint32_t i = range.first; i < range.first + range.count; i += 3) {
            const uint32_t a = indices[i];
            const uint32_t b = indices[i + 1];
            const uint32_t c = indices[i + 2];
            indices.insert(indices.end(), {a, b, b, c, c, a});
        }
    }
    report.drawCalls = static_cast<uint32_t>(ranges.size());
    report.placements = static_cast<uint32_t>(transforms.size());

    // Two triangles a square, one square a placement at most.
    std::vector<uint32_t>& quads = p.quads;
    quads.reserve(6 * transforms.size());
    for (uint32_t corner = 0; corner < 4 * transforms.size(); corner += 4) {
        quads.insert(quads.end(), {corner, corner + 1, corner + 2, corner, corner + 2, corner + 3});
    }
    p.textures = std::move(scene.textures);
    p.mipmaps.reserve(p.textures.size());
    for (const PreviewTexture& texture : p.textures) {
        p.mipmaps.push_back(MipmapsOf(texture));
    }
    return p;
}

PreviewUploadReport PreviewRenderer::Upload(const PreviewScene& scene) {
    return Upload(Prepare(scene));
}

PreviewUploadReport PreviewRenderer::Upload(Prepared prepared, Pictures pictures) {
    PreviewUploadReport report = prepared.report;
    materials_ = std::move(prepared.materials);
    transforms_ = std::move(prepared.transforms);
    placedMeshes_ = std::move(prepared.placedMeshes);
    ranges_ = std::move(prepared.ranges);
    const std::vector<GpuVertex>& vertices = prepared.vertices;
    const std::vector<uint32_t>& indices = prepared.indices;
    const std::vector<uint32_t>& quads = prepared.quads;
    vertices_.bind();
    vertices_.allocate(vertices.data(), static_cast<int>(vertices.size() * sizeof(GpuVertex)));
    // Room for each placement twice a frame: drawn whole, and in view for the blended surfaces.
    placements_.bind();
    placements_.allocate(static_cast<int>(2 * transforms_.size() * sizeof(GpuPlacement)));
    impostorArray_.bind();
    impostorIndices_.bind();
    impostorIndices_.allocate(quads.data(), static_cast<int>(quads.size() * sizeof(uint32_t)));
    impostorArray_.release();
    impostorVertices_.bind();
    impostorVertices_.allocate(static_cast<int>(4 * transforms_.size() * sizeof(GpuVertex)));
    vertexArray_.bind();
    indices_.bind();
    indices_.allocate(indices.data(), static_cast<int>(indices.size() * sizeof(uint32_t)));
    vertexArray_.release();

    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    textures_.clear();
    for (size_t i = 0; i < prepared.textures.size(); ++i) {
        const PreviewTexture& image = prepared.textures[i];
        const std::vector<PreviewTexture>& mipmaps = prepared.mipmaps[i];
        const uint64_t bytes = uint64_t{image.width} * image.height * 4;
        if (image.width == 0 || image.height == 0 || bytes != image.rgba.size() ||
            image.width > static_cast<uint32_t>(largest) ||
            image.height > static_cast<uint32_t>(largest)) {
            ++report.texturesDropped;
            textures_.push_back(nullptr);
            continue;
        }
        auto texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        texture->setSize(static_cast<int>(image.width), static_cast<int>(image.height));
        texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
        texture->setMipLevels(static_cast<int>(mipmaps.size()) + 1);
        texture->setAutoMipMapGenerationEnabled(false);
        texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
        texture->setData(0, QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, image.rgba.data());
        for (size_t level = 0; level < mipmaps.size(); ++level) {
            texture->setData(static_cast<int>(level) + 1, QOpenGLTexture::RGBA,
                             QOpenGLTexture::UInt8, mipmaps[level].rgba.data());
        }
        texture->setMinMagFilters(QOpenGLTexture::LinearMipMapLinear, QOpenGLTexture::Linear);
        texture->setWrapMode(QOpenGLTexture::Repeat);
        textures_.push_back(std::move(texture));
    }
    report.impostors = StartImpostors();
    if (pictures == Pictures::kAtOnce) {
        while (TakeImpostorSlice()) {
        }
    } else {
        TakeImpostorSlice();
    }
    return report;
}

void PreviewRenderer::SetMaterial(const PreviewMaterial& material, const PreviewOptions& options,
                                  const Frame& frame) {
    const int texture = material.texture;
    QOpenGLTexture* image = texture >= 0 && static_cast<size_t>(texture) < textures_.size()
                                ? textures_[static_cast<size_t>(texture)].get()
                                : nullptr;
    const bool masked = material.mode == SurfaceMode::kMasked && !options.wireframe;
    Program& program = *programs_[(image != nullptr ? 1u : 0u) | (masked ? 2u : 0u)];
    if (bound_ != &program) {
        bound_ = &program;
        program.shader.bind();
        program.shader.setUniformValue(program.viewProjection, frame.viewProjection);
        program.shader.setUniformValue(program.light, frame.light);
    }
    const bool unlit =
        material.mode == SurfaceMode::kSky || material.mode == SurfaceMode::kAdditive;
    program.shader.setUniformValue(program.lit,
                                   unlit || options.wireframe || !options.lighting ? 0.0f : 1.0f);
    float opacity = 1.0f;
    QVector4D overlay(0.0f, 0.0f, 0.0f, 0.0f);
    switch (material.mode) {
        case SurfaceMode::kTransparent:
            opacity = material.factor;
            break;
        case SurfaceMode::kInvisible:
            // A faint veil, as the glTF export draws it, tinted so that it is told apart.
            opacity = material.factor;
            overlay = QVector4D(0.9f, 0.3f, 0.9f, 0.4f);
            break;
        default:
            break;
    }
    if (options.wireframe) {
        overlay = QVector4D(0.85f, 0.9f, 0.95f, 0.5f);
    }
    program.shader.setUniformValue(program.opacity, opacity);
    program.shader.setUniformValue(program.overlay, overlay);
    const Colour& c = material.colour;
    program.shader.setUniformValue(
        program.colour, QVector4D(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f));
    if (image != nullptr) {
        image->bind(0);
    }
}

// Draws one range and returns how many copies went out, by which Render multiplies the triangles.
// Expects the mesh vertex array and the range's program to be bound. With edges, primitive must be
// GL_LINES.
uint32_t PreviewRenderer::DrawRange(const Range& range, GLenum primitive, bool edges,
                                    bool blended) {
    const uint32_t first = edges ? range.firstEdge : range.first;
    const uint32_t count = edges ? range.edgeCount : range.count;
    // GL wants a byte offset into the index buffer: index 12 is at byte 48.
    const void* offset = reinterpret_cast<const void*>(uintptr_t{first} * sizeof(uint32_t));
    if (range.placed == kInWorld) {
        SetPlaced(false);
        glDrawElements(primitive, static_cast<GLsizei>(count), GL_UNSIGNED_INT, offset);
        return 1;
    }
    // The frame's placements of the mesh: those drawn whole, or for blended surfaces all in view.
    const PlacedMesh& mesh = placedMeshes_[range.placed];
    // Both lists lie in the placement buffer as ChoosePlacements wrote it for this frame. Blended
    // surfaces take the longer list because the impostors leave them out.
    const uint32_t firstPlacement = blended ? mesh.firstVisible : mesh.firstWhole;
    const size_t copies = blended ? mesh.frame.visible.size() : mesh.frame.whole.size();
    // Every copy may be out of view or shown as an impostor.
    if (copies == 0) {
        return 0;
    }
    // The placements' attributes start at the first: GL 3.3 and ES 3.0 have no base instance to
    // draw from.
    SetPlaced(true);
    // Attribute pointers take the array buffer bound at this moment, so the placements must be
    // bound before they are set.
    placements_.bind();
    const auto stride = static_cast<GLsizei>(sizeof(GpuPlacement));
    for (GLuint row = 0; row < 3; ++row) {
        glVertexAttribPointer(
            kPlacementAttribute + row, 4, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<const void*>(uintptr_t{firstPlacement} * sizeof(GpuPlacement) +
                                          row * sizeof(GpuPlacement::rows[0])));
    }
    glDrawElementsInstanced(primitive, static_cast<GLsizei>(count), GL_UNSIGNED_INT, offset,
                            static_cast<GLsizei>(copies));
    return static_cast<uint32_t>(copies);
}

// Switches the placement attributes between the per-instance arrays and the identity. It returns
// early when placedArrays_ already agrees, so whoever cannot vouch for the real state sets the
// flag to the opposite before calling.
void PreviewRenderer::SetPlaced(bool placed) {
    if (placed == placedArrays_) {
        return;
    }
    placedArrays_ = placed;
    for (GLuint row = 0; row < 3; ++row) {
        if (placed) {
            glEnableVertexAttribArray(kPlacementAttribute + row);
        } else {
            // The identity, which a shader reads from an attribute whose array is off.
            glDisableVertexAttribArray(kPlacementAttribute + row);
            glVertexAttrib4f(kPlacementAttribute + row, row == 0 ? 1.0f : 0.0f,
                             row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f, 0.0f);
        }
    }
}

uint32_t PreviewRenderer::StartImpostors() {
    DropImpostors();
    if (placedMeshes_.empty()) {
        return 0;
    }
    // Square pictures, a texel of margin each, in rows of the atlas.
    constexpr int kTile = kImpostorTile;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const int columns = std::min(32, static_cast<int>(largest) / kTile);
    const int rows = std::min(static_cast<int>(largest) / kTile, 32);
    const size_t meshes = std::min(
        placedMeshes_.size(), static_cast<size_t>(std::max(columns * rows, 0) / kImpostorViews));
    if (meshes == 0) {
        return 0;
    }
    const int used = static_cast<int>(meshes) * kImpostorViews;
    auto work = std::make_unique<ImpostorWork>();
    work->columns = columns;
    work->meshes = meshes;
    work->size = QSize(columns * kTile, (used + columns - 1) / columns * kTile);
    work->tiles.resize(meshes);
    // The meshes placed most often first: the first slice, taken before the first frame, spares
    // it drawing thousands of pines whole.
    work->order.resize(placedMeshes_.size());
    for (uint32_t i = 0; i < work->order.size(); ++i) {
        work->order[i] = i;
    }
    std::stable_sort(work->order.begin(), work->order.end(), [this](uint32_t a, uint32_t b) {
        return placedMeshes_[a].placements > placedMeshes_[b].placements;
    });
    work->order.resize(meshes);
    work->texels.resize(static_cast<size_t>(work->size.width()) * work->size.height() * 4);

    GLint drawn = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawn);
    // A framebuffer of the atlas's texture and a depth buffer, made here rather than with
    // QOpenGLFramebufferObject, whose takeTexture() leaks what guarded the texture.
    // Until the pictures are all taken, the atlas is drawn without its mipmaps.
    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, work->size.width(), work->size.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &work->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, work->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, work->size.width(),
                          work->size.height());
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &work->target);
    glBindFramebuffer(GL_FRAMEBUFFER, work->target);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, atlas_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, work->depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawn));
    impostorWork_ = std::move(work);
    if (!complete) {
        DropImpostors();
        return 0;
    }
    return static_cast<uint32_t>(meshes);
}

void PreviewRenderer::DropImpostors() {
    if (atlas_ != 0) {
        glDeleteTextures(1, &atlas_);
        atlas_ = 0;
    }
    if (impostorWork_ != nullptr) {
        glDeleteFramebuffers(1, &impostorWork_->target);
        glDeleteRenderbuffers(1, &impostorWork_->depth);
        impostorWork_.reset();
    }
}

bool PreviewRenderer::TakeImpostorSlice() {
    if (impostorWork_ == nullptr) {
        return false;
    }
    ImpostorWork& work = *impostorWork_;
    if (work.next == work.meshes) {
        FinishImpostors();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    constexpr int kTile = kImpostorTile;
    const int columns = work.columns;
    const QSize size = work.size;
    GLint drawn = 0;
    GLint viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawn);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, work.target);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    vertexArray_.bind();
    placedArrays_ = true;
    SetPlaced(false);  // the meshes in their own space
    bound_ = nullptr;
    const PreviewOptions plain;
    const size_t first = work.next;
    const size_t end = std::min(work.meshes, first + work.slice);
    for (size_t i = first; i < end; ++i) {
        const PlacedMesh& mesh = placedMeshes_[work.order[i]];
        const QVector3D centre(mesh.shape.centre.x, mesh.shape.centre.y, mesh.shape.centre.z);
        const float reach = std::max(
            QVector3D(mesh.shape.half.x, mesh.shape.half.y, mesh.shape.half.z).length(), 1e-3f);
        for (int view = 0; view < kImpostorViews; ++view) {
            const int tile = static_cast<int>(i) * kImpostorViews + view;
            const int x = tile % columns * kTile;
            const int y = tile / columns * kTile;
            glViewport(x + 1, y + 1, kTile - 2, kTile - 2);
            const QVector2D half = ImpostorHalf(mesh.shape, view);
            const float across = std::max(half.x(), 1e-3f);
            const float high = std::max(half.y(), 1e-3f);
            const QVector3D eye = ImpostorEye(view);
            QMatrix4x4 projection;
            projection.ortho(-across, across, -high, high, reach, 3.0f * reach);
            QMatrix4x4 look;
            look.lookAt(centre + eye * (2.0f * reach), centre, ImpostorUp(view));
            const Frame frame{projection * look, (eye + QVector3D(0.0f, 0.0f, 1.2f)).normalized()};
            bound_ = nullptr;
            for (const uint32_t index : mesh.ranges) {
                const Range& range = ranges_[index];
                const PreviewMaterial& material = materials_[range.material];
                if (Blended(material.mode)) {
                    continue;  // drawn whole for every placement in view
                }
                SetMaterial(material, plain, frame);
                glDrawElements(
                    GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                    reinterpret_cast<const void*>(uintptr_t{range.first} * sizeof(uint32_t)));
            }
            const float w = static_cast<float>(size.width());
            const float h = static_cast<float>(size.height());
            work.tiles[i].push_back({static_cast<float>(x + 1) / w, static_cast<float>(y + 1) / h,
                                     static_cast<float>(x + kTile - 1) / w,
                                     static_cast<float>(y + kTile - 1) / h});
        }
    }
    vertexArray_.release();
    if (bound_ != nullptr) {
        bound_->shader.release();
        bound_ = nullptr;
    }
    // The rows of tiles that the slice drew, and the outline of each of its pictures from its
    // texels' alpha.
    const int firstRow = static_cast<int>(first) * kImpostorViews / columns;
    const int lastRow = (static_cast<int>(end) * kImpostorViews - 1) / columns;
    const size_t rowBytes = static_cast<size_t>(size.width()) * 4;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, firstRow * kTile, size.width(), (lastRow - firstRow + 1) * kTile, GL_RGBA,
                 GL_UNSIGNED_BYTE, work.texels.data() + firstRow * kTile * rowBytes);
    std::vector<uint8_t> alpha(static_cast<size_t>(kTile - 2) * (kTile - 2));
    for (size_t i = first; i < end; ++i) {
        for (int view = 0; view < kImpostorViews; ++view) {
            const int tile = static_cast<int>(i) * kImpostorViews + view;
            const int x = tile % columns * kTile + 1;
            const int y = tile / columns * kTile + 1;
            for (int row = 0; row < kTile - 2; ++row) {
                for (int column = 0; column < kTile - 2; ++column) {
                    alpha[static_cast<size_t>(row * (kTile - 2) + column)] =
                        work.texels[static_cast<size_t>(y + row) * rowBytes +
                                    static_cast<size_t>(x + column) * 4 + 3];
                }
            }
            OutlinePicture(alpha, kTile - 2, work.tiles[i][static_cast<size_t>(view)]);
        }
        // Drawn from the next frame on.
        placedMeshes_[work.order[i]].tiles = work.tiles[i];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawn));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    work.next = end;
    // As many meshes in the next slice as take about kImpostorSliceMs, by this one's pace.
    const double perMesh =
        std::max(static_cast<double>(clock.nsecsElapsed()) / 1e6, 0.01) / (end - first);
    work.slice = static_cast<size_t>(std::clamp(kImpostorSliceMs / perMesh, 1.0, 256.0));
    return true;
}

void PreviewRenderer::FinishImpostors() {
    ImpostorWork& work = *impostorWork_;
    glDeleteFramebuffers(1, &work.target);
    glDeleteRenderbuffers(1, &work.depth);
    work.target = 0;
    work.depth = 0;
    // The smaller pictures made from those read back, as the textures' are.
    glBindTexture(GL_TEXTURE_2D, atlas_);
    PreviewTexture whole{static_cast<uint32_t>(work.size.width()),
                         static_cast<uint32_t>(work.size.height()), std::move(work.texels)};
    const std::vector<PreviewTexture> mipmaps = MipmapsOf(whole);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (size_t level = 0; level < mipmaps.size(); ++level) {
        const PreviewTexture& picture = mipmaps[level];
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level) + 1, GL_RGBA8,
                     static_cast<GLsizei>(picture.width), static_cast<GLsizei>(picture.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(mipmaps.size()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    impostorWork_.reset();
}

// Decides how each placement is shown this frame and writes the result to the GPU: the transforms
// to placements_ and the impostors' corners to impostorVertices_. It must run before any DrawRange
// or DrawImpostors of the frame, as they read the offsets and quads_ set here.
PreviewFrameReport PreviewRenderer::ChoosePlacements(const QMatrix4x4& viewProjection,
                                                     const QVector3D& eyeDirection, int height,
                                                     bool impostors) {
    PreviewFrameReport report;
    quads_.clear();
    if (placedMeshes_.empty()) {
        return report;
    }
    const FrameView view(viewProjection, eyeDirection, height);
    std::vector<GpuPlacement> drawn;
    drawn.reserve(2 * transforms_.size());
    auto add = [&](const PlacedMesh& mesh, const std::vector<uint32_t>& chosen) {
        for (const uint32_t i : chosen) {
            GpuPlacement gpu;
            // The result needs no check, because Upload kept only transforms that convert.
            ToGpu(transforms_[mesh.firstPlacement + i], gpu);
            drawn.push_back(gpu);
        }
    };
    for (PlacedMesh& mesh : placedMeshes_) {
        const std::span<const PreviewTransform> placements(transforms_.data() + mesh.firstPlacement,
                                                           mesh.placements);
        // The free function, named in full because this method's own name hides it. It sorts one
        // mesh's placements into mesh.frame and appends corners to quads_. An empty tile list
        // means there is no picture to use, as in wireframe.
        veldmark::ChoosePlacements(
            view, mesh.shape, placements,
            impostors ? std::span<const AtlasTile>(mesh.tiles) : std::span<const AtlasTile>(),
            mesh.frame, quads_);
        // Each mesh has its whole copies first, then those in view. If the first mesh has 2 whole
        // and 3 in view, its lists start at 0 and 2, and the next mesh starts at 5.
        mesh.firstWhole = static_cast<uint32_t>(drawn.size());
        add(mesh, mesh.frame.whole);
        mesh.firstVisible = static_cast<uint32_t>(drawn.size());
        add(mesh, mesh.frame.visible);
        report.whole += static_cast<uint32_t>(mesh.frame.whole.size());
        // What is not in view counts as outside: 10 placements with 3 visible add 7.
        report.outside += mesh.placements - static_cast<uint32_t>(mesh.frame.visible.size());
    }
    report.impostors = static_cast<uint32_t>(quads_.size() / 4);
    SortNearestFirst(view, quads_);
    placements_.bind();
    placements_.write(0, drawn.data(), static_cast<int>(drawn.size() * sizeof(GpuPlacement)));
    if (!quads_.empty()) {
        std::vector<GpuVertex> corners;
        corners.reserve(quads_.size());
        const QVector3D& eye = view.eye();
        for (const ImpostorCorner& corner : quads_) {
            const Vec3& p = corner.position;
            // The normal only fills the shared layout, since DrawImpostors draws with lit at 0.
            // White keeps the picture's colours unchanged.
            corners.push_back({{p.x, p.y, p.z},
                               {eye.x(), eye.y(), eye.z()},
                               {corner.uv.u, corner.uv.v},
                               {255, 255, 255, 255}});
        }
        impostorVertices_.bind();
        impostorVertices_.write(0, corners.data(),
                                static_cast<int>(corners.size() * sizeof(GpuVertex)));
    }
    return report;
}

// Draws the frame's squares in the order ChoosePlacements sorted them, and leaves the mesh vertex
// array bound for the draws that follow.
void PreviewRenderer::DrawImpostors(const Frame& frame) {
    if (quads_.empty() || atlas_ == 0) {
        return;
    }
    // The pictures are lit as they were taken, and have holes where the meshes are not.
    Program& program = *programs_[3];
    bound_ = &program;
    program.shader.bind();
    program.shader.setUniformValue(program.viewProjection, frame.viewProjection);
    // Not needed for these unlit pictures, but bound_ now names this program, so SetMaterial will
    // not send the frame's values again if the next material uses it.
    program.shader.setUniformValue(program.light, frame.light);
    program.shader.setUniformValue(program.lit, 0.0f);
    program.shader.setUniformValue(program.opacity, 1.0f);
    program.shader.setUniformValue(program.overlay, QVector4D(0.0f, 0.0f, 0.0f, 0.0f));
    program.shader.setUniformValue(program.colour, QVector4D(1.0f, 1.0f, 1.0f, 1.0f));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    impostorArray_.bind();
    // This array never enables the placement attributes, so the shader reads these constants. The
    // corners are already in world space and need the identity.
    for (GLuint row = 0; row < 3; ++row) {
        glVertexAttrib4f(kPlacementAttribute + row, row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f,
                         row == 2 ? 1.0f : 0.0f, 0.0f);
    }
    // Four corners make six indices: 8 corners, two squares, draw the first 12 indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads_.size() / 4 * 6), GL_UNSIGNED_INT,
                   nullptr);
    vertexArray_.bind();
}

PreviewFrameReport PreviewRenderer::Render(const QMatrix4x4& viewProjection,
                                           const QVector3D& eyeDirection,
                                           const PreviewOptions& options, QSize framebuffer) {
    glViewport(0, 0, framebuffer.width(), framebuffer.height());
    glClearColor(options.background[0], options.background[1], options.background[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (ranges_.empty()) {
        return {};
    }
    // Impostors stand in for surfaces, not for their edges.
    PreviewFrameReport report =
        ChoosePlacements(viewProjection, eyeDirection, framebuffer.height(), !options.wireframe);
    // The frame stays opaque whatever the surfaces' alpha: it is a window on the desktop.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);

    // A light over the viewer's shoulder, so that what faces the eye or the sky is bright.
    const Frame frame{viewProjection,
                      (eyeDirection.normalized() + QVector3D(0.0f, 0.0f, 1.2f)).normalized()};
    bound_ = nullptr;
    vertexArray_.bind();
    placedArrays_ = true;  // not known: the next call sets the attributes whatever they were
    SetPlaced(false);

    auto shown = [&](const PreviewMaterial& material) {
        return material.mode != SurfaceMode::kInvisible || options.showInvisible;
    };
    if (options.wireframe) {
        for (const Range& range : ranges_) {
            if (shown(materials_[range.material])) {
                SetMaterial(materials_[range.material], options, frame);
                report.triangles += uint64_t{range.count / 3} * DrawRange(range, GL_LINES, true);
            }
        }
        return report;
    }
    // The impostors first, the nearest first, then the objects drawn whole, then the zone: so the
    // early depth test skips most of what is hidden (see SortNearestFirst).
    DrawImpostors(frame);
    report.triangles += 2 * uint64_t{report.impostors};
    for (const Range& range : ranges_) {
        const PreviewMaterial& material = materials_[range.material];
        if (!Blended(material.mode)) {
            SetMaterial(material, options, frame);
            report.triangles += uint64_t{range.count / 3} * DrawRange(range, GL_TRIANGLES, false);
        }
    }
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    for (const Range& range : ranges_) {
        const PreviewMaterial& material = materials_[range.material];
        if (!Blended(material.mode) || !shown(material)) {
            continue;
        }
        if (material.mode == SurfaceMode::kAdditive) {
            glBlendFunc(GL_ONE, GL_ONE);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        SetMaterial(material, options, frame);
        report.triangles += uint64_t{range.count / 3} * DrawRange(range, GL_TRIANGLES, false, true);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    return report;
}

// To be called after Render when other code goes on using the context. It unbinds what was drawn
// with and does nothing before a successful Initialize.
void PreviewRenderer::Release() {
    if (!initialized_) {
        return;
    }
    vertexArray_.release();
    if (bound_ != nullptr) {
        bound_->shader.release();
        bound_ = nullptr;
    }
    // Render turned alpha writes off. Clearing obeys this mask as well, so the next clear could
    // not set alpha without it.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace veldmark
