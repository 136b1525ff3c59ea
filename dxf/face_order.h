#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/skip_list.h"
#include "base/text.h"
#include "dxf/layers.h"
#include "dxf/skip_kinds.h"
#include "model/zone_model.h"
#include "scene/node.h"

namespace veldmark {

// A triangle's corners for a message: "(1, 2, 3), (4, 5, 6), (7, 8, 9)".
template <typename Corner>
std::string DescribeCorners(const Corner& a, const Corner& b, const Corner& c) {
    return Format("(%g, %g, %g), (%g, %g, %g), (%g, %g, %g)", a.x, a.y, a.z, b.x, b.y, b.z, c.x,
                  c.y, c.z);
}

// The box around what a drawing holds; empty until a point is added.
struct Box {
    Vec3 min;
    Vec3 max;
    bool empty = true;

    void Add(const Vec3& point);
    void Add(const Box& box);
};

// The triangles of the scene tree in the order the writers give them, each with what it is
// drawn on. The tree's triangles carry no material: each leaf's are found among the zone
// model's meshes (built from the same file, invisible surfaces included), whose positions are
// the tree's to the bit. A leaf's triangles are a mesh's polygons in the stored order, and each
// primitive of the model's mesh holds that mesh's triangles of one material in the same order,
// so a leaf is the primitives merged: each triangle is the next one of exactly one primitive.
struct FaceOrder {
    static constexpr uint32_t kLeftOut = UINT32_MAX;

    std::vector<const Node*> leaves;  // the leaves with triangles, in view order
    // A key (LayerKeys) for each triangle of those leaves, leaf after leaf, each leaf's in its
    // stored order; kLeftOut for a triangle that is not written.
    std::vector<uint32_t> keys;
    std::vector<bool> used;  // by key: whether some face is drawn with it
    uint64_t faces = 0;      // triangles written
    Box box;                 // around the faces written
    SkipList<DxfSkipKind> skipped;
};

FaceOrder OrderFaces(const Node* root, const Vector& view, const ZoneModel& model,
                     const LayerKeys& keys);

}  // namespace veldmark
