#include "app/preview/preview_renderer.h"

#include <QOpenGLContext>
#include <algorithm>
#include <cmath>
#include <cstddef>

namespace veldmark {
namespace {

// One vertex as the GPU reads it.
struct GpuVertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t colour[4];
};
static_assert(sizeof(GpuVertex) == 36);

constexpr const char* kVertexShader = R"(
in vec3 position;
in vec3 normal;
in vec2 uv;
in vec4 colour;
uniform mat4 viewProjection;
out vec3 surfaceNormal;
out vec2 texel;
out vec4 tint;
void main() {
    gl_Position = viewProjection * vec4(position, 1.0);
    surfaceNormal = normal;
    texel = uv;
    tint = colour;
}
)";

// Surfaces are lit from both sides: zones are seen from inside and out.
constexpr const char* kFragmentShader = R"(
in vec3 surfaceNormal;
in vec2 texel;
in vec4 tint;
uniform sampler2D image;
uniform vec3 light;
uniform float lit;
uniform float alphaCut;
uniform float opacity;
uniform vec4 overlay;
out vec4 fragment;
void main() {
    vec4 colour = tint * texture(image, texel);
    if (colour.a < alphaCut) {
        discard;
    }
    float shade = mix(1.0, 0.35 + 0.65 * abs(dot(normalize(surfaceNormal), light)), lit);
    vec3 rgb = mix(colour.rgb * shade, overlay.rgb, overlay.a);
    fragment = vec4(rgb, colour.a * opacity);
}
)";

QByteArray Source(const char* body, bool es) {
    return QByteArray(es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n") +
           body;
}

bool Blended(SurfaceMode mode) {
    return mode == SurfaceMode::kTransparent || mode == SurfaceMode::kAdditive ||
           mode == SurfaceMode::kInvisible;
}

Float3 Cross(const Float3& a, const Float3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Vertex normals from the faces that share each vertex, for meshes that bring none.
std::vector<Float3> NormalsFromFaces(const PreviewMesh& mesh) {
    std::vector<Float3> normals(mesh.positions.size());
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t a = mesh.indices[i];
        const uint32_t b = mesh.indices[i + 1];
        const uint32_t c = mesh.indices[i + 2];
        if (a >= normals.size() || b >= normals.size() || c >= normals.size()) {
            continue;
        }
        const Float3& pa = mesh.positions[a];
        const Float3& pb = mesh.positions[b];
        const Float3& pc = mesh.positions[c];
        const Float3 n =
            Cross({pb.x - pa.x, pb.y - pa.y, pb.z - pa.z}, {pc.x - pa.x, pc.y - pa.y, pc.z - pa.z});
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
        white_.reset();
        vertices_.destroy();
        indices_.destroy();
        vertexArray_.destroy();
    }
}

bool PreviewRenderer::Initialize(QString* error) {
    initializeOpenGLFunctions();
    const bool es = QOpenGLContext::currentContext()->isOpenGLES();
    if (!program_.addShaderFromSourceCode(QOpenGLShader::Vertex, Source(kVertexShader, es)) ||
        !program_.addShaderFromSourceCode(QOpenGLShader::Fragment, Source(kFragmentShader, es))) {
        *error = program_.log();
        return false;
    }
    program_.bindAttributeLocation("position", 0);
    program_.bindAttributeLocation("normal", 1);
    program_.bindAttributeLocation("uv", 2);
    program_.bindAttributeLocation("colour", 3);
    if (!program_.link()) {
        *error = program_.log();
        return false;
    }
    viewProjectionAt_ = program_.uniformLocation("viewProjection");
    lightAt_ = program_.uniformLocation("light");
    litAt_ = program_.uniformLocation("lit");
    alphaCutAt_ = program_.uniformLocation("alphaCut");
    opacityAt_ = program_.uniformLocation("opacity");
    tintAt_ = program_.uniformLocation("overlay");
    if (!vertexArray_.create() || !vertices_.create() || !indices_.create()) {
        *error = QStringLiteral("cannot create vertex arrays or buffers");
        return false;
    }

    white_ = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
    white_->setSize(1, 1);
    white_->setFormat(QOpenGLTexture::RGBA8_UNorm);
    white_->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
    const uint8_t white[4] = {255, 255, 255, 255};
    white_->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, white);

    vertexArray_.bind();
    vertices_.bind();
    indices_.bind();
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
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(GpuVertex, colour)));
    vertexArray_.release();
    initialized_ = true;
    return true;
}

PreviewUploadReport PreviewRenderer::Upload(const PreviewScene& scene) {
    PreviewUploadReport report;
    materials_ = scene.materials;
    for (PreviewMaterial& material : materials_) {
        material.factor =
            std::isfinite(material.factor) ? std::clamp(material.factor, 0.0f, 1.0f) : 1.0f;
    }

    std::vector<GpuVertex> vertices;
    std::vector<std::vector<uint32_t>> byMaterial(materials_.size());
    uint64_t kept = 0;
    for (const PreviewMesh& mesh : scene.meshes) {
        const size_t count = mesh.positions.size();
        if (count > PreviewUploadReport::kMaxVertices - vertices.size()) {
            report.batchesDropped += static_cast<uint32_t>(mesh.batches.size());
            continue;
        }
        const auto base = static_cast<uint32_t>(vertices.size());
        const std::vector<Float3> faceNormals =
            mesh.normals.size() == count ? std::vector<Float3>() : NormalsFromFaces(mesh);
        const std::vector<Float3>& normals = faceNormals.empty() ? mesh.normals : faceNormals;
        vertices.reserve(vertices.size() + count);
        for (size_t i = 0; i < count; ++i) {
            const Float3& p = mesh.positions[i];
            const Float3& n = normals[i];
            const Float2 uv = mesh.uvs.size() == count ? mesh.uvs[i] : Float2{};
            const Rgba8 c = mesh.colours.size() == count ? mesh.colours[i] : Rgba8{255, 255, 255};
            vertices.push_back(
                {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {uv.u, uv.v}, {c.r, c.g, c.b, c.a}});
        }
        for (const PreviewBatch& batch : mesh.batches) {
            if (batch.material >= materials_.size() || batch.firstIndex > mesh.indices.size() ||
                batch.indexCount > mesh.indices.size() - batch.firstIndex) {
                ++report.batchesDropped;
                continue;
            }
            std::vector<uint32_t>& out = byMaterial[batch.material];
            for (uint32_t i = 0; i + 2 < batch.indexCount; i += 3) {
                const uint32_t* corner = &mesh.indices[batch.firstIndex + i];
                if (corner[0] >= count || corner[1] >= count || corner[2] >= count) {
                    ++report.trianglesDropped;
                    continue;
                }
                if (kept == PreviewUploadReport::kMaxTriangles) {
                    ++report.trianglesOverLimit;
                    continue;
                }
                ++kept;
                out.insert(out.end(), {base + corner[0], base + corner[1], base + corner[2]});
            }
        }
    }

    // The triangles of every material, then the edges of every material.
    ranges_.clear();
    std::vector<uint32_t> indices;
    for (uint32_t material = 0; material < byMaterial.size(); ++material) {
        const std::vector<uint32_t>& triangles = byMaterial[material];
        if (!triangles.empty()) {
            ranges_.push_back({material, static_cast<uint32_t>(indices.size()),
                               static_cast<uint32_t>(triangles.size()), 0, 0});
            indices.insert(indices.end(), triangles.begin(), triangles.end());
            report.triangles += triangles.size() / 3;
        }
    }
    for (Range& range : ranges_) {
        range.firstEdge = static_cast<uint32_t>(indices.size());
        range.edgeCount = 2 * range.count;
        for (uint32_t i = range.first; i < range.first + range.count; i += 3) {
            const uint32_t a = indices[i];
            const uint32_t b = indices[i + 1];
            const uint32_t c = indices[i + 2];
            indices.insert(indices.end(), {a, b, b, c, c, a});
        }
    }
    report.drawCalls = static_cast<uint32_t>(ranges_.size());

    vertices_.bind();
    vertices_.allocate(vertices.data(), static_cast<int>(vertices.size() * sizeof(GpuVertex)));
    vertexArray_.bind();
    indices_.bind();
    indices_.allocate(indices.data(), static_cast<int>(indices.size() * sizeof(uint32_t)));
    vertexArray_.release();

    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    textures_.clear();
    for (const PreviewTexture& image : scene.textures) {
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
        texture->setMipLevels(texture->maximumMipLevels());
        texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
        texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, image.rgba.data());
        texture->setMinMagFilters(QOpenGLTexture::LinearMipMapLinear, QOpenGLTexture::Linear);
        texture->setWrapMode(QOpenGLTexture::Repeat);
        textures_.push_back(std::move(texture));
    }
    return report;
}

void PreviewRenderer::SetMaterial(const PreviewMaterial& material, const PreviewOptions& options) {
    const bool unlit =
        material.mode == SurfaceMode::kSky || material.mode == SurfaceMode::kAdditive;
    program_.setUniformValue(litAt_, unlit || options.wireframe ? 0.0f : 1.0f);
    program_.setUniformValue(alphaCutAt_, material.mode == SurfaceMode::kMasked ? 0.5f : 0.0f);
    float opacity = 1.0f;
    QVector4D overlay(0.0f, 0.0f, 0.0f, 0.0f);
    switch (material.mode) {
        case SurfaceMode::kTransparent:
            opacity = material.factor;
            break;
        case SurfaceMode::kInvisible:
            opacity = 0.35f;
            overlay = QVector4D(0.9f, 0.3f, 0.9f, 0.6f);
            break;
        default:
            break;
    }
    if (options.wireframe) {
        overlay = QVector4D(0.85f, 0.9f, 0.95f, 0.5f);
    }
    program_.setUniformValue(opacityAt_, opacity);
    program_.setUniformValue(tintAt_, overlay);
    const int texture = material.texture;
    QOpenGLTexture* image = texture >= 0 && static_cast<size_t>(texture) < textures_.size() &&
                                    textures_[static_cast<size_t>(texture)]
                                ? textures_[static_cast<size_t>(texture)].get()
                                : white_.get();
    image->bind(0);
}

void PreviewRenderer::DrawRange(const Range& range, GLenum primitive, bool edges) {
    const uint32_t first = edges ? range.firstEdge : range.first;
    const uint32_t count = edges ? range.edgeCount : range.count;
    glDrawElements(primitive, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(uintptr_t{first} * sizeof(uint32_t)));
}

void PreviewRenderer::Render(const QMatrix4x4& viewProjection, const QVector3D& eyeDirection,
                             const PreviewOptions& options, QSize framebuffer) {
    glViewport(0, 0, framebuffer.width(), framebuffer.height());
    glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (ranges_.empty()) {
        return;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);

    program_.bind();
    program_.setUniformValue(viewProjectionAt_, viewProjection);
    // A light over the viewer's shoulder, so that what faces the eye or the sky is bright.
    program_.setUniformValue(
        lightAt_, (eyeDirection.normalized() + QVector3D(0.0f, 0.0f, 1.2f)).normalized());
    program_.setUniformValue("image", 0);
    vertexArray_.bind();

    auto shown = [&](const PreviewMaterial& material) {
        return material.mode != SurfaceMode::kInvisible || options.showInvisible;
    };
    if (options.wireframe) {
        for (const Range& range : ranges_) {
            if (shown(materials_[range.material])) {
                SetMaterial(materials_[range.material], options);
                DrawRange(range, GL_LINES, true);
            }
        }
        return;
    }
    for (const Range& range : ranges_) {
        const PreviewMaterial& material = materials_[range.material];
        if (!Blended(material.mode)) {
            SetMaterial(material, options);
            DrawRange(range, GL_TRIANGLES, false);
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
        SetMaterial(material, options);
        DrawRange(range, GL_TRIANGLES, false);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void PreviewRenderer::Release() {
    if (!initialized_) {
        return;
    }
    vertexArray_.release();
    program_.release();
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace veldmark
