#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace veldmark {

// A vertex in world space.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A direction, such as the one that orders the writers' traversal.
struct Vector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A polygon list of the scene: always one triangle, its points in the mesh polygon's order.
using Triangle = std::array<Point, 3>;

// One node of the scene tree. An inner node keeps its BSP node's split plane (the normal as
// stored, the distance with its sign reversed) and owns up to two children; a leaf owns the
// world-space triangles of its region's mesh. Every node has the box around its geometry.
struct Node {
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Takes the subtree apart without recursion, so that no depth of tree can exhaust the stack.
    ~Node();

    bool leaf = false;
    std::unique_ptr<Node> front;
    std::unique_ptr<Node> back;
    std::vector<Triangle> polygons;
    float normalX = 0.0f;
    float normalY = 0.0f;
    float normalZ = 0.0f;
    float distance = 0.0f;
    bool boundsValid = false;
    Point min;
    Point max;
};

// Grows the node's box by one point. A coordinate that is NaN changes nothing.
inline void ExtendBounds(Node& node, Point point) {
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
