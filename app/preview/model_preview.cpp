#include "app/preview/model_preview.h"

#include <algorithm>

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

// A mesh's vertices as the preview takes them.
PreviewMesh VerticesOf(const Mesh& mesh) {
    PreviewMesh out;
    const size_t count = mesh.positions.size();
    out.positions.assign(mesh.positions.begin(), mesh.positions.end());
    if (mesh.normals.size() == count) {
        out.normals.assign(mesh.normals.begin(), mesh.normals.end());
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
    return out;
}

// The first `triangles` triangles of a primitive as a batch of `out`.
void AddBatch(PreviewMesh& out, const Primitive& primitive, uint64_t triangles) {
    out.batches.push_back({static_cast<uint32_t>(out.indices.size()),
                           static_cast<uint32_t>(3 * triangles), primitive.material});
    out.indices.insert(out.indices.end(), primitive.indices.begin(),
                       primitive.indices.begin() + static_cast<std::ptrdiff_t>(3 * triangles));
}

// The scale and turn of a placement, and its position: the arithmetic of PlacementTransform,
// for the GPU.
PreviewTransform TransformOf(const Placement& placement) {
    const Matrix3 turn = placement.rotationMatrix();
    const float scale = placement.boundedScale();
    const Vec3& at = placement.position;
    const float position[3] = {at.x, at.y, at.z};
    PreviewTransform transform;
    for (size_t row = 0; row < 3; ++row) {
        transform.rows[row] = {scale * turn[row][0], scale * turn[row][1], scale * turn[row][2],
                               position[row]};
    }
    return transform;
}

// Hands out the triangles that the preview takes, in the order they are asked for, and counts
// those it has to refuse.
class TriangleBudget {
public:
    explicit TriangleBudget(uint64_t& leftOut) : leftOut_(leftOut) {}

    // How many of `wanted` triangles are taken.
    uint64_t Take(uint64_t wanted) {
        const uint64_t taken = std::min(wanted, left_);
        left_ -= taken;
        leftOut_ += wanted - taken;
        return taken;
    }
    // How many of `copies` copies of `triangles` triangles are taken.
    uint64_t TakeCopies(uint64_t copies, uint64_t triangles) {
        const uint64_t taken = std::min(copies, left_ / triangles);
        left_ -= taken * triangles;
        leftOut_ += (copies - taken) * triangles;
        return taken;
    }

private:
    uint64_t left_ = kPreviewMaxTriangles;
    uint64_t& leftOut_;
};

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

    // The zone's meshes first, then the placed models: what is over the budget is the last.
    TriangleBudget budget(preview.trianglesLeftOut);
    for (const Mesh& mesh : model.meshes) {
        PreviewMesh out = VerticesOf(mesh);
        for (const Primitive& primitive : mesh.primitives) {
            if (const uint64_t taken = budget.Take(primitive.triangleCount()); taken != 0) {
                AddBatch(out, primitive, taken);
            }
        }
        if (!out.batches.empty()) {
            preview.meshes.push_back(std::move(out));
        }
    }

    std::vector<std::vector<PreviewTransform>> placed(model.objectModels.size());
    for (const Placement& placement : model.placements) {
        if (placement.model < placed.size()) {
            placed[placement.model].push_back(TransformOf(placement));
        }
    }
    for (size_t i = 0; i < model.objectModels.size(); ++i) {
        if (placed[i].empty()) {
            continue;
        }
        for (const Mesh& mesh : model.objectModels[i].meshes) {
            PreviewMesh out = VerticesOf(mesh);
            uint64_t triangles = 0;
            for (const Primitive& primitive : mesh.primitives) {
                if (primitive.triangleCount() != 0) {
                    AddBatch(out, primitive, primitive.triangleCount());
                    triangles += primitive.triangleCount();
                }
            }
            if (triangles == 0) {
                continue;
            }
            const uint64_t copies = budget.TakeCopies(placed[i].size(), triangles);
            if (copies != 0) {
                out.placements.assign(placed[i].begin(),
                                      placed[i].begin() + static_cast<std::ptrdiff_t>(copies));
                preview.meshes.push_back(std::move(out));
            }
        }
    }
    return preview;
}

}  // namespace veldmark
