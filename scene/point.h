#pragma once

#include <array>

#include "base/vec3.h"

namespace veldmark {

// A direction, such as the one that orders the writers' traversal.
struct Vector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A polygon list of the scene: always one triangle, its points in the mesh polygon's order.
using Triangle = std::array<Vec3, 3>;

}  // namespace veldmark
