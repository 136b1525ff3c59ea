#pragma once

#include <QMatrix4x4>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/preview/preview_scene.h"

namespace veldmark {

// A software renderer pays for every triangle it draws, however small: the real zone's 2,315
// pines alone are 83,000 triangles, each a few pixels on the screen when the zone is seen whole.
// A placement that is that small is drawn as an impostor instead: one square that faces the
// eye, showing a picture of its mesh taken from the side nearest the eye (or from above).

// The box around the vertices of a placed mesh, in its own space.
struct PlacedShape {
    Vec3 centre;
    Vec3 half;  // half its size along each axis
};

// The pictures of a mesh are taken from along +x, +y, -x and -y, level and from 45 degrees
// above, and from straight above, each of the rectangle that the mesh's box shows from there,
// orthographic. A frame shows the picture taken nearest its eye's direction: a forest seen
// from above as the zone is fitted to the window shows the elevated ones.
inline constexpr int kImpostorViews = 9;
// The direction from the mesh towards the eye of a view, in the mesh's space (a unit vector),
// and the up of the picture: +z but from straight above, where it is +x.
QVector3D ImpostorEye(int view);
QVector3D ImpostorUp(int view);
// Half the width and half the height of the rectangle that a view takes.
QVector2D ImpostorHalf(const PlacedShape& shape, int view);
// The view whose eye is nearest `eye`, a direction in the mesh's space.
int NearestImpostorView(const QVector3D& eye);

// The pictures are square tiles of the atlas, this many texels a side within a texel of margin.
inline constexpr int kImpostorTile = 64;
// A placement is an impostor while its picture is at most this many pixels across on the screen
// (along the longer side of its rectangle): no larger than it was taken, so never blurred by
// magnifying. Larger, it is drawn whole.
inline constexpr float kImpostorPixels = static_cast<float>(kImpostorTile - 2);

// A rectangle of the picture atlas, in texture coordinates (v up), and the outline of what the
// picture shows in it: a trapezoid, its sides from -1 to 1 across and up the rectangle, from
// `lowLeft` to `lowRight` at `bottom` and from `highLeft` to `highRight` at `top`. An impostor
// is that trapezoid: a pine's is about half its rectangle, and every pixel of a square that
// shows nothing costs a texture lookup.
struct AtlasTile {
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 0.0f;
    float v1 = 0.0f;
    float bottom = -1.0f;
    float top = 1.0f;
    float lowLeft = -1.0f;
    float lowRight = 1.0f;
    float highLeft = -1.0f;
    float highRight = 1.0f;
};

// Fits the outline of `tile` around the texels of a picture that are not clear (alpha above
// 0), `alpha` its rows from the bottom, `width` a row; nothing at all leaves it of no size. Its
// sides may reach a texel past the picture, into the clear margin around it.
void OutlinePicture(std::span<const uint8_t> alpha, int width, AtlasTile& tile);

// A corner of an impostor's square.
struct ImpostorCorner {
    Vec3 position;
    Vec2 uv;
};

// What a frame sees: the planes of its view volume and how large a thing is on its screen.
class FrameView {
public:
    FrameView(const QMatrix4x4& viewProjection, const QVector3D& eyeDirection, int height);

    // Whether a sphere is outside the view volume.
    bool Outside(const QVector3D& centre, float radius) const;
    // How many pixels across a sphere is on the screen; infinite when the eye is in it.
    float Pixels(const QVector3D& centre, float radius) const;
    // How far a point is in front of the eye, along its line of sight (clip space w).
    float Depth(const QVector3D& point) const;

    const QVector3D& eye() const { return eye_; }      // towards the eye
    const QVector3D& right() const { return right_; }  // of the screen, in the world
    const QVector3D& up() const { return up_; }

private:
    std::array<QVector4D, 6> planes_;
    QVector4D depth_;  // the row of the view projection that gives w
    float pixelsPerUnit_ = 0.0f;
    QVector3D eye_;
    QVector3D right_;
    QVector3D up_;
};

// The placements of one mesh as a frame draws them.
struct PlacedFrame {
    std::vector<uint32_t> whole;    // in view and large enough to be drawn whole, nearest first
    std::vector<uint32_t> visible;  // every one in view, for its blended surfaces
};

// Sorts the placements of a mesh for a frame: those outside the view are left out, those in it
// are visible, those large enough on the screen (or all, without `tiles`) are drawn whole, and
// for each of the others the four corners of its impostor go to `quads` (lower left, lower
// right, upper right, upper left), the outline of the tile of the view nearest the eye.
void ChoosePlacements(const FrameView& view, const PlacedShape& shape,
                      std::span<const PreviewTransform> placements,
                      std::span<const AtlasTile> tiles, PlacedFrame& out,
                      std::vector<ImpostorCorner>& quads);

// Puts the impostors of `quads` (four corners each) in the order of their distance from the eye,
// the nearest first: a software renderer's early depth test then skips the pixels of those
// behind, which in a forest seen from above are most of them.
void SortNearestFirst(const FrameView& view, std::vector<ImpostorCorner>& quads);

}  // namespace veldmark
