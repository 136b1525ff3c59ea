#include "app/preview/model_preview.h"

namespace veldmark {
namespace {

SurfaceMode ModeOf(RenderMethod method) {
    switch (method) {
        case RenderMethod::kInvisible:
            return SurfaceMode::kInvisible;
        case RenderMethod::kOpaque:
            return SurfaceMode::kOpaque;
        case RenderMethod::kMasked:
            return SurfaceMode::kMasked;
        case RenderMethod::kTransparent:
            return SurfaceMode::kTransparent;
        case RenderMethod::kAdditive:
            return SurfaceMode::kAdditive;
        case RenderMethod::kSky:
            return SurfaceMode::kSky;
    }
    return SurfaceMode::kOpaque;
}

constexpr float kInvisibleOpacity = 0.25f;

}  // namespace

PreviewScene PreviewOfModel(const ZoneModel& model) {
    PreviewScene preview;
    preview.textures.reserve(model.textures.size());
    for (const Texture& texture : model.textures) {
        preview.textures.push_back({texture.image.width, texture.image.height, texture.image.rgba});
    }
    preview.materials.reserve(model.materials.size());
    for (const Material& material : model.materials) {
        PreviewMaterial shown;
        shown.mode = ModeOf(material.method);
        shown.factor =
            material.method == RenderMethod::kInvisible ? kInvisibleOpacity : material.opacity;
        if (!material.frames.empty() && material.frames.front() < model.textures.size()) {
            shown.texture = static_cast<int32_t>(material.frames.front());
        } else {
            shown.colour = kPreviewGrey;
        }
        preview.materials.push_back(shown);
    }

    uint64_t triangles = 0;
    for (const Mesh& mesh : model.meshes) {
        PreviewMesh out;
        const size_t count = mesh.positions.size();
        out.positions = mesh.positions;
        if (mesh.normals.size() == count) {
            out.normals = mesh.normals;
        }
        if (mesh.uvs.size() == count) {
            // The model's v runs up the picture; the preview's textures start at its top row.
            out.uvs.reserve(count);
            for (const Vec2& uv : mesh.uvs) {
                out.uvs.push_back({uv.u, 1.0f - uv.v});
            }
        }
        if (mesh.colours.size() == count) {
            // Baked light: its colour tints the surface, none of it is see-through.
            out.colours.reserve(count);
            for (const Colour& c : mesh.colours) {
                out.colours.push_back({c.r, c.g, c.b, 255});
            }
        }
        for (const Primitive& primitive : mesh.primitives) {
            uint64_t taken = primitive.triangleCount();
            if (triangles + taken > kPreviewMaxTriangles) {
                preview.trianglesLeftOut += triangles + taken - kPreviewMaxTriangles;
                taken = kPreviewMaxTriangles - triangles;
            }
            triangles += taken;
            if (taken == 0) {
                continue;
            }
            out.batches.push_back({static_cast<uint32_t>(out.indices.size()),
                                   static_cast<uint32_t>(3 * taken), primitive.material});
            out.indices.insert(out.indices.end(), primitive.indices.begin(),
                               primitive.indices.begin() + static_cast<std::ptrdiff_t>(3 * taken));
        }
        if (!out.batches.empty()) {
            preview.meshes.push_back(std::move(out));
        }
    }
    return preview;
}

}  // namespace veldmark
