#include "tools/character_checks.h"

#include <cmath>
#include <set>

#include "base/text.h"

namespace veldmark {
namespace {

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Unit(double x, double y, double z, double w = 0.0) {
    return std::fabs(std::sqrt(x * x + y * y + z * z + w * w) - 1.0) < 1e-3;
}

std::string CheckTransform(const BoneTransform& t) {
    const Quaternion& q = t.rotation;
    if (!Finite(t.translation) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
        !std::isfinite(q.z) || !std::isfinite(q.w) || !Unit(q.x, q.y, q.z, q.w)) {
        return "a transform that is no finite rotation and translation";
    }
    if (!(t.scale > 0.0f) || !std::isfinite(t.scale)) {
        return "a scale not above 0";
    }
    return {};
}

std::string CheckMesh(const SkinnedMesh& skinned, const CharacterModel& model,
                      const CharacterSet& set) {
    const Mesh& mesh = skinned.mesh;
    const size_t count = mesh.positions.size();
    if (mesh.normals.size() != count || mesh.uvs.size() != count ||
        (!mesh.colours.empty() && mesh.colours.size() != count)) {
        return mesh.name + ": lists not of one entry a vertex";
    }
    if (skinned.attachedTo >= 0) {
        if (static_cast<size_t>(skinned.attachedTo) >= model.bones.size() ||
            !skinned.joints.empty()) {
            return mesh.name + ": attached to no bone, or with joints";
        }
    } else if (skinned.joints.size() != count) {
        return mesh.name + ": not one joint a vertex";
    }
    for (uint16_t joint : skinned.joints) {
        if (joint >= model.bones.size()) {
            return mesh.name + Format(": joint %u beyond the bones", joint);
        }
    }
    for (size_t v = 0; v < count; ++v) {
        const Vec3& n = mesh.normals[v];
        if (!Finite(mesh.positions[v]) || !Finite(n) || !Unit(n.x, n.y, n.z)) {
            return mesh.name + Format(": vertex %zu not finite, or its normal not of length 1", v);
        }
    }
    for (const Primitive& primitive : mesh.primitives) {
        if (primitive.material >= set.materials.size() || primitive.indices.size() % 3 != 0 ||
            primitive.passable.size() != primitive.triangleCount()) {
            return mesh.name + ": a primitive's material or lists out of range";
        }
        for (uint32_t index : primitive.indices) {
            if (index >= count) {
                return mesh.name + Format(": index %u beyond the vertices", index);
            }
        }
    }
    return {};
}

std::string CheckModel(const CharacterModel& model, const CharacterSet& set) {
    std::set<std::string> names;
    for (size_t b = 0; b < model.bones.size(); ++b) {
        const Bone& bone = model.bones[b];
        if (!names.insert(bone.name).second) {
            return Format("bone %zu: its name is taken", b);
        }
        if (bone.parent >= static_cast<int32_t>(b) || bone.parent < -1) {
            return Format("bone %zu: its parent %d is not an earlier bone", b, bone.parent);
        }
        if (const std::string broken = CheckTransform(bone.rest); !broken.empty()) {
            return Format("bone %zu: ", b) + broken;
        }
    }
    for (uint32_t point : model.attachmentPoints) {
        if (point >= model.bones.size() || !model.bones[point].attachmentPoint) {
            return Format("attachment point %u is no such bone", point);
        }
    }
    for (const auto* list : {&model.meshes, &model.alternateHeads}) {
        for (const SkinnedMesh& mesh : *list) {
            if (const std::string broken = CheckMesh(mesh, model, set); !broken.empty()) {
                return broken;
            }
        }
    }
    std::set<std::string> codes;
    for (const Animation& animation : model.animations) {
        if (!codes.insert(animation.code).second) {
            return animation.code + ": two animations of this code";
        }
        if (!std::isfinite(animation.seconds) || animation.seconds < 0) {
            return animation.code + ": a length that is no time";
        }
        uint32_t previous = 0;
        for (size_t k = 0; k < animation.bones.size(); ++k) {
            const BoneKeys& keys = animation.bones[k];
            if (keys.bone >= model.bones.size() || (k > 0 && keys.bone <= previous)) {
                return animation.code +
                       Format(": keys of bone %u out of order or range", keys.bone);
            }
            previous = keys.bone;
            if (keys.times.empty() || keys.times.size() != keys.poses.size() ||
                keys.times.front() != 0.0f || keys.times.size() > animation.frames) {
                return animation.code + ": keys without times, or more than its frames";
            }
            for (size_t t = 0; t < keys.times.size(); ++t) {
                if (!std::isfinite(keys.times[t]) ||
                    (t > 0 && !(keys.times[t] > keys.times[t - 1])) ||
                    keys.times[t] > animation.seconds) {
                    return animation.code + ": key times not ascending within its length";
                }
                if (const std::string broken = CheckTransform(keys.poses[t]); !broken.empty()) {
                    return animation.code + ": " + broken;
                }
            }
        }
    }
    return {};
}

}  // namespace

std::string CheckCharacters(const CharacterSet& set) {
    for (const Material& material : set.materials) {
        for (uint32_t frame : material.frames) {
            if (frame >= set.textures.size()) {
                return material.name + Format(": frame %u beyond the textures", frame);
            }
        }
    }
    for (const MaterialVariants& variants : set.variants) {
        if (variants.material >= set.materials.size() || variants.variants.empty()) {
            return "variants of no material";
        }
    }
    std::set<std::string> names;
    for (const CharacterModel& model : set.models) {
        if (!names.insert(model.code).second) {
            return model.code + ": two models of this code";
        }
        if (const std::string broken = CheckModel(model, set); !broken.empty()) {
            return model.code + ": " + broken;
        }
    }
    return {};
}

}  // namespace veldmark
