#include "gltf/character_gltf.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "base/available_cores.h"
#include "characters/pose.h"
#include "gltf/asset_parts.h"
#include "gltf/bone_poses.h"
#include "gltf/character_animations.h"
#include "gltf/json_text.h"

namespace veldmark {
namespace {

using gltf::AssetParts;
using gltf::kFloat;
using gltf::PrimitiveRef;
using gltf::Section;
using gltf::Usable;
using gltf::YUp;

constexpr const char* kAttachmentPoint = "attachmentPoint";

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
        for (const CharacterModel& model : set_.models) {
            if (!model.animations.empty()) {
                animated_.push_back({&model, -1});  // its node once AddModel has written it
            }
        }
        gltf::AnimationWriter animations(animated_);
        AddModels(animations);
        animations.Write(parts_, animations_, AvailableCores());

        // The document holds every section's text whole: room for it at once, not by doubling.
        size_t scenes = 0;
        for (const Scene& scene : scenes_) {
            scenes += 32 + scene.name.size() * 2 + scene.nodes.size() * 8;
        }
        std::string& out = parts_.asset.json;
        out.reserve(parts_.TextSize() + skins_.size() + animations_.size() + scenes + 512);
        if (options_.sized) {
            // The GLB's header and its chunks' (28 bytes), each chunk padded to 4 bytes.
            options_.sized(28 + ((out.capacity() + 3) & ~size_t{3}) +
                           ((parts_.asset.buffer.size() + 3) & ~size_t{3}));
        }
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
    // With `meanwhile`, the models' nodes, meshes and skins are made on a thread of their own
    // while the calling thread runs it; whichever of the two ends first goes on to prepare the
    // animations, and the other joins it when done.
    void AddModels(gltf::AnimationWriter& animations) {
        std::exception_ptr failure;
        auto models = [&] {
            try {
                for (size_t i = 0; i < set_.models.size(); ++i) {
                    const Vec3 position =
                        i < options_.positions.size() ? options_.positions[i] : Vec3{};
                    AddModel(set_.models[i], position);
                }
            } catch (...) {
                failure = std::current_exception();
            }
        };
        if (options_.meanwhile) {
            std::exception_ptr prepareFailure;
            {
                std::jthread thread;
                try {
                    thread = std::jthread([&] {
                        models();
                        if (!failure) {
                            try {
                                animations.Prepare();
                            } catch (...) {
                                prepareFailure = std::current_exception();
                            }
                        }
                    });
                } catch (const std::system_error&) {
                    models();  // on this thread, before what it is given
                }
                options_.meanwhile();
                animations.Prepare();
            }  // joins the models' thread
            if (!failure) {
                failure = prepareFailure;
            }
        } else {
            models();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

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
        // The animations' accessors and views are written apart (WriteAnimations).
        parts_.accessors.text.reserve(128 * (meshes * 5 + set_.models.size()));
        parts_.bufferViews.text.reserve(80 * (meshes * 5 + set_.models.size()));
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
        const std::vector<BoneTransform> locals = gltf::RestPoses(model);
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
        if (!model.animations.empty()) {
            animated_[animatedNodes_++].modelNode = modelNode;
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

    const CharacterSet& set_;
    const CharacterGltfOptions& options_;
    AssetParts parts_;
    Section skins_;
    Section animations_;
    std::vector<Scene> scenes_;
    std::vector<gltf::AnimatedModel> animated_;  // the models with animations, in order
    size_t animatedNodes_ = 0;                   // of them, those whose nodes are written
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
