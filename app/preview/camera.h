#pragma once

#include <QMatrix4x4>
#include <QVector3D>

#include "app/preview/preview_scene.h"

namespace veldmark {

// The preview's camera: it looks at a target from a distance, from a direction given by yaw
// (about the zone's up axis, z) and pitch (above the ground plane). Orbit turns it about the
// target, pan moves the target across the view, zoom changes the distance, and fly moves eye
// and target together.
class OrbitCamera {
public:
    static constexpr float kFieldOfViewDegrees = 45.0f;

    // Looks at the whole box from the current direction, from as close as lets it fit a view
    // of the aspect (width / height).
    void Fit(const PreviewBounds& bounds, float aspect);
    // The unit vector from the target towards the eye.
    QVector3D EyeDirection() const;
    // Turns the camera so that it looks from `direction` (any length but zero).
    void LookFrom(const QVector3D& direction);

    // By a mouse movement of so many pixels.
    void Orbit(float dxPixels, float dyPixels);
    void Pan(float dxPixels, float dyPixels, int viewportHeight);
    // Closer for positive steps (one per wheel notch), farther for negative ones.
    void Zoom(float steps);
    // Moves eye and target by `along` in the camera's frame: x right, y up, z forward.
    void Fly(const QVector3D& along);

    QVector3D Eye() const { return target_ + distance_ * EyeDirection(); }
    QVector3D target() const { return target_; }
    float distance() const { return distance_; }
    // The size of what the camera was last fitted to, which sets the speeds and the depth range.
    float sceneRadius() const { return radius_; }

    QMatrix4x4 View() const;
    QMatrix4x4 Projection(float aspect) const;
    QMatrix4x4 ViewProjection(float aspect) const { return Projection(aspect) * View(); }

private:
    QVector3D target_;
    QVector3D centre_;  // of what the camera was last fitted to
    float distance_ = 10.0f;
    float yaw_ = 0.0f;    // radians
    float pitch_ = 0.5f;  // radians
    float radius_ = 1.0f;
};

}  // namespace veldmark
