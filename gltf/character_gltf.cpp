#include "gltf/character_gltf.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <span>
#include <unordered_map>

#include "characters/pose.h"
#include "gltf/asset_parts.h"
#include "gltf/json_text.h"

namespace veldmark {
namespace {

using gltf::AssetParts;
using gltf::kFloat;
using gltf::PrimitiveRef;
using gltf::Section;
using gltf::YUp;

constexpr const char* kAttachmentPoint = "attachmentPoint";

float Finite(float value, float otherwise = 0.0f) {
    return std::isfinite(value) ? value : otherwise;
}

// A pose that a glTF reader can take: finite, a unit rotation, a scale that can be undone.
BoneTransform Usable(const BoneTransform& pose) {
    BoneTransform usable;
    usable.translation = {Finite(pose.translation.x), Finite(pose.translation.y),
                          Finite(pose.translation.z)};
    const Quaternion& q = pose.rotation;
    const double length =
        std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
    if (std::isfinite(length) && length > 1e-6) {
        usable.rotation = {static_cast<float>(q.x / length), static_cast<float>(q.y / length),
                           static_cast<float>(q.z / length), static_cast<float>(q.w / length)};
    }
    usable.scale = std::isfinite(pose.scale) && std::abs(pose.scale) > 1e-6f ? pose.scale : 1.0f;
    return usable;
}

// The pose in glTF's y-up frame: the same turn of the whole model applied to both spaces.
BoneTransform YUpPose(const BoneTransform& pose) {
    return {YUp(pose.translation), YUp(pose.rotation), pose.scale};
}

// The matrix that undoes a pose p -> t + s R p, by columns as glTF stores a MAT4.
std::array<float, 16> InverseOf(const BoneTransform& pose) {
    const double x = pose.rotation.x, y = pose.rotation.y, z = pose.rotation.z, w = pose.rotation.w;
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const double t[3] = {pose.translation.x, pose.translation.y, pose.translation.z};
    std::array<float, 16> m{};
    for (int row = 0; row < 3; ++row) {
        double shift = 0;
        for (int column = 0; column < 3; ++column) {
            const double value = r[column][row] / pose.scale;  // the transpose, over the scale
            m[column * 4 + row] = static_cast<float>(value);
            shift -= value * t[column];
        }
        m[12 + row] = static_cast<float>(shift);
    }
    m[15] = 1.0f;
    return m;
}

// "ORCHE01_DMSPRITEDEF" -> "ORCHE": the heads that an alternate head stands in for share it.
std::string HeadKind(const std::string& meshName) {
    std::string kind = meshName.substr(0, meshName.find('_'));
    while (!kind.empty() && std::isdigit(static_cast<unsigned char>(kind.back()))) {
        kind.pop_back();
    }
    return kind;
}

// "ORCHE01_DMSPRITEDEF" -> "ORCHE01".
std::string ShortName(const std::string& meshName) {
    const std::string suffix = "_DMSPRITEDEF";
    if (meshName.size() > suffix.size() &&
        meshName.compare(meshName.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return meshName.substr(0, meshName.size() - suffix.size());
    }
    return meshName;
}

// The one time of a key that holds a bone at rest.
constexpr float kAtStart[] = {0.0f};

// Whether a bone's translation, rotation and scale have channels.
using Paths = std::array<bool, 3>;

struct Scene {
    std::string name;
    std::vector<int64_t> nodes;
};

class CharacterBuilder {
public:
    CharacterBuilder(const CharacterSet& set, const TextureFiles& textures,
                     const CharacterGltfOptions& options, const std::string& baseName)
        : set_(set),
          options_(options),
          parts_(set.materials, textures, {.binary = options.binary}, baseName) {
        // The set's meshes live until WriteParts: their views are filled there at once, not
        // on threads started for each mesh.
        parts_.deferFills = true;
        for (const MaterialVariants& variants : set.variants) {
            if (variants.material < set.materials.size() && !variants.variants.empty()) {
                parts_.variants[variants.material] = variants.variants;
            }
        }
    }

    GltfAsset Build() {
        Reserve();
        scenes_.push_back({options_.name, {}});
        for (size_t i = 0; i < set_.models.size(); ++i) {
            const Vec3 position = i < options_.positions.size() ? options_.positions[i] : Vec3{};
            AddModel(set_.models[i], position);
        }

        // The document holds every section's text whole: room for it at once, not by doubling.
        size_t scenes = 0;
        for (const Scene& scene : scenes_) {
            scenes += 32 + scene.name.size() * 2 + scene.nodes.size() * 8;
        }
        std::string& out = parts_.asset.json;
        out.reserve(parts_.TextSize() + skins_.text.size() + animations_.text.size() + scenes +
                    512);
        JsonText document(out);
        gltf::BeginDocument(document);
        document.Key("scenes").BeginArray();
        for (const Scene& scene : scenes_) {
            document.BeginObject().Member("name", scene.name);
            if (!scene.nodes.empty()) {
                document.Key("nodes").BeginArray();
                for (int64_t node : scene.nodes) {
                    document.Number(node);
                }
                document.EndArray();
            }
            document.EndObject();
        }
        document.EndArray();
        if (parts_.unlit()) {
            document.Key("extensionsUsed").BeginArray().String(gltf::kUnlit).EndArray();
        }
        parts_.WriteParts(document, {{"skins", &skins_}, {"animations", &animations_}});
        document.EndObject();
        return std::move(parts_.asset);
    }

private:
    // Room for all that is written, at most: growing the buffer and the text as they fill
    // would cost more than writing them.
    void Reserve() {
        size_t buffer = 0, meshes = 0, bones = 0, keys = 0, tracks = 0;
        auto mesh = [&](const SkinnedMesh& part) {
            buffer += part.mesh.positions.size() * (sizeof(Vec3) * 2 + sizeof(Vec2) + 8) +
                      part.mesh.triangleCount() * 3 * sizeof(uint32_t) + 32;
            meshes += part.mesh.primitives.size() + 1;
        };
        for (const CharacterModel& model : set_.models) {
            std::for_each(model.meshes.begin(), model.meshes.end(), mesh);
            std::for_each(model.alternateHeads.begin(), model.alternateHeads.end(), mesh);
            bones += model.bones.size();
            for (const Animation& animation : model.animations) {
                tracks += model.bones.size();
                for (const BoneKeys& bone : animation.bones) {
                    keys += bone.times.size();
                }
            }
        }
        buffer += bones * 64 + keys * 44 + tracks * 48;
        for (const std::vector<uint8_t>& png : parts_.textures().pngs) {
            buffer += png.size() + 4;
        }
        parts_.asset.buffer.reserve(buffer);
        parts_.nodes.text.reserve(96 * (bones + meshes));
        parts_.meshes.text.reserve(256 * meshes);
        parts_.accessors.text.reserve(128 * (meshes * 5 + tracks * 4));
        parts_.bufferViews.text.reserve(80 * (meshes * 5 + tracks * 2));
        animations_.text.reserve(160 * tracks);
    }

    // A mesh whose primitives all name materials of the set (a copy only where one does not).
    const Mesh& Checked(const Mesh& mesh, Mesh& copy) const {
        auto known = [this](const Primitive& primitive) {
            return primitive.material < set_.materials.size();
        };
        if (std::all_of(mesh.primitives.begin(), mesh.primitives.end(), known)) {
            return mesh;
        }
        copy = mesh;
        std::erase_if(copy.primitives, [&](const Primitive& p) { return !known(p); });
        return copy;
    }

    // The glTF mesh of a character's mesh, skinned when every vertex has a joint of the
    // model; -1 when it has nothing to draw.
    int64_t AddPart(const SkinnedMesh& part, size_t bones, bool& skinned) {
        Mesh copy;
        const Mesh& mesh = Checked(part.mesh, copy);
        skinned = part.attachedTo < 0 && bones > 0 && part.joints.size() == mesh.positions.size() &&
                  std::all_of(part.joints.begin(), part.joints.end(),
                              [bones](uint16_t joint) { return joint < bones; });
        std::vector<PrimitiveRef> primitives;
        parts_.AddMeshData(mesh, /*merged=*/false, primitives, skinned ? &part.joints : nullptr,
                           bones);
        if (&mesh == &copy) {
            parts_.FillViews();  // before the copy goes
        }
        return parts_.AddMeshEntry(mesh.name, primitives);
    }

    void AddModel(const CharacterModel& model, const Vec3& position) {
        const size_t bones = model.bones.size();
        std::vector<BoneTransform> locals;
        for (const Bone& bone : model.bones) {
            locals.push_back(YUpPose(Usable(bone.rest)));
        }
        // A bone whose parent is not an earlier one hangs from the model's node.
        auto parentOf = [&](size_t b) -> int64_t {
            const int32_t parent = model.bones[b].parent;
            return parent >= 0 && static_cast<size_t>(parent) < b ? parent : -1;
        };

        struct Part {
            const SkinnedMesh* mesh;
            int64_t index;
            bool skinned;
        };
        std::vector<Part> written;
        for (const SkinnedMesh& part : model.meshes) {
            bool skinned = false;
            if (const int64_t index = AddPart(part, bones, skinned); index >= 0) {
                written.push_back({&part, index, skinned});
            }
        }
        std::vector<Part> heads;
        for (const SkinnedMesh& head : model.alternateHeads) {
            bool skinned = false;
            if (const int64_t index = AddPart(head, bones, skinned); index >= 0 && skinned) {
                heads.push_back({&head, index, skinned});
            }
        }

        // The nodes: the model's, the bones', the meshes that hang from either, then the
        // skinned meshes and the alternate heads, which stand at the scene's root.
        const int64_t modelNode = parts_.nodes.count;
        auto boneNode = [&](size_t b) { return modelNode + 1 + static_cast<int64_t>(b); };
        std::vector<std::vector<int64_t>> children(bones + 1);  // the last: the model's
        auto childrenOf = [&](int64_t parent) -> std::vector<int64_t>& {
            return parent < 0 ? children.back() : children[static_cast<size_t>(parent)];
        };
        for (size_t b = 0; b < bones; ++b) {
            childrenOf(parentOf(b)).push_back(boneNode(b));
        }
        int64_t next = boneNode(bones);
        std::vector<const Part*> hanging;
        for (const Part& part : written) {
            if (!part.skinned) {
                const int32_t bone = part.mesh->attachedTo;
                childrenOf(bone >= 0 && static_cast<size_t>(bone) < bones ? bone : -1)
                    .push_back(next++);
                hanging.push_back(&part);
            }
        }
        const bool hasSkin = std::any_of(written.begin(), written.end(),
                                         [](const Part& part) { return part.skinned; });
        const int64_t skin = hasSkin ? AddSkin(model, locals, modelNode) : -1;

        JsonText& json = parts_.nodes.json;
        parts_.nodes.Next();
        json.BeginObject().Member("name", model.code);
        const Vec3 at = YUp(position);
        if (at.x != 0 || at.y != 0 || at.z != 0) {
            json.Key("translation").Floats({at.x, at.y, at.z});
        }
        WriteChildren(json, children.back());
        json.Key("extras").BeginObject().Member("model", model.name);
        json.Member("fragment", model.fragment).EndObject().EndObject();
        for (size_t b = 0; b < bones; ++b) {
            parts_.nodes.Next();
            const Bone& bone = model.bones[b];
            json.BeginObject().Member("name", bone.name);
            WritePose(json, locals[b]);
            WriteChildren(json, children[b]);
            if (bone.attachmentPoint) {
                json.Key("extras").BeginObject().Member(kAttachmentPoint, true).EndObject();
            }
            json.EndObject();
        }
        for (const Part* part : hanging) {
            parts_.nodes.Next();
            json.BeginObject().Member("name", part->mesh->mesh.name).Member("mesh", part->index);
            json.EndObject();
            ++parts_.asset.nodes;
        }
        std::vector<int64_t> shown{modelNode};
        std::vector<std::pair<const SkinnedMesh*, int64_t>> skinnedNodes;
        auto addSkinned = [&](const Part& part) {
            const int64_t node = parts_.nodes.Next();
            json.BeginObject().Member("name", part.mesh->mesh.name).Member("mesh", part.index);
            json.Member("skin", skin).EndObject();
            ++parts_.asset.nodes;
            return node;
        };
        for (const Part& part : written) {
            if (part.skinned) {
                const int64_t node = addSkinned(part);
                shown.push_back(node);
                skinnedNodes.emplace_back(part.mesh, node);
            }
        }
        scenes_.front().nodes.insert(scenes_.front().nodes.end(), shown.begin(), shown.end());
        if (hasSkin) {
            for (const Part& head : heads) {
                const std::string kind = HeadKind(head.mesh->mesh.name);
                Scene scene{ShortName(head.mesh->mesh.name), {modelNode}};
                for (const auto& [mesh, node] : skinnedNodes) {
                    if (HeadKind(mesh->mesh.name) != kind) {
                        scene.nodes.push_back(node);
                    }
                }
                scene.nodes.push_back(addSkinned(head));
                scenes_.push_back(std::move(scene));
            }
        }
        PrepareKeys(model, bones);
        const std::vector<Paths> moving = MovingPaths(locals);
        for (size_t a = 0; a < model.animations.size(); ++a) {
            AddAnimation(model, a, locals, moving, modelNode);
        }
    }

    static void WriteChildren(JsonText& json, const std::vector<int64_t>& children) {
        if (!children.empty()) {
            json.Key("children").BeginArray();
            for (int64_t child : children) {
                json.Number(child);
            }
            json.EndArray();
        }
    }

    static void WritePose(JsonText& json, const BoneTransform& pose) {
        const Vec3& t = pose.translation;
        if (t.x != 0 || t.y != 0 || t.z != 0) {
            json.Key("translation").Floats({t.x, t.y, t.z});
        }
        const Quaternion& q = pose.rotation;
        if (q.x != 0 || q.y != 0 || q.z != 0 || q.w != 1) {
            json.Key("rotation").Floats({q.x, q.y, q.z, q.w});
        }
        if (pose.scale != 1) {
            json.Key("scale").Floats({pose.scale, pose.scale, pose.scale});
        }
    }

    // The skin of every bone, in bone order: JOINTS_0 are bone indices.
    int64_t AddSkin(const CharacterModel& model, const std::vector<BoneTransform>& locals,
                    int64_t modelNode) {
        const size_t bones = locals.size();
        std::vector<BoneTransform> rest;
        for (size_t b = 0; b < bones; ++b) {
            const int32_t parent = model.bones[b].parent;
            rest.push_back(parent >= 0 && static_cast<size_t>(parent) < b
                               ? Compose(rest[static_cast<size_t>(parent)], locals[b])
                               : locals[b]);
        }
        int64_t view = -1;
        float* matrices = parts_.AddView<float>(bones * 16, 0, view);
        for (size_t b = 0; b < bones; ++b) {
            const std::array<float, 16> inverse = InverseOf(Usable(rest[b]));
            std::memcpy(matrices + b * 16, inverse.data(), sizeof inverse);
        }
        const int64_t accessor = parts_.accessors.Next();
        parts_.BeginAccessor(view, kFloat, bones, "MAT4").EndObject();

        const int64_t index = skins_.Next();
        JsonText& json = skins_.json;
        json.BeginObject().Member("name", model.code).Member("inverseBindMatrices", accessor);
        json.Member("skeleton", modelNode).Key("joints").BeginArray();
        for (size_t b = 0; b < bones; ++b) {
            json.Number(modelNode + 1 + static_cast<int64_t>(b));
        }
        json.EndArray().EndObject();
        ++parts_.asset.skins;
        parts_.asset.joints += static_cast<uint32_t>(bones);
        return index;
    }

    // The accessor of key times, one for each distinct list: found by a hash of the values,
    // then compared with the lists already in the buffer (0 and -0 are the same time).
    int64_t TimesAccessor(std::span<const float> times) {
        uint64_t hash = 14695981039346656037ull ^ times.size();  // FNV-1a
        for (const float time : times) {
            uint32_t bits = 0;
            const float value = time == 0 ? 0.0f : time;
            std::memcpy(&bits, &value, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
        std::vector<TimeList>& alike = timeAccessors_[hash];
        for (const TimeList& known : alike) {
            const float* written =
                reinterpret_cast<const float*>(parts_.asset.buffer.data() + known.offset);
            if (known.count == times.size() && std::equal(times.begin(), times.end(), written)) {
                return known.accessor;
            }
        }
        int64_t view = -1;
        float* out = parts_.AddView<float>(times.size(), 0, view);
        std::memcpy(out, times.data(), times.size() * sizeof(float));
        const size_t offset =
            static_cast<size_t>(reinterpret_cast<uint8_t*>(out) - parts_.asset.buffer.data());
        const int64_t accessor = parts_.accessors.Next();
        parts_.BeginAccessor(view, kFloat, times.size(), "SCALAR")
            .Key("min")
            .Floats({times.front()})
            .Key("max")
            .Floats({times.back()})
            .EndObject();
        alike.push_back({offset, times.size(), accessor});
        return accessor;
    }

    // The translation, rotation and scale of the poses that `paths` asks for, in one view;
    // their accessors (-1 for a path not asked for).
    std::array<int64_t, 3> PoseAccessors(std::span<const BoneTransform> poses, const Paths& paths) {
        const size_t count = poses.size();
        const std::array<size_t, 3> widths = {3, 4, 3};
        std::array<size_t, 3> at{};
        size_t floats = 0;
        for (size_t i = 0; i < 3; ++i) {
            at[i] = floats;
            floats += paths[i] ? widths[i] * count : 0;
        }
        int64_t view = -1;
        float* out = parts_.AddView<float>(floats, 0, view);
        Quaternion previous{};
        for (size_t k = 0; k < count; ++k) {
            const BoneTransform& pose = poses[k];
            if (paths[0]) {
                std::memcpy(out + at[0] + k * 3, &pose.translation, sizeof(Vec3));
            }
            Quaternion q = pose.rotation;
            // The nearer of q and -q to the key before: the same turn, without a spin between.
            if (k > 0 &&
                q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0) {
                q = {-q.x, -q.y, -q.z, -q.w};
            }
            previous = q;
            if (paths[1]) {
                std::memcpy(out + at[1] + k * 4, &q, sizeof q);
            }
            if (paths[2]) {
                std::fill_n(out + at[2] + k * 3, 3, pose.scale);
            }
        }
        std::array<int64_t, 3> accessors{-1, -1, -1};
        static const char* const kTypes[] = {"VEC3", "VEC4", "VEC3"};
        for (size_t i = 0; i < 3; ++i) {
            if (paths[i]) {
                accessors[i] = parts_.accessors.Next();
                parts_.BeginAccessor(view, kFloat, count, kTypes[i], at[i] * sizeof(float))
                    .EndObject();
            }
        }
        return accessors;
    }

    // The keys of each animation of the model at finite times, each after the one before, as
    // a sampler's input must be, their poses usable and turned y up: runs of keyTimes_ and
    // keyPoses_, one a bone of the model that has keys, each bone once an animation.
    void PrepareKeys(const CharacterModel& model, size_t bones) {
        keyTimes_.clear();
        keyPoses_.clear();
        runs_.assign(model.animations.size(), {});
        std::vector<bool> keyed;
        for (size_t a = 0; a < model.animations.size(); ++a) {
            keyed.assign(bones, false);
            for (const BoneKeys& keys : model.animations[a].bones) {
                if (keys.bone >= bones || keyed[keys.bone]) {
                    continue;
                }
                const size_t first = keyTimes_.size();
                const size_t count = std::min(keys.times.size(), keys.poses.size());
                for (size_t k = 0; k < count; ++k) {
                    const float time = keys.times[k];
                    if (std::isfinite(time) && time >= 0 &&
                        (keyTimes_.size() == first || time > keyTimes_.back())) {
                        keyTimes_.push_back(time);
                        keyPoses_.push_back(YUpPose(Usable(keys.poses[k])));
                    }
                }
                if (keyTimes_.size() > first) {
                    keyed[keys.bone] = true;
                    runs_[a].push_back({keys.bone, first, keyTimes_.size() - first});
                }
            }
        }
    }

    // Per bone, the paths that some animation of the model moves from the rest pose: only
    // they have channels, in every animation, so that each animation poses the bone whole
    // whatever another did before; the others keep the node's own value.
    std::vector<Paths> MovingPaths(const std::vector<BoneTransform>& locals) const {
        std::vector<Paths> moving(locals.size(), Paths{});
        for (const std::vector<KeyRun>& runs : runs_) {
            for (const KeyRun& run : runs) {
                const BoneTransform& rest = locals[run.bone];
                Paths& paths = moving[run.bone];
                for (size_t k = run.first; k < run.first + run.count; ++k) {
                    const BoneTransform& pose = keyPoses_[k];
                    const Vec3& t = pose.translation;
                    const Quaternion& q = pose.rotation;
                    const Quaternion& r = rest.rotation;
                    paths[0] = paths[0] || t.x != rest.translation.x || t.y != rest.translation.y ||
                               t.z != rest.translation.z;
                    const bool same = (q.x == r.x && q.y == r.y && q.z == r.z && q.w == r.w) ||
                                      (q.x == -r.x && q.y == -r.y && q.z == -r.z && q.w == -r.w);
                    paths[1] = paths[1] || !same;
                    paths[2] = paths[2] || pose.scale != rest.scale;
                }
            }
        }
        return moving;
    }

    void AddAnimation(const CharacterModel& model, size_t index,
                      const std::vector<BoneTransform>& locals, const std::vector<Paths>& moving,
                      int64_t modelNode) {
        const Animation& animation = model.animations[index];
        const size_t bones = locals.size();
        struct Channel {
            int64_t node;
            int64_t input;
            std::array<int64_t, 3> outputs;
        };
        std::vector<Channel> channels;
        std::vector<bool> keyed(bones, false);
        int64_t firstKeyed = -1;
        for (const KeyRun& run : runs_[index]) {
            keyed[run.bone] = true;
            if (firstKeyed < 0) {
                firstKeyed = run.bone;
            }
            const Paths& paths = moving[run.bone];
            if (paths[0] || paths[1] || paths[2]) {
                channels.push_back(
                    {modelNode + 1 + run.bone,
                     TimesAccessor(std::span(keyTimes_).subspan(run.first, run.count)),
                     PoseAccessors(std::span(keyPoses_).subspan(run.first, run.count), paths)});
            }
        }
        if (firstKeyed < 0) {
            return;
        }
        if (channels.empty()) {
            // An animation that holds every bone at rest: one channel of it, that it be one.
            const auto bone = static_cast<size_t>(firstKeyed);
            channels.push_back({modelNode + 1 + firstKeyed, TimesAccessor(kAtStart),
                                PoseAccessors(std::span(&locals[bone], 1), {false, true, false})});
        }
        // The bones that the animation leaves alone keep their rest pose, whatever another
        // animation did to them before.
        for (size_t b = 0; b < bones; ++b) {
            const Paths& paths = moving[b];
            if (!keyed[b] && (paths[0] || paths[1] || paths[2])) {
                channels.push_back({modelNode + 1 + static_cast<int64_t>(b),
                                    TimesAccessor(kAtStart),
                                    PoseAccessors(std::span(&locals[b], 1), paths)});
            }
        }

        animations_.Next();
        JsonText& json = animations_.json;
        json.BeginObject().Member("name", animation.code).Key("channels").BeginArray();
        static const char* const kPaths[] = {"translation", "rotation", "scale"};
        int64_t sampler = 0;
        for (const Channel& channel : channels) {
            for (size_t i = 0; i < 3; ++i) {
                if (channel.outputs[i] >= 0) {
                    json.BeginObject().Member("sampler", sampler++).Key("target").BeginObject();
                    json.Member("node", channel.node).Member("path", kPaths[i]);
                    json.EndObject().EndObject();
                }
            }
        }
        json.EndArray().Key("samplers").BeginArray();
        for (const Channel& channel : channels) {
            for (int64_t output : channel.outputs) {
                if (output >= 0) {
                    json.BeginObject().Member("input", channel.input);
                    json.Member("interpolation", "LINEAR").Member("output", output).EndObject();
                }
            }
        }
        json.EndArray().Key("extras").BeginObject();
        json.Member("model", model.code).Member("code", animation.code);
        if (!animation.description.empty()) {
            json.Member("description", animation.description);
        }
        if (!animation.source.empty()) {
            json.Member("source", animation.source);
        }
        json.Member("frames", animation.frames).EndObject().EndObject();
        ++parts_.asset.animations;
    }

    const CharacterSet& set_;
    const CharacterGltfOptions& options_;
    AssetParts parts_;
    Section skins_;
    Section animations_;
    std::vector<Scene> scenes_;
    // The lists of key times written: where in the buffer, how many, their accessor.
    struct TimeList {
        size_t offset;
        size_t count;
        int64_t accessor;
    };
    std::unordered_map<uint64_t, std::vector<TimeList>> timeAccessors_;  // by their hash
    // The keys of the model in hand (PrepareKeys).
    struct KeyRun {
        uint32_t bone;
        size_t first;
        size_t count;
    };
    std::vector<std::vector<KeyRun>> runs_;  // an animation's
    std::vector<float> keyTimes_;
    std::vector<BoneTransform> keyPoses_;
};

}  // namespace

GltfAsset MakeCharacterGltf(const CharacterSet& set, const TextureFiles& textures,
                            const CharacterGltfOptions& options, const std::string& baseName) {
    return CharacterBuilder(set, textures, options, baseName).Build();
}

Result<GltfReport, OutputError> WriteCharacterGltf(const CharacterSet& set,
                                                   const TextureFiles& textures,
                                                   const std::filesystem::path& target,
                                                   const CharacterGltfOptions& options) {
    const GltfAsset asset = MakeCharacterGltf(set, textures, options, target.stem().string());
    if (OutputResult written = WriteAsset(asset, target, options.binary); !written.ok()) {
        return written;
    }
    return asset.report();
}

}  // namespace veldmark
