#include "characters/skeleton.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "base/text.h"
#include "wld/fragments/data10_11.h"

namespace veldmark {
namespace {

constexpr double kMaxTranslation = 1.0e6;
constexpr float kMinScale = 1.0e-4f;
constexpr float kMaxScale = 1.0e4f;

std::string BoneName(const Data10Entry& entry, size_t index) {
    return entry.name && !entry.name->empty() ? *entry.name : Format("BONE_%zu", index);
}

}  // namespace

std::string ListedSome(const std::vector<std::string>& names, size_t limit) {
    if (names.size() <= limit) {
        return Listed(names);
    }
    std::string text;
    for (size_t i = 0; i < limit; ++i) {
        text += names[i] + ", ";
    }
    text.resize(text.size() - 2);
    return text + Format(" and %zu more", names.size() - limit);
}

std::optional<BoneTransform> TransformOf(const TrackFrame& frame) {
    const auto& [w, x, y, z] = frame.rotation;
    const double length = std::sqrt(double{w} * w + double{x} * x + double{y} * y + double{z} * z);
    if (!std::isfinite(length) || !(length > 1e-6)) {
        return std::nullopt;
    }
    for (float t : frame.translation) {
        if (!(std::fabs(t) <= kMaxTranslation)) {
            return std::nullopt;
        }
    }
    if (!(frame.scale >= kMinScale) || !(frame.scale <= kMaxScale)) {
        return std::nullopt;
    }
    BoneTransform transform;
    transform.rotation = {static_cast<float>(x / length), static_cast<float>(y / length),
                          static_cast<float>(z / length), static_cast<float>(w / length)};
    transform.translation = {frame.translation[0], frame.translation[1], frame.translation[2]};
    transform.scale = frame.scale;
    return transform;
}

const Data12* DefinitionOf(const Data13& track) {
    return As<Data12>(track.definition().target);
}

bool BuildBones(CharacterContext& context, const Data10& skeleton, CharacterModel& model) {
    const std::span<const Data10Entry> entries = skeleton.bones();
    if (entries.empty()) {
        context.Skip(CharacterSkipKind::kSkeletonChainBroken, [&] {
            return context.Where(skeleton) + ": " + model.name +
                   ": the skeleton has no bones: left out";
        });
        return false;
    }
    if (entries.size() > std::numeric_limits<uint16_t>::max()) {
        context.Skip(CharacterSkipKind::kSkeletonChainBroken, [&] {
            return context.Where(skeleton) + Format(": %s: %zu bones, more than %u: left out",
                                                    model.name.c_str(), entries.size(),
                                                    unsigned{std::numeric_limits<uint16_t>::max()});
        });
        return false;
    }
    const size_t count = entries.size();
    model.bones.assign(count, Bone{});
    // Parents: a child must come after its parent and have no other; anything else would make
    // a cycle or a bone of two parents.
    for (size_t b = 0; b < count; ++b) {
        for (uint32_t child : entries[b].children()) {
            if (child >= count) {
                context.Skip(CharacterSkipKind::kChildBeyondBones, [&] {
                    return context.Where(skeleton) +
                           Format(
                               ": %s: bone %zu names child %u, beyond the skeleton's %zu bones: "
                               "ignored",
                               model.code.c_str(), b, child, count);
                });
            } else if (child <= b || model.bones[child].parent >= 0) {
                context.Skip(CharacterSkipKind::kBoneTreeBroken, [&] {
                    return context.Where(skeleton) +
                           Format(": %s: bone %zu names child %u, %s: the link is ignored",
                                  model.code.c_str(), b, child,
                                  child <= b ? "which is not after it (a cycle)"
                                             : "which has a parent already");
                });
            } else {
                model.bones[child].parent = static_cast<int32_t>(b);
            }
        }
    }
    std::unordered_set<std::string> names;
    for (size_t b = 0; b < count; ++b) {
        const Data10Entry& entry = entries[b];
        Bone& bone = model.bones[b];
        bone.name = BoneName(entry, b);
        if (!names.insert(bone.name).second) {
            const std::string base = bone.name;
            for (int n = 2; !names.insert(bone.name).second; ++n) {
                bone.name = base + "_" + std::to_string(n);
            }
            context.Skip(CharacterSkipKind::kBoneNameTwice, [&] {
                return context.Where(skeleton) + Format(
                                                     ": %s: bone %zu is named %s as an earlier "
                                                     "bone: renamed %s",
                                                     model.code.c_str(), b, base.c_str(),
                                                     bone.name.c_str());
            });
        }
        const auto* track = As<Data13>(entry.track().target);
        const Data12* definition = track != nullptr ? DefinitionOf(*track) : nullptr;
        if (definition == nullptr) {
            context.Skip(CharacterSkipKind::kBoneWithoutTrack, [&] {
                return context.Where(skeleton) +
                       Format(
                           ": %s: bone %zu (%s) has no track (0x13 -> 0x12): it rests at its "
                           "parent's origin",
                           model.code.c_str(), b, bone.name.c_str());
            });
            continue;
        }
        bone.track = static_cast<uint32_t>(context.file.IndexOf(track));
        if (definition->frameCount() == 0) {
            context.Skip(CharacterSkipKind::kTrackWithoutFrames, [&] {
                return context.Where(*definition) +
                       Format(
                           ": the track of bone %zu (%s) has no frame: it rests at its "
                           "parent's origin",
                           b, bone.name.c_str());
            });
            continue;
        }
        if (const auto rest = TransformOf(definition->Frame(0))) {
            bone.rest = *rest;
        } else {
            context.Skip(CharacterSkipKind::kFrameInvalid, [&] {
                return context.Where(*definition) +
                       Format(
                           ": frame 0, the rest of bone %zu (%s), has a zero or non-finite "
                           "quaternion or a translation or scale out of range: taken as none",
                           b, bone.name.c_str());
            });
        }
    }
    return true;
}

}  // namespace veldmark
