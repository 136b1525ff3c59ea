#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/leaf_triangles.h"
#include "scene/point.h"

namespace veldmark {

// One node of the scene tree. An inner node keeps its BSP node's split plane (the normal as
// stored, the distance with its sign reversed) and owns up to two children; a leaf has the
// world-space triangles of its region's mesh (a view of the mesh, for a tree built from a
// file). Every node has the box around its geometry.
struct Node {
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Takes the subtree apart without recursion, so that no depth of tree can exhaust the stack.
    ~Node();

    bool leaf = false;
    std::unique_ptr<Node> front;
    std::unique_ptr<Node> back;
    LeafTriangles polygons;
    float normalX = 0.0f;
    float normalY = 0.0f;
    float normalZ = 0.0f;
    float distance = 0.0f;
    bool boundsValid = false;
    Vec3 min;
    Vec3 max;
};

// Grows the node's box by one point. A coordinate that is NaN changes nothing.
inline void ExtendBounds(Node& node, Vec3 point) {
    if (!node.boundsValid) {
        node.boundsValid = true;
        node.min = point;
        node.max = point;
        return;
    }
    // std::min(a, b) is (b < a ? b : a): a coordinate replaces the corner's only when it is
    // below it (or, for max, above it).
    node.min.x = std::min(node.min.x, point.x);
    node.max.x = std::max(node.max.x, point.x);
    node.min.y = std::min(node.min.y, point.y);
    node.max.y = std::max(node.max.y, point.y);
    node.min.z = std::min(node.min.z, point.z);
    node.max.z = std::max(node.max.z, point.z);
}

}  // namespace veldmark
