#include "dxf/face_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "scene/walk.h"

namespace veldmark {
namespace {

// A triangle by the bits of its corners, in the tree's order of corners.
struct TriangleBits {
    uint32_t bits[9];
    bool operator==(const TriangleBits&) const = default;
};

TriangleBits BitsOf(const Triangle& triangle) {
    static_assert(sizeof(Triangle) == sizeof(TriangleBits::bits));
    TriangleBits key;
    std::memcpy(key.bits, triangle.data(), sizeof key.bits);
    return key;
}

struct BitsHash {
    size_t operator()(const TriangleBits& key) const {
        uint64_t hash = 0;
        for (const uint32_t word : key.bits) {
            hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        }
        return static_cast<size_t>(hash ^ (hash >> 31));
    }
};

// The model's primitives store each polygon's corners last to first, against the tree's order.
bool SameTriangle(const Mesh& mesh, const uint32_t* corners, const Triangle& triangle) {
    return std::memcmp(&mesh.positions[corners[2]], &triangle[0], sizeof(Vec3)) == 0 &&
           std::memcmp(&mesh.positions[corners[1]], &triangle[1], sizeof(Vec3)) == 0 &&
           std::memcmp(&mesh.positions[corners[0]], &triangle[2], sizeof(Vec3)) == 0;
}

bool Finite(const Triangle& triangle) {
    for (const Vec3& point : triangle) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
            return false;
        }
    }
    return true;
}

// The box around finite triangles.
template <typename Triangles>
Box BoxOf(const Triangles& triangles) {
    Box box;
    const Vec3 first = triangles[0][0];
    box.min = box.max = {first.x, first.y, first.z};
    box.empty = false;
    for (const Triangle triangle : triangles) {
        for (const Vec3& point : triangle) {
            box.min.x = std::min(box.min.x, point.x);
            box.min.y = std::min(box.min.y, point.y);
            box.min.z = std::min(box.min.z, point.z);
            box.max.x = std::max(box.max.x, point.x);
            box.max.y = std::max(box.max.y, point.y);
            box.max.z = std::max(box.max.z, point.z);
        }
    }
    return box;
}

std::string Describe(const Triangle& triangle) {
    return DescribeCorners(triangle[0], triangle[1], triangle[2]);
}

// The model's meshes by their first triangle: the first polygon the mesh kept, the first of
// its first primitive.
class MeshFinder {
public:
    explicit MeshFinder(const ZoneModel& model) : model_(model) {
        for (uint32_t m = 0; m < model.meshes.size(); ++m) {
            const Mesh& mesh = model.meshes[m];
            if (mesh.primitives.empty() || mesh.primitives[0].indices.size() < 3) {
                continue;
            }
            const uint32_t* corners = mesh.primitives[0].indices.data();
            TriangleBits first;
            for (int k = 0; k < 3; ++k) {
                std::memcpy(first.bits + 3 * k, &mesh.positions[corners[2 - k]], sizeof(Vec3));
            }
            byFirst_[first].push_back(m);
        }
    }

    // Gives the leaf's triangles their keys from the first mesh that they merge from; false
    // when none does.
    bool Match(const LeafTriangles& triangles, const LayerKeys& keys, uint32_t* out) {
        const auto found = byFirst_.find(BitsOf(triangles[0]));
        if (found == byFirst_.end()) {
            return false;
        }
        const LeafTriangles::MeshView* view = triangles.mesh();
        for (const uint32_t m : found->second) {
            const Mesh& mesh = model_.meshes[m];
            // A view of a mesh whose points are the model mesh's, one for one, is merged by
            // the numbers of the polygons' vertices: the same numbers are the same triangles.
            if (view != nullptr && SamePoints(mesh, *view)) {
                if (Merge(mesh, triangles, keys, out, [&](const uint32_t* corners, size_t t) {
                        const MeshPolygon polygon = view->Polygon(t);
                        return corners[0] == polygon.vertex3 && corners[1] == polygon.vertex2 &&
                               corners[2] == polygon.vertex1;
                    })) {
                    return true;
                }
                continue;
            }
            if (Merge(mesh, triangles, keys, out, [&](const uint32_t* corners, size_t t) {
                    return SameTriangle(mesh, corners, triangles[t]);
                })) {
                return true;
            }
        }
        return false;
    }

private:
    // Where a primitive's merge stands: its next triangle, and the keys its faces take.
    struct Cursor {
        const uint32_t* corners;
        const uint32_t* end;
        const uint8_t* passable;
        uint32_t plain;
        uint32_t passableKey;
    };

    static bool SamePoints(const Mesh& mesh, const LeafTriangles::MeshView& view) {
        if (mesh.positions.size() != view.vertices.size()) {
            return false;
        }
        for (size_t v = 0; v < view.vertices.size(); ++v) {
            const Vec3 point = PlaceVertex(view.centre, view.scale, view.vertices[v]);
            if (std::memcmp(&point, &mesh.positions[v], sizeof point) != 0) {
                return false;
            }
        }
        return true;
    }

    // `same(corners, t)` tells whether the model's triangle of `corners` is the leaf's `t`.
    template <typename Same>
    bool Merge(const Mesh& mesh, const LeafTriangles& triangles, const LayerKeys& keys,
               uint32_t* out, Same&& same) {
        cursors_.clear();
        for (const Primitive& primitive : mesh.primitives) {
            cursors_.push_back({primitive.indices.data(),
                                primitive.indices.data() + 3 * primitive.triangleCount(),
                                primitive.passable.data(), keys.Of(primitive.material, false),
                                keys.Of(primitive.material, true)});
        }
        // Runs of one material are long: the primitive of the last triangle is tried first.
        size_t last = 0;
        for (size_t t = 0; t < triangles.size(); ++t) {
            size_t p = last;
            for (size_t tried = 0;; ++tried, p = p + 1 == cursors_.size() ? 0 : p + 1) {
                if (tried == cursors_.size()) {
                    return false;
                }
                Cursor& cursor = cursors_[p];
                if (cursor.corners != cursor.end && same(cursor.corners, t)) {
                    out[t] = *cursor.passable != 0 ? cursor.passableKey : cursor.plain;
                    cursor.corners += 3;
                    ++cursor.passable;
                    break;
                }
            }
            last = p;
        }
        return true;
    }

    const ZoneModel& model_;
    std::unordered_map<TriangleBits, std::vector<uint32_t>, BitsHash> byFirst_;
    std::vector<Cursor> cursors_;
};

}  // namespace

void Box::Add(const Vec3& point) {
    if (empty) {
        min = max = point;
        empty = false;
        return;
    }
    min = {std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z)};
    max = {std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z)};
}

void Box::Add(const Box& box) {
    if (!box.empty) {
        Add(box.min);
        Add(box.max);
    }
}

FaceOrder OrderFaces(const Node* root, const Vector& view, const ZoneModel& model,
                     const LayerKeys& keys) {
    FaceOrder order;
    order.used.assign(keys.count(), false);
    MeshFinder finder(model);
    VisitLeavesInViewOrder(root, view, [&](const Node& leaf) {
        const LeafTriangles& triangles = leaf.polygons;
        if (triangles.empty()) {
            return;
        }
        order.leaves.push_back(&leaf);
        const size_t first = order.keys.size();
        order.keys.resize(first + triangles.size());
        uint32_t* const out = order.keys.data() + first;

        // A matched triangle is the model's, whose points are all finite.
        if (finder.Match(triangles, keys, out)) {
            for (size_t t = 0; t < triangles.size(); ++t) {
                order.used[out[t]] = true;
            }
            order.faces += triangles.size();
            // The tree's box of a leaf is that of its points, when it has one.
            order.box.Add(leaf.boundsValid ? Box{{leaf.min.x, leaf.min.y, leaf.min.z},
                                                 {leaf.max.x, leaf.max.y, leaf.max.z},
                                                 false}
                                           : BoxOf(triangles));
            return;
        }
        // Every point of a mesh is its centre plus a finite offset: a mesh's triangles are all
        // finite or all not, and the model leaves out those that are not. A leaf that matches
        // none of the model's meshes is of a hand-made tree.
        uint64_t unknown = 0;
        for (size_t t = 0; t < triangles.size(); ++t) {
            const Triangle triangle = triangles[t];
            if (Finite(triangle)) {
                out[t] = keys.unknown();
                order.used[out[t]] = true;
                ++order.faces;
                order.box.Add(BoxOf(std::array<Triangle, 1>{triangle}));
                ++unknown;
                continue;
            }
            out[t] = FaceOrder::kLeftOut;
            order.skipped.Add(DxfSkipKind::kNotFinite, 1, [&] {
                return "the triangle " + Describe(triangle) +
                       " has a corner that is no finite number: left out";
            });
        }
        if (unknown != 0) {
            order.skipped.Add(DxfSkipKind::kMaterialUnknown, unknown, [&] {
                return "the triangle " + Describe(triangles[0]) +
                       " and those after it in its leaf match no triangle of the zone model: "
                       "on layer 0";
            });
        }
    });
    return order;
}

}  // namespace veldmark
