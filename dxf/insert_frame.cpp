#include "dxf/insert_frame.h"

#include <cmath>
#include <numbers>

namespace veldmark {
namespace {

using Vector3 = std::array<double, 3>;

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Vector3& a, const Vector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector3 Unit(const Vector3& v) {
    const double length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

std::array<std::array<double, 3>, 3> ArbitraryAxes(const Vector3& z) {
    // Near the world's z axis, x is the world's y crossed with z; elsewhere the world's z
    // crossed with z, which keeps x level.
    constexpr double kNear = 1.0 / 64;
    const Vector3 x =
        Unit(std::fabs(z[0]) < kNear && std::fabs(z[1]) < kNear ? Cross({0, 1, 0}, z)
                                                                : Cross({0, 0, 1}, z));
    return {x, Unit(Cross(z, x)), z};
}

InsertFrame InsertFrameOf(const Placement& placement) {
    InsertFrame frame;
    const Vector3 position{placement.position.x, placement.position.y, placement.position.z};
    if (placement.upright()) {
        frame.point = position;
        // Whole turns go, exactly: what is left of a float is a float.
        const double angle = std::fmod(Placement::UsableAngle(placement.heading), 360.0);
        frame.angle = angle == 0 ? 0.0 : angle;  // no -0
        return frame;
    }
    const Matrix3 r = placement.rotationMatrix();
    const Vector3 z = Unit({r[0][2], r[1][2], r[2][2]});
    const auto axes = ArbitraryAxes(z);
    const Vector3 modelX{r[0][0], r[1][0], r[2][0]};
    frame.upright = false;
    frame.extrusion = z;
    frame.point = {Dot(axes[0], position), Dot(axes[1], position), Dot(axes[2], position)};
    frame.angle =
        std::atan2(Dot(axes[1], modelX), Dot(axes[0], modelX)) * (180.0 / std::numbers::pi);
    return frame;
}

}  // namespace veldmark
