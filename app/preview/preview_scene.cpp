#include "app/preview/preview_scene.h"

#include <algorithm>
#include <cmath>

#include "scene/scene.h"

namespace veldmark {
namespace {

Float3 FaceNormal(const Triangle& t) {
    const Float3 a{t[1].x - t[0].x, t[1].y - t[0].y, t[1].z - t[0].z};
    const Float3 b{t[2].x - t[0].x, t[2].y - t[0].y, t[2].z - t[0].z};
    const Float3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return {0.0f, 0.0f, 1.0f};
    }
    return {n.x / length, n.y / length, n.z / length};
}

// The valid batches of a mesh, as the renderer takes them.
bool BatchFits(const PreviewMesh& mesh, const PreviewBatch& batch) {
    return batch.firstIndex <= mesh.indices.size() &&
           batch.indexCount <= mesh.indices.size() - batch.firstIndex;
}

}  // namespace

PreviewBounds PreviewScene::Bounds() const {
    PreviewBounds bounds;
    for (const PreviewMesh& mesh : meshes) {
        for (const PreviewBatch& batch : mesh.batches) {
            if (!BatchFits(mesh, batch)) {
                continue;
            }
            for (uint32_t i = 0; i < batch.indexCount; ++i) {
                const uint32_t index = mesh.indices[batch.firstIndex + i];
                if (index >= mesh.positions.size()) {
                    continue;
                }
                const Float3& p = mesh.positions[index];
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    continue;
                }
                if (!bounds.valid) {
                    bounds = {true, p, p};
                    continue;
                }
                bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y),
                              std::min(bounds.min.z, p.z)};
                bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y),
                              std::max(bounds.max.z, p.z)};
            }
        }
    }
    return bounds;
}

uint64_t PreviewScene::TriangleCount() const {
    uint64_t triangles = 0;
    for (const PreviewMesh& mesh : meshes) {
        for (const PreviewBatch& batch : mesh.batches) {
            if (BatchFits(mesh, batch)) {
                triangles += batch.indexCount / 3;
            }
        }
    }
    return triangles;
}

PreviewScene PreviewOfScene(const Scene& scene) {
    PreviewScene preview;
    PreviewMesh mesh;
    std::vector<const Node*> pending;
    if (scene.root) {
        pending.push_back(scene.root.get());
    }
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        for (const Triangle& triangle : node->polygons) {
            const Float3 normal = FaceNormal(triangle);
            for (const Point& point : triangle) {
                mesh.indices.push_back(static_cast<uint32_t>(mesh.positions.size()));
                mesh.positions.push_back({point.x, point.y, point.z});
                mesh.normals.push_back(normal);
            }
        }
        for (const Node* child : {node->back.get(), node->front.get()}) {
            if (child != nullptr) {
                pending.push_back(child);
            }
        }
    }
    if (mesh.indices.empty()) {
        return preview;
    }
    mesh.colours.assign(mesh.positions.size(), kPreviewGrey);
    mesh.batches.push_back({0, static_cast<uint32_t>(mesh.indices.size()), 0});
    preview.meshes.push_back(std::move(mesh));
    preview.materials.push_back({});
    return preview;
}

}  // namespace veldmark
