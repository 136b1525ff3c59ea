#include "app/preview/impostors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace veldmark {
namespace {

QVector3D ToQt(const Vec3& v) {
    return {v.x, v.y, v.z};
}

Vec3 FromQt(const QVector3D& v) {
    return {v.x(), v.y(), v.z()};
}

}  // namespace

QVector3D ImpostorEye(int view) {
    if (view < 0 || view >= kImpostorViews - 1) {
        return {0, 0, 1};
    }
    // Four sides a quarter turn apart, level and then raised by 45 degrees.
    constexpr float kSides[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const float* side = kSides[view % 4];
    if (view < 4) {
        return {side[0], side[1], 0};
    }
    const float raised = std::sqrt(0.5f);
    return {side[0] * raised, side[1] * raised, raised};
}

QVector3D ImpostorUp(int view) {
    return ImpostorEye(view).z() == 1.0f ? QVector3D(1, 0, 0) : QVector3D(0, 0, 1);
}

QVector2D ImpostorHalf(const PlacedShape& shape, int view) {
    // The box's extent along the picture's axes, as an orthographic camera looking back along
    // the eye's direction sees it.
    const QVector3D eye = ImpostorEye(view);
    const QVector3D across = QVector3D::crossProduct(ImpostorUp(view), eye).normalized();
    const QVector3D up = QVector3D::crossProduct(eye, across);
    const QVector3D half = ToQt(shape.half);
    auto extent = [&](const QVector3D& axis) {
        return std::abs(axis.x()) * half.x() + std::abs(axis.y()) * half.y() +
               std::abs(axis.z()) * half.z();
    };
    return {extent(across), extent(up)};
}

int NearestImpostorView(const QVector3D& eye) {
    int nearest = 0;
    float best = -std::numeric_limits<float>::infinity();
    for (int view = 0; view < kImpostorViews; ++view) {
        const float along = QVector3D::dotProduct(eye, ImpostorEye(view));
        if (along > best) {
            best = along;
            nearest = view;
        }
    }
    return nearest;
}

FrameView::FrameView(const QMatrix4x4& viewProjection, const QVector3D& eyeDirection, int height) {
    const QVector4D x = viewProjection.row(0);
    const QVector4D y = viewProjection.row(1);
    const QVector4D z = viewProjection.row(2);
    depth_ = viewProjection.row(3);
    planes_ = {depth_ + x, depth_ - x, depth_ + y, depth_ - y, depth_ + z, depth_ - z};
    for (QVector4D& plane : planes_) {
        const float length = plane.toVector3D().length();
        plane = length > 0.0f ? plane / length : QVector4D(0, 0, 0, 1);
    }
    // The second row is the projection's scale of y times the view's unit row.
    pixelsPerUnit_ = y.toVector3D().length() * static_cast<float>(height) / 2.0f;
    eye_ = eyeDirection.normalized();
    right_ = QVector3D::crossProduct(QVector3D(0, 0, 1), eye_);
    right_ = right_.length() > 1e-6f ? right_.normalized() : QVector3D(1, 0, 0);
    up_ = QVector3D::crossProduct(eye_, right_).normalized();
}

bool FrameView::Outside(const QVector3D& centre, float radius) const {
    return std::any_of(planes_.begin(), planes_.end(), [&](const QVector4D& plane) {
        return QVector3D::dotProduct(plane.toVector3D(), centre) + plane.w() < -radius;
    });
}

float FrameView::Depth(const QVector3D& point) const {
    return QVector3D::dotProduct(depth_.toVector3D(), point) + depth_.w();
}

float FrameView::Pixels(const QVector3D& centre, float radius) const {
    const float w = Depth(centre);
    if (w <= radius) {
        return std::numeric_limits<float>::infinity();
    }
    return 2.0f * radius * pixelsPerUnit_ / w;
}

void ChoosePlacements(const FrameView& view, const PlacedShape& shape,
                      std::span<const PreviewTransform> placements,
                      std::span<const AtlasTile> tiles, PlacedFrame& out,
                      std::vector<ImpostorCorner>& quads) {
    out.whole.clear();
    out.visible.clear();
    std::vector<std::pair<float, uint32_t>> whole;  // with the distance of each
    const float reach = ToQt(shape.half).length();
    for (uint32_t i = 0; i < placements.size(); ++i) {
        const auto& rows = placements[i].rows;
        // The rows turn and scale alike: each is the scale's size long.
        const float scale = QVector3D(rows[0][0], rows[0][1], rows[0][2]).length();
        const QVector3D centre = ToQt(placements[i].Apply(shape.centre));
        const float radius = scale * reach;
        if (!std::isfinite(radius) || view.Outside(centre, radius)) {
            continue;
        }
        out.visible.push_back(i);
        if (tiles.size() < kImpostorViews || !(scale > 0.0f)) {
            whole.emplace_back(view.Depth(centre), i);
            continue;
        }
        // The eye's direction in the mesh's space picks the picture.
        QVector3D eye;
        for (int axis = 0; axis < 3; ++axis) {
            eye[axis] = (rows[0][axis] * view.eye().x() + rows[1][axis] * view.eye().y() +
                         rows[2][axis] * view.eye().z()) /
                        scale;
        }
        const int picture = NearestImpostorView(eye);
        const QVector2D half = scale * ImpostorHalf(shape, picture);
        if (view.Pixels(centre, std::max(half.x(), half.y())) > kImpostorPixels) {
            whole.emplace_back(view.Depth(centre), i);
            continue;
        }
        const AtlasTile& tile = tiles[static_cast<size_t>(picture)];
        const QVector3D right = view.right() * half.x();
        const QVector3D up = view.up() * half.y();
        // The picture maps onto the square alike everywhere, so the outline's corners have the
        // texture coordinates of where they are in it.
        auto corner = [&](float across, float high) {
            quads.push_back({FromQt(centre + right * across + up * high),
                             {tile.u0 + (tile.u1 - tile.u0) * (across + 1.0f) / 2.0f,
                              tile.v0 + (tile.v1 - tile.v0) * (high + 1.0f) / 2.0f}});
        };
        corner(tile.lowLeft, tile.bottom);
        corner(tile.lowRight, tile.bottom);
        corner(tile.highRight, tile.top);
        corner(tile.highLeft, tile.top);
    }
    // Those drawn whole the nearest first too (see SortNearestFirst).
    std::sort(whole.begin(), whole.end());
    for (const auto& [depth, i] : whole) {
        out.whole.push_back(i);
    }
}

namespace {

// The left side of an outline from the first edge of each row's texels (`first`, one a row of
// rows `low` to `high`), from x = atLow at the bottom of row `low` to x = atHigh at the top of row
// `high`: the one that leaves every texel on its right and cuts off the most. It may reach into
// the tile's margin, a texel that is clear, so that a row at the bottom as wide as the picture
// does not keep the side upright.
void FitSide(std::span<const int> first, int low, int high, int width, float& atLow,
             float& atHigh) {
    const float rise = static_cast<float>(high + 1 - low);
    const float most = static_cast<float>(width + 1);
    float best = -std::numeric_limits<float>::infinity();
    for (int top = -1; top <= width + 1; ++top) {
        // Each row holds the side left of its texels at its bottom and at its top.
        const auto x = static_cast<float>(top);
        float bottom = most;
        bool fits = true;
        for (int row = low; row <= high && fits; ++row) {
            const auto edge = static_cast<float>(first[static_cast<size_t>(row)]);
            for (const int y : {row, row + 1}) {
                const float along = static_cast<float>(y - low) / rise;
                if (along >= 1.0f) {
                    fits = x <= edge;
                } else {
                    bottom = std::min(bottom, (edge - x * along) / (1.0f - along));
                }
            }
        }
        if (fits && bottom >= -1.0f && bottom + x > best) {
            best = bottom + x;
            atLow = bottom;
            atHigh = x;
        }
    }
}

}  // namespace

void OutlinePicture(std::span<const uint8_t> alpha, int width, AtlasTile& tile) {
    const int height = width > 0 ? static_cast<int>(alpha.size()) / width : 0;
    // The first texel of each row that is not clear, counted from the left, and counted from the
    // right (the right side is fitted as a left side mirrored).
    std::vector<int> fromLeft(static_cast<size_t>(height), width);
    std::vector<int> fromRight(static_cast<size_t>(height), width);
    int low = height;
    int high = -1;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            if (alpha[static_cast<size_t>(row * width + x)] != 0) {
                fromLeft[static_cast<size_t>(row)] =
                    std::min(fromLeft[static_cast<size_t>(row)], x);
                fromRight[static_cast<size_t>(row)] = width - 1 - x;
                low = std::min(low, row);
                high = row;
            }
        }
    }
    if (high < 0) {
        tile.bottom = tile.top = tile.lowLeft = tile.lowRight = tile.highLeft = tile.highRight = 0;
        return;
    }
    float leftLow = -1;
    float leftHigh = -1;
    float rightLow = -1;
    float rightHigh = -1;
    FitSide(fromLeft, low, high, width, leftLow, leftHigh);
    FitSide(fromRight, low, high, width, rightLow, rightHigh);
    const auto across = [&](float x) { return 2.0f * x / static_cast<float>(width) - 1.0f; };
    const auto up = [&](int y) {
        return 2.0f * static_cast<float>(y) / static_cast<float>(height) - 1.0f;
    };
    tile.bottom = up(low);
    tile.top = up(high + 1);
    tile.lowLeft = across(leftLow);
    tile.highLeft = across(leftHigh);
    tile.lowRight = -across(rightLow);
    tile.highRight = -across(rightHigh);
}

void SortNearestFirst(const FrameView& view, std::vector<ImpostorCorner>& quads) {
    // The middle of a square is halfway along its diagonal.
    std::vector<std::pair<float, uint32_t>> order;
    order.reserve(quads.size() / 4);
    for (uint32_t first = 0; first + 3 < quads.size(); first += 4) {
        const Vec3& a = quads[first].position;
        const Vec3& c = quads[first + 2].position;
        order.emplace_back(view.Depth(QVector3D(a.x + c.x, a.y + c.y, a.z + c.z) / 2.0f), first);
    }
    std::sort(order.begin(), order.end());
    std::vector<ImpostorCorner> sorted;
    sorted.reserve(order.size() * 4);
    for (const auto& [depth, first] : order) {
        sorted.insert(sorted.end(), quads.begin() + first, quads.begin() + first + 4);
    }
    quads = std::move(sorted);
}

}  // namespace veldmark
