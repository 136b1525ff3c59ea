#include "characters/pose.h"

#include <algorithm>
#include <cmath>

namespace veldmark {
namespace {

Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
    const double ax = a.x, ay = a.y, az = a.z, aw = a.w;
    const double bx = b.x, by = b.y, bz = b.z, bw = b.w;
    return {static_cast<float>(aw * bx + ax * bw + ay * bz - az * by),
            static_cast<float>(aw * by - ax * bz + ay * bw + az * bx),
            static_cast<float>(aw * bz + ax * by - ay * bx + az * bw),
            static_cast<float>(aw * bw - ax * bx - ay * by - az * bz)};
}

Quaternion Normalised(const Quaternion& q) {
    const double length =
        std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
    if (!(length > 0.0) || !std::isfinite(length)) {
        return {};
    }
    return {static_cast<float>(q.x / length), static_cast<float>(q.y / length),
            static_cast<float>(q.z / length), static_cast<float>(q.w / length)};
}

Quaternion Slerp(Quaternion a, Quaternion b, double t) {
    double dot = double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z + double{a.w} * b.w;
    if (dot < 0) {  // the shorter arc
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    double wa = 1.0 - t;
    double wb = t;
    if (dot < 0.9995) {
        const double angle = std::acos(std::min(dot, 1.0));
        const double sine = std::sin(angle);
        wa = std::sin((1.0 - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    return Normalised(
        {static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
         static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w)});
}

// World transforms are kept within these bounds, so that no chain of bones, however long and
// however scaled, makes a joint matrix or its inverse infinite. Real chains stay near scale 1.
constexpr float kMinWorldScale = 1e-6f;
constexpr float kMaxWorldScale = 1e6f;
constexpr float kMaxWorldTranslation = 1e15f;

BoneTransform Bounded(BoneTransform transform) {
    transform.scale = std::clamp(transform.scale, kMinWorldScale, kMaxWorldScale);
    for (float* value :
         {&transform.translation.x, &transform.translation.y, &transform.translation.z}) {
        *value = std::clamp(*value, -kMaxWorldTranslation, kMaxWorldTranslation);
    }
    return transform;
}

float Lerp(float a, float b, double t) {
    return static_cast<float>(a + (double{b} - a) * t);
}

}  // namespace

Vec3 Rotate(const Quaternion& q, const Vec3& v) {
    // v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const double ux = q.x, uy = q.y, uz = q.z, w = q.w;
    const double cx = uy * v.z - uz * v.y;
    const double cy = uz * v.x - ux * v.z;
    const double cz = ux * v.y - uy * v.x;
    const double ccx = uy * cz - uz * cy;
    const double ccy = uz * cx - ux * cz;
    const double ccz = ux * cy - uy * cx;
    return {static_cast<float>(v.x + 2.0 * (w * cx + ccx)),
            static_cast<float>(v.y + 2.0 * (w * cy + ccy)),
            static_cast<float>(v.z + 2.0 * (w * cz + ccz))};
}

Vec3 Apply(const BoneTransform& transform, const Vec3& point) {
    const float s = transform.scale;
    const Vec3 turned = Rotate(transform.rotation, {point.x * s, point.y * s, point.z * s});
    return {turned.x + transform.translation.x, turned.y + transform.translation.y,
            turned.z + transform.translation.z};
}

Vec3 Apply(const Matrix4& m, const Vec3& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Matrix4 MatrixOf(const BoneTransform& transform) {
    const Quaternion& q = transform.rotation;
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double s = transform.scale;
    // Rotation matrix by columns, each scaled.
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    Matrix4 m{};
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) {
            m[4 * c + row] = static_cast<float>(r[row][c] * s);
        }
    }
    m[12] = transform.translation.x;
    m[13] = transform.translation.y;
    m[14] = transform.translation.z;
    m[15] = 1.0f;
    return m;
}

BoneTransform Compose(const BoneTransform& parent, const BoneTransform& child) {
    BoneTransform out;
    out.translation = Apply(parent, child.translation);
    out.rotation = Normalised(Multiply(parent.rotation, child.rotation));
    out.scale = parent.scale * child.scale;
    return out;
}

BoneTransform Inverse(const BoneTransform& transform) {
    BoneTransform out;
    const Quaternion& q = transform.rotation;
    out.rotation = {-q.x, -q.y, -q.z, q.w};
    out.scale = 1.0f / transform.scale;
    const Vec3 back = Rotate(out.rotation, transform.translation);
    out.translation = {-back.x * out.scale, -back.y * out.scale, -back.z * out.scale};
    return out;
}

std::vector<BoneTransform> RestWorld(const CharacterModel& model) {
    return PoseWorld(model, nullptr, 0.0f);
}

BoneTransform Sample(const BoneKeys& keys, float seconds, const BoneTransform& rest) {
    const size_t count = std::min(keys.times.size(), keys.poses.size());
    if (count == 0) {
        return rest;
    }
    if (!(seconds > keys.times.front())) {
        return keys.poses.front();
    }
    if (seconds >= keys.times[count - 1]) {
        return keys.poses[count - 1];
    }
    const auto after = std::upper_bound(keys.times.begin(), keys.times.begin() + count, seconds);
    const size_t next = static_cast<size_t>(after - keys.times.begin());
    const size_t previous = next - 1;
    const double span = double{keys.times[next]} - keys.times[previous];
    const double t = span > 0 ? (double{seconds} - keys.times[previous]) / span : 0.0;
    const BoneTransform& a = keys.poses[previous];
    const BoneTransform& b = keys.poses[next];
    BoneTransform out;
    out.translation = {Lerp(a.translation.x, b.translation.x, t),
                       Lerp(a.translation.y, b.translation.y, t),
                       Lerp(a.translation.z, b.translation.z, t)};
    out.rotation = Slerp(a.rotation, b.rotation, t);
    out.scale = Lerp(a.scale, b.scale, t);
    return out;
}

std::vector<BoneTransform> PoseWorld(const CharacterModel& model, const Animation* animation,
                                     float seconds) {
    const size_t count = model.bones.size();
    std::vector<BoneTransform> local(count);
    for (size_t b = 0; b < count; ++b) {
        local[b] = model.bones[b].rest;
    }
    if (animation != nullptr) {
        for (const BoneKeys& keys : animation->bones) {
            if (keys.bone < count) {
                local[keys.bone] = Sample(keys, seconds, model.bones[keys.bone].rest);
            }
        }
    }
    std::vector<BoneTransform> world(count);
    for (size_t b = 0; b < count; ++b) {
        const int32_t parent = model.bones[b].parent;
        // Parents come first; a parent that does not is taken as none.
        world[b] = Bounded(parent >= 0 && static_cast<size_t>(parent) < b
                               ? Compose(world[static_cast<size_t>(parent)], local[b])
                               : local[b]);
    }
    return world;
}

std::vector<Matrix4> JointMatrices(const CharacterModel& model, const Animation* animation,
                                   float seconds) {
    const std::vector<BoneTransform> rest = RestWorld(model);
    const std::vector<BoneTransform> pose = PoseWorld(model, animation, seconds);
    std::vector<Matrix4> joints(rest.size());
    for (size_t b = 0; b < rest.size(); ++b) {
        joints[b] = MatrixOf(Compose(pose[b], Inverse(rest[b])));
    }
    return joints;
}

}  // namespace veldmark
