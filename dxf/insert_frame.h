#pragma once

#include <array>

#include "model/zone_model.h"

namespace veldmark {

// Where a DXF INSERT puts its block for a placement. An insert takes a block's point p (the
// block's base point being the model's origin) to A (point + Rz(angle) (scale p)): A holds
// the axes of the entity's object coordinate system, which the Arbitrary Axis Algorithm makes
// of the extrusion direction (none for +z), and the point is in those axes. The placement puts
// p at position + R (scale p), so the extrusion is R's z axis, the point is A^T position and
// the angle turns A's x axis to R's, about the extrusion.
struct InsertFrame {
    std::array<double, 3> point{};
    double angle = 0;  // degrees, counter-clockwise about the extrusion, within (-360, 360)
    std::array<double, 3> extrusion{0, 0, 1};
    // Turned about the vertical only: the extrusion is +z, the point the placement's position
    // and the angle its heading less whole turns, each a float as the model has it.
    bool upright = true;
};

InsertFrame InsertFrameOf(const Placement& placement);

// The axes that the Arbitrary Axis Algorithm gives a unit extrusion direction `z`: x, y and z.
std::array<std::array<double, 3>, 3> ArbitraryAxes(const std::array<double, 3>& z);

}  // namespace veldmark
