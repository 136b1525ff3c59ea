/*
 * Turns a placement's angles, scale and position into a rotation and applies it to points and
 * normals. rotation() and rotationMatrix() describe the same turn, roll about x first, then pitch
 * about y, then heading about z, so a change to one needs the same change in the other. The
 * arithmetic is mostly in double and narrowed to float at the end. PlacementTransform works the
 * matrix out once, in its constructor, so later changes to the angles do not reach it.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/bounded.h"
#include "model/zone_model.h"

namespace veldmark {
namespace {

struct SinCos {
    double sin;
    double cos;
};

// Of an angle in degrees, reduced by quarter turns first: a multiple of 90 degrees gives 0 and
// 1 exactly, and every other angle is as close as the library makes it.
SinCos OfDegrees(double degrees) {
    // The rest lies within 45 degrees of 0. For 100 degrees it is 10 with one quarter turn, and
    // case 1 gives sin 100 = cos 10 and cos 100 = -sin 10.
    const double quarters = std::nearbyint(degrees / 90.0);
    const double rest = (degrees - 90.0 * quarters) * (std::numbers::pi / 180.0);
    const double s = rest == 0.0 ? 0.0 : std::sin(rest);
    const double c = rest == 0.0 ? 1.0 : std::cos(rest);
    // fmod keeps the sign, so 4 is added: -1 quarter becomes 3, which gives -1 and 0 for -90
    // degrees.
    switch (static_cast<int64_t>(std::fmod(quarters, 4.0) + 4.0) % 4) {
        case 1:
            return {c, -s};
        case 2:
            return {-s, -c};
        case 3:
            return {-c, s};
        default:
            return {s, c};
    }
}

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix Product(const Matrix& a, const Matrix& b) {
    Matrix product{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            product[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
    return product;
}

}  // namespace

double Placement::UsableAngle(float degrees) {
    // Angles that are not finite or reach 1e9 count as 0, so no NaN gets into the rotation.
    return std::isfinite(degrees) && std::fabs(degrees) < 1e9f ? degrees : 0.0;
}

Quaternion Placement::rotation() const {
    const SinCos h = OfDegrees(UsableAngle(heading) / 2);
    const SinCos p = OfDegrees(UsableAngle(pitch) / 2);
    const SinCos r = OfDegrees(UsableAngle(roll) / 2);
    // qz(heading) qy(pitch) qx(roll)
    double x = h.cos * p.cos * r.sin - h.sin * p.sin * r.cos;
    double y = h.cos * p.sin * r.cos + h.sin * p.cos * r.sin;
    double z = h.sin * p.cos * r.cos - h.cos * p.sin * r.sin;
    double w = h.cos * p.cos * r.cos + h.sin * p.sin * r.sin;
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    x /= length;
    y /= length;
    z /= length;
    w /= length;
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
            static_cast<float>(w)};
}

Matrix3 Placement::rotationMatrix() const {
    const SinCos h = OfDegrees(UsableAngle(heading));
    const SinCos p = OfDegrees(UsableAngle(pitch));
    const SinCos r = OfDegrees(UsableAngle(roll));
    const Matrix rz{{{h.cos, -h.sin, 0}, {h.sin, h.cos, 0}, {0, 0, 1}}};
    const Matrix ry{{{p.cos, 0, p.sin}, {0, 1, 0}, {-p.sin, 0, p.cos}}};
    const Matrix rx{{{1, 0, 0}, {0, r.cos, -r.sin}, {0, r.sin, r.cos}}};
    const Matrix m = Product(Product(rz, ry), rx);
    Matrix3 rotation;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            rotation[row][column] = static_cast<float>(m[row][column]);
        }
    }
    return rotation;
}

float Placement::boundedScale() const {
    // clamp would hand NaN back, so it is dealt with first. Infinity becomes kMaxScale, and a
    // negative scale keeps its sign.
    return std::isnan(scale) ? 1.0f : std::clamp(scale, -kMaxScale, kMaxScale);
}

PlacementTransform::PlacementTransform(const Placement& placement)
    : rotation_(placement.rotationMatrix()),
      scale_(placement.boundedScale()),
      position_(placement.position) {}

Vec3 PlacementTransform::Point(const Vec3& local) const {
    const double p[3] = {scale_ * local.x, scale_ * local.y, scale_ * local.z};
    const double t[3] = {position_.x, position_.y, position_.z};
    float out[3];
    for (int row = 0; row < 3; ++row) {
        const auto& m = rotation_[row];
        out[row] = BoundedFloat(t[row] + m[0] * p[0] + m[1] * p[1] + m[2] * p[2]);
    }
    return {out[0], out[1], out[2]};
}

Vec3 PlacementTransform::Normal(const Vec3& local) const {
    // A negative scale reverses every direction, so a mirrored placement turns the normal round;
    // the size of the scale and the position do not affect it.
    const double sign = mirrors() ? -1.0 : 1.0;
    float out[3];
    for (int row = 0; row < 3; ++row) {
        const auto& m = rotation_[row];
        out[row] = static_cast<float>(sign * (m[0] * local.x + m[1] * local.y + m[2] * local.z));
    }
    return {out[0], out[1], out[2]};
}

}  // namespace veldmark
