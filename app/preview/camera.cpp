/*
 * Keeps a camera as a target, a distance and two angles, from which the eye and both matrices are
 * worked out afresh at each call. Fit also records the centre and radius of the box, and Zoom's
 * limits and Projection's depth range are measured by them, so it belongs before the movements.
 */
#include "app/preview/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veldmark {
namespace {

constexpr float kMaxPitch = 1.55f;  // just short of straight up or down, where yaw has no meaning
constexpr float kRadiansPerPixel = 0.008f;

float Radians(float degrees) {
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

}  // namespace

void OrbitCamera::Fit(const PreviewBounds& bounds, float aspect) {
    if (!bounds.valid) {
        return;
    }
    const QVector3D min(bounds.min.x, bounds.min.y, bounds.min.z);
    const QVector3D max(bounds.max.x, bounds.max.y, bounds.max.z);
    target_ = (min + max) / 2.0f;
    centre_ = target_;
    // The floor keeps a box of a single point from giving a zero radius, and with it a zero
    // distance and near plane.
    radius_ = std::max((max - min).length() / 2.0f, 1e-3f);
    // Near enough that the farthest corner of the box, in the camera's frame, touches an edge
    // of the view, and a twentieth back from there.
    const float tanHeight = std::tan(Radians(kFieldOfViewDegrees) / 2.0f);
    const float tanWidth = tanHeight * std::max(aspect, 1e-3f);
    distance_ = radius_;  // the view's axes depend on the direction alone
    const QMatrix4x4 view = View();
    distance_ = 0.0f;
    const QVector3D right(view(0, 0), view(0, 1), view(0, 2));
    const QVector3D up(view(1, 0), view(1, 1), view(1, 2));
    const QVector3D back = EyeDirection();
    for (int corner = 0; corner < 8; ++corner) {
        const QVector3D point((corner & 1) ? max.x() : min.x(), (corner & 2) ? max.y() : min.y(),
                              (corner & 4) ? max.z() : min.z());
        const QVector3D offset = point - target_;
        const float depth = QVector3D::dotProduct(offset, back);
        // A corner `depth` nearer the eye than the target is distance - depth in front of it, and
        // fits while its sideways offset is at most that times the tangent. For a cube of half
        // size 1 seen square on at aspect 1, that gives 1 + 1 / 0.414, about 3.41.
        distance_ =
            std::max({distance_, depth + std::abs(QVector3D::dotProduct(offset, right)) / tanWidth,
                      depth + std::abs(QVector3D::dotProduct(offset, up)) / tanHeight});
    }
    distance_ = std::max(distance_ * 1.05f, radius_ * 1e-2f);
}

QVector3D OrbitCamera::EyeDirection() const {
    return {std::cos(pitch_) * std::cos(yaw_), std::cos(pitch_) * std::sin(yaw_), std::sin(pitch_)};
}

void OrbitCamera::LookFrom(const QVector3D& direction) {
    const float length = direction.length();
    // Negated so that a NaN length is refused as well.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return;
    }
    const QVector3D unit = direction / length;
    pitch_ = std::clamp(std::asin(std::clamp(unit.z(), -1.0f, 1.0f)), -kMaxPitch, kMaxPitch);
    // Straight up or down has no heading, so the yaw stays as it was.
    if (std::abs(unit.x()) > 1e-6f || std::abs(unit.y()) > 1e-6f) {
        yaw_ = std::atan2(unit.y(), unit.x());
    }
}

void OrbitCamera::Orbit(float dxPixels, float dyPixels) {
    yaw_ -= dxPixels * kRadiansPerPixel;
    pitch_ = std::clamp(pitch_ + dyPixels * kRadiansPerPixel, -kMaxPitch, kMaxPitch);
}

void OrbitCamera::Pan(float dxPixels, float dyPixels, int viewportHeight) {
    // The height of the view at the target's distance, shared among the pixels: at distance 10 and
    // 600 pixels, about 0.0138 units each. What lies at that depth thus keeps up with the mouse.
    const float unitsPerPixel = 2.0f * distance_ * std::tan(Radians(kFieldOfViewDegrees) / 2.0f) /
                                static_cast<float>(std::max(viewportHeight, 1));
    const QMatrix4x4 view = View();
    const QVector3D right(view(0, 0), view(0, 1), view(0, 2));
    const QVector3D up(view(1, 0), view(1, 1), view(1, 2));
    target_ += (-dxPixels * right + dyPixels * up) * unitsPerPixel;
}

void OrbitCamera::Zoom(float steps) {
    // Steps multiply, so the distance stays positive: from 10, one step gives 8.5 and one back
    // about 11.8.
    distance_ = std::clamp(distance_ * std::pow(0.85f, steps), radius_ * 1e-3f, radius_ * 100.0f);
}

void OrbitCamera::Fly(const QVector3D& along) {
    const QMatrix4x4 view = View();
    const QVector3D right(view(0, 0), view(0, 1), view(0, 2));
    const QVector3D up(view(1, 0), view(1, 1), view(1, 2));
    const QVector3D forward = -EyeDirection();
    // Moving the target is enough, since the eye is derived from it.
    target_ += along.x() * right + along.y() * up + along.z() * forward;
}

QMatrix4x4 OrbitCamera::View() const {
    QMatrix4x4 view;
    view.lookAt(Eye(), target_, QVector3D(0.0f, 0.0f, 1.0f));
    return view;
}

QMatrix4x4 OrbitCamera::Projection(float aspect) const {
    // The depth range follows the scene: from a little in front of the eye to beyond the far
    // side of the scene, wherever the eye has flown.
    const float reach = std::max((Eye() - centre_).length() + radius_, distance_) * 1.05f;
    // Tying the near plane to the far one holds their ratio to at most 10,000, which preserves
    // depth precision.
    const float nearPlane = std::max(radius_ * 1e-4f, reach * 1e-4f);
    QMatrix4x4 projection;
    projection.perspective(kFieldOfViewDegrees, std::max(aspect, 1e-3f), nearPlane, reach);
    return projection;
}

}  // namespace veldmark
