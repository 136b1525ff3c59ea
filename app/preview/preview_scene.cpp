#include "app/preview/preview_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "scene/scene.h"

namespace veldmark {
namespace {

Vec3 Cross(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3 v{c.x - a.x, c.y - a.y, c.z - a.z};
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

Vec3 Normalised(const Vec3& n) {
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Written as a negated comparison so that a NaN length takes this branch too; an overflow to
    // infinity is caught by the second test.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return {0.0f, 0.0f, 1.0f};
    }
    return {n.x / length, n.y / length, n.z / length};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Turns triangles into indexed vertices: the corners of one mesh at the same place share a
// vertex while their faces meet at less than 45 degrees, so that curved ground shades smoothly
// and walls keep their edges. Each vertex's normal is the sum of its faces' (weighted by their
// area), made unit length at the end.
class MeshWelder {
public:
    explicit MeshWelder(PreviewMesh& mesh) : mesh_(mesh) {}

    // Forgets where vertices stand, not the vertices: the mesh goes on growing, and a later
    // triangle at the same place gets a vertex of its own.
    void StartMesh() { at_.clear(); }

    void Add(const Triangle& triangle) {
        const Vec3 area = Cross(triangle[0], triangle[1], triangle[2]);
        const Vec3 face = Normalised(area);
        for (const Vec3& point : triangle) {
            mesh_.indices.push_back(VertexFor(point, face, area));
        }
    }

    void Finish() {
        for (Vec3& normal : mesh_.normals) {
            normal = Normalised(normal);
        }
    }

private:
    struct Key {
        float x, y, z;
        bool operator==(const Key& other) const {
            // Compares bits, in step with KeyHash. So 0.0 and -0.0 are different places, while a
            // NaN matches the same NaN and cannot fill the map with keys that are never found
            // again.
            return std::memcmp(this, &other, sizeof(Key)) == 0;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            uint32_t words[3];
            std::memcpy(words, &key, sizeof words);
            return (size_t{words[0]} * 0x9E3779B1u) ^ (size_t{words[1]} * 0x85EBCA77u) ^
                   (size_t{words[2]} * 0xC2B2AE3Du);
        }
    };

    uint32_t VertexFor(const Vec3& point, const Vec3& face, const Vec3& area) {
        std::vector<uint32_t>& here = at_[Key{point.x, point.y, point.z}];
        for (const uint32_t vertex : here) {
            Vec3& sum = mesh_.normals[vertex];
            if (Dot(Normalised(sum), face) > kSmoothCosine) {
                sum = {sum.x + area.x, sum.y + area.y, sum.z + area.z};
                return vertex;
            }
        }
        const auto vertex = static_cast<uint32_t>(mesh_.positions.size());
        mesh_.positions.push_back({point.x, point.y, point.z});
        // A face of no area still points somewhere, so that its corners get a normal.
        mesh_.normals.push_back(Dot(area, area) > 0.0f ? area : face);
        here.push_back(vertex);
        return vertex;
    }

    // The cosine of 45 degrees; a larger cosine means a smaller angle.
    static constexpr float kSmoothCosine = 0.7071f;

    PreviewMesh& mesh_;
    std::unordered_map<Key, std::vector<uint32_t>, KeyHash> at_;
};

// The valid batches of a mesh, as the renderer takes them.
bool BatchFits(const PreviewMesh& mesh, const PreviewBatch& batch) {
    // Adding the two 32-bit fields could wrap: 4294967290 + 10 gives 4 and would seem to fit. The
    // first test keeps the subtraction from wrapping in its turn.
    return batch.firstIndex <= mesh.indices.size() &&
           batch.indexCount <= mesh.indices.size() - batch.firstIndex;
}

}  // namespace

Vec3 PreviewTransform::Apply(const Vec3& p) const {
    auto row = [&p](const std::array<float, 4>& r) {
        return r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3];
    };
    return {row(rows[0]), row(rows[1]), row(rows[2])};
}

namespace {

// Grows a box to hold the vertices that the batches of meshes use, where each placement that
// `counts` puts them.
class BoundsBuilder {
public:
    // `counts` is called for meshes with placements alone, so a caller may pass nullptr for a mesh
    // without any.
    void AddMesh(const PreviewMesh& mesh,
                 const std::function<bool(const PreviewTransform&)>& counts) {
        // Each vertex that a batch uses once, then once where each placement puts it.
        used_.assign(mesh.positions.size(), false);
        for (const PreviewBatch& batch : mesh.batches) {
            if (!BatchFits(mesh, batch)) {
                continue;
            }
            for (uint32_t i = 0; i < batch.indexCount; ++i) {
                const uint32_t index = mesh.indices[batch.firstIndex + i];
                // An index past the positions is skipped by itself; the rest of its batch still
                // counts.
                if (index < used_.size()) {
                    used_[index] = true;
                }
            }
        }
        for (size_t i = 0; i < used_.size(); ++i) {
            if (!used_[i]) {
                continue;
            }
            if (mesh.placements.empty()) {
                Add(mesh.positions[i]);
            }
            for (const PreviewTransform& placement : mesh.placements) {
                if (counts(placement)) {
                    Add(placement.Apply(mesh.positions[i]));
                }
            }
        }
    }

    const PreviewBounds& bounds() const { return bounds_; }

private:
    void Add(const Vec3& p) {
        // One infinite coordinate would stretch the box without end, and a NaN would make the
        // comparisons below meaningless.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            return;
        }
        if (!bounds_.valid) {
            bounds_ = {true, p, p};
            return;
        }
        bounds_.min = {std::min(bounds_.min.x, p.x), std::min(bounds_.min.y, p.y),
                       std::min(bounds_.min.z, p.z)};
        bounds_.max = {std::max(bounds_.max.x, p.x), std::max(bounds_.max.y, p.y),
                       std::max(bounds_.max.z, p.z)};
    }

    PreviewBounds bounds_;
    std::vector<bool> used_;
};

bool Inside(const PreviewBounds& box, const Vec3& p) {
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y &&
           box.min.z <= p.z && p.z <= box.max.z;
}

}  // namespace

PreviewBounds PreviewScene::Bounds() const {
    BoundsBuilder builder;
    for (const PreviewMesh& mesh : meshes) {
        builder.AddMesh(mesh, [](const PreviewTransform&) { return true; });
    }
    return builder.bounds();
}

PreviewBounds PreviewScene::FitBounds() const {
    BoundsBuilder world;
    for (const PreviewMesh& mesh : meshes) {
        if (mesh.placements.empty()) {
            world.AddMesh(mesh, nullptr);
        }
    }
    // A copy, taken before any placement is added: the second pass grows `world`, but tests
    // against this fixed box, so the order of the meshes does not matter.
    const PreviewBounds zone = world.bounds();
    if (!zone.valid) {
        return Bounds();
    }
    for (const PreviewMesh& mesh : meshes) {
        if (!mesh.placements.empty()) {
            world.AddMesh(mesh, [&zone](const PreviewTransform& placement) {
                const auto& r = placement.rows;
                // The last column is where the mesh's origin lands. The test is on that point
                // alone, so an object standing just inside the edge counts with all its vertices
                // and may push the box past the zone.
                return Inside(zone, {r[0][3], r[1][3], r[2][3]});
            });
        }
    }
    return world.bounds();
}

uint64_t PreviewScene::TriangleCount() const {
    uint64_t triangles = 0;
    for (const PreviewMesh& mesh : meshes) {
        for (const PreviewBatch& batch : mesh.batches) {
            if (BatchFits(mesh, batch)) {
                // Whole triangles first, then the copies, in 64 bits: 300 indices with 5
                // placements make 500.
                triangles += batch.indexCount / 3 * mesh.Copies();
            }
        }
    }
    return triangles;
}

PreviewScene PreviewOfScene(const Scene& scene) {
    PreviewScene preview;
    PreviewMesh mesh;
    MeshWelder welder(mesh);
    // A stack of its own in place of recursion, so that a deep tree does not use up the call
    // stack.
    std::vector<const Node*> pending;
    if (scene.root) {
        pending.push_back(scene.root.get());
    }
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        // A leaf's triangles are one mesh of the file; corners are shared within it.
        welder.StartMesh();
        for (const Triangle& triangle : node->polygons) {
            // Indices grow by three at a time, so equality cannot be stepped over. The walk goes
            // on past the limit in order to count everything left out.
            if (mesh.indices.size() == 3 * kPreviewMaxTriangles) {
                ++preview.trianglesLeftOut;
                continue;
            }
            welder.Add(triangle);
        }
        // The front child is pushed last and so visited first; this order decides which triangles
        // fall beyond the limit.
        for (const Node* child : {node->back.get(), node->front.get()}) {
            if (child != nullptr) {
                pending.push_back(child);
            }
        }
    }
    if (mesh.indices.empty()) {
        return preview;
    }
    welder.Finish();
    // Material 0 is the grey one pushed below.
    mesh.batches.push_back({0, static_cast<uint32_t>(mesh.indices.size()), 0});
    preview.meshes.push_back(std::move(mesh));
    preview.materials.push_back({SurfaceMode::kOpaque, 1.0f, -1, kPreviewGrey});
    return preview;
}
}  // namespace veldmark
