#pragma once

#include <array>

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

}  // namespace veldmark
