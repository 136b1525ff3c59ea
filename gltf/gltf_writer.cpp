#include "gltf/gltf_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "io/output_set.h"

namespace veldmark {
namespace {

using Json = nlohmann::json;

// glTF's numbers for what this writer uses.
constexpr int kFloat = 5126;
constexpr int kUnsignedByte = 5121;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kLinear = 9729;
constexpr int kLinearMipmapLinear = 9987;
constexpr int kRepeat = 10497;
constexpr const char* kUnlit = "KHR_materials_unlit";

// Z up to y up: a rotation of -90 degrees about x, exact in floating point.
Vec3 YUp(const Vec3& p) {
    return {p.x, p.z, -p.y};
}

// The letters a URI keeps; every other byte is written %XX.
std::string UriOf(const std::string& name) {
    std::string uri;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            static const char* const kHex = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

class AssetBuilder {
public:
    AssetBuilder(const ZoneModel& model, const TextureFiles& textures, const GltfOptions& options,
                 const std::string& baseName)
        : model_(model), textures_(textures), options_(options), baseName_(baseName) {}

    GltfAsset Build() {
        Json zoneChildren = Json::array();
        Json sceneNodes = Json::array({0});
        nodes_.push_back({{"name", options_.name}});
        for (const Mesh& mesh : model_.meshes) {
            if (const int64_t index = AddMesh(mesh, /*invisible=*/false); index >= 0) {
                zoneChildren.push_back(AddNode(mesh.name, index));
                ++asset_.nodes;
            }
        }
        if (options_.invisible) {
            const Mesh invisible = CollectSurfaces(model_, SurfaceKind::kInvisible, "invisible");
            if (const int64_t index = AddMesh(invisible, true); index >= 0) {
                zoneChildren.push_back(AddNode(invisible.name, index));
            }
        }
        if (options_.collision) {
            const Mesh collision = CollectSurfaces(model_, SurfaceKind::kCollision, "collision");
            if (const int64_t index = AddMesh(collision, true); index >= 0) {
                sceneNodes.push_back(AddNode(collision.name, index, {{"collision", true}}));
            }
        }
        if (!zoneChildren.empty()) {
            nodes_[0]["children"] = std::move(zoneChildren);
        }

        Json document = {
            {"asset", {{"version", "2.0"}, {"generator", "Veldmark 1.1"}}},
            {"scene", 0},
            {"scenes", Json::array({{{"name", options_.name}, {"nodes", sceneNodes}}})},
            {"nodes", std::move(nodes_)},
        };
        auto put = [&document](const char* key, Json& list) {
            if (!list.empty()) {
                document[key] = std::move(list);
            }
        };
        if (!gltfTextures_.empty()) {
            document["samplers"] = Json::array({{{"magFilter", kLinear},
                                                 {"minFilter", kLinearMipmapLinear},
                                                 {"wrapS", kRepeat},
                                                 {"wrapT", kRepeat}}});
        }
        put("meshes", meshes_);
        put("materials", materials_);
        put("textures", gltfTextures_);
        put("images", images_);
        put("accessors", accessors_);
        put("bufferViews", bufferViews_);
        if (!asset_.buffer.empty()) {
            Json buffer = {{"byteLength", asset_.buffer.size()}};
            if (!options_.binary) {
                buffer["uri"] = UriOf(baseName_ + ".bin");
            }
            document["buffers"] = Json::array({std::move(buffer)});
        }
        if (unlit_) {
            document["extensionsUsed"] = Json::array({kUnlit});
        }
        asset_.json = document.dump();
        asset_.materials = static_cast<uint32_t>(materialIndex_.size());
        return std::move(asset_);
    }

private:
    int64_t AddNode(const std::string& name, int64_t mesh, Json extras = nullptr) {
        Json node = {{"name", name}, {"mesh", mesh}};
        if (!extras.is_null()) {
            node["extras"] = std::move(extras);
        }
        nodes_.push_back(std::move(node));
        return static_cast<int64_t>(nodes_.size() - 1);
    }

    // Appends bytes at a multiple of 4 and makes a buffer view of them.
    int64_t AddView(const void* bytes, size_t length, int target, int stride = 0) {
        std::vector<uint8_t>& buffer = asset_.buffer;
        buffer.resize((buffer.size() + 3) & ~size_t{3}, 0);
        const size_t offset = buffer.size();
        buffer.resize(offset + length);
        if (length != 0) {
            std::memcpy(buffer.data() + offset, bytes, length);
        }
        Json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
        if (target != 0) {
            view["target"] = target;
        }
        if (stride != 0) {
            view["byteStride"] = stride;
        }
        bufferViews_.push_back(std::move(view));
        return static_cast<int64_t>(bufferViews_.size() - 1);
    }

    int64_t AddAccessor(Json accessor) {
        accessors_.push_back(std::move(accessor));
        return static_cast<int64_t>(accessors_.size() - 1);
    }

    // Whether a primitive of `material` is written; kNoMaterial is the collision mesh's.
    bool Writes(uint32_t material, bool merged) const {
        if (material == kNoMaterial) {
            return true;
        }
        return model_.materials[material].visible() || merged;
    }

    // The mesh as a glTF mesh: -1 when none of its primitives is written.
    int64_t AddMesh(const Mesh& mesh, bool merged) {
        std::vector<const Primitive*> written;
        for (const Primitive& primitive : mesh.primitives) {
            if (!primitive.indices.empty() && Writes(primitive.material, merged)) {
                written.push_back(&primitive);
            }
        }
        if (written.empty() || mesh.positions.empty()) {
            return -1;
        }
        const size_t count = mesh.positions.size();
        std::vector<Vec3> points(count);
        Vec3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
        Vec3 high{-low.x, -low.y, -low.z};
        for (size_t i = 0; i < count; ++i) {
            const Vec3 p = YUp(mesh.positions[i]);
            points[i] = p;
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        Json attributes;
        attributes["POSITION"] =
            AddAccessor({{"bufferView", AddView(points.data(), count * sizeof(Vec3), kArrayBuffer)},
                         {"componentType", kFloat},
                         {"count", count},
                         {"type", "VEC3"},
                         {"min", {low.x, low.y, low.z}},
                         {"max", {high.x, high.y, high.z}}});
        for (size_t i = 0; i < count; ++i) {
            points[i] = YUp(mesh.normals[i]);
        }
        attributes["NORMAL"] =
            AddAccessor({{"bufferView", AddView(points.data(), count * sizeof(Vec3), kArrayBuffer)},
                         {"componentType", kFloat},
                         {"count", count},
                         {"type", "VEC3"}});
        // glTF's v runs down the picture; the file's up from its first stored row.
        std::vector<Vec2> uvs(count);
        for (size_t i = 0; i < count; ++i) {
            uvs[i] = {mesh.uvs[i].u, 1.0f - mesh.uvs[i].v};
        }
        attributes["TEXCOORD_0"] =
            AddAccessor({{"bufferView", AddView(uvs.data(), count * sizeof(Vec2), kArrayBuffer)},
                         {"componentType", kFloat},
                         {"count", count},
                         {"type", "VEC2"}});
        if (options_.vertexColours && mesh.colours.size() == count) {
            // Opaque: the baked light darkens the base colour, it does not make it transparent.
            std::vector<Colour> colours(mesh.colours);
            for (Colour& colour : colours) {
                colour.a = 255;
            }
            attributes["COLOR_0"] = AddAccessor(
                {{"bufferView", AddView(colours.data(), count * sizeof(Colour), kArrayBuffer)},
                 {"componentType", kUnsignedByte},
                 {"normalized", true},
                 {"count", count},
                 {"type", "VEC4"}});
        }

        // All the mesh's indices in one view, 16 bits wide where the vertices allow.
        const bool narrow = count <= 0xFFFF;
        const size_t indexBytes = narrow ? 2 : 4;
        std::vector<uint8_t> indices;
        for (const Primitive* primitive : written) {
            const size_t at = indices.size();
            indices.resize(at + primitive->indices.size() * indexBytes);
            if (narrow) {
                auto* out = reinterpret_cast<uint16_t*>(indices.data() + at);
                for (uint32_t index : primitive->indices) {
                    *out++ = static_cast<uint16_t>(index);
                }
            } else {
                std::memcpy(indices.data() + at, primitive->indices.data(),
                            primitive->indices.size() * 4);
            }
        }
        const int64_t view = AddView(indices.data(), indices.size(), kElementArrayBuffer);
        Json primitives = Json::array();
        size_t offset = 0;
        for (const Primitive* primitive : written) {
            Json entry = {
                {"attributes", attributes},
                {"indices", AddAccessor({{"bufferView", view},
                                         {"byteOffset", offset},
                                         {"componentType", narrow ? kUnsignedShort : kUnsignedInt},
                                         {"count", primitive->indices.size()},
                                         {"type", "SCALAR"}})}};
            offset += primitive->indices.size() * indexBytes;
            if (primitive->material != kNoMaterial) {
                entry["material"] = MaterialIndex(primitive->material);
            }
            primitives.push_back(std::move(entry));
            asset_.triangles += primitive->triangleCount();
        }
        meshes_.push_back({{"name", mesh.name}, {"primitives", std::move(primitives)}});
        return static_cast<int64_t>(meshes_.size() - 1);
    }

    // The glTF material of a model material, made when first used.
    int64_t MaterialIndex(uint32_t index) {
        if (const auto found = materialIndex_.find(index); found != materialIndex_.end()) {
            return found->second;
        }
        const Material& material = model_.materials[index];
        Json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
        Json entry = {{"name", material.name}};
        Json extras = {{"renderMethod", NameOf(material.method)},
                       {"renderBits", material.renderBits}};
        float alpha = material.opacity;
        if (!material.frames.empty()) {
            pbr["baseColorTexture"] = {{"index", TextureIndex(material.frames.front())}};
            if (material.frames.size() > 1) {
                Json frames = Json::array();
                for (uint32_t frame : material.frames) {
                    frames.push_back(TextureIndex(frame));
                }
                extras["frames"] = std::move(frames);
                extras["frameDelayMs"] = material.frameDelayMs;
            }
        }
        switch (material.method) {
            case RenderMethod::kMasked:
                // The crowns of trees are single sheets: seen from behind they must not vanish.
                entry["alphaMode"] = "MASK";
                entry["doubleSided"] = true;
                break;
            case RenderMethod::kTransparent:
                entry["alphaMode"] = "BLEND";
                break;
            case RenderMethod::kAdditive:
            case RenderMethod::kSky:
                entry["extensions"] = {{kUnlit, Json::object()}};
                unlit_ = true;
                break;
            case RenderMethod::kInvisible:
                // Shown only on request: a faint veil, seen from both sides.
                entry["alphaMode"] = "BLEND";
                entry["doubleSided"] = true;
                alpha = 0.25f;
                break;
            case RenderMethod::kOpaque:
                break;
        }
        if (alpha != 1.0f) {
            pbr["baseColorFactor"] = {1.0, 1.0, 1.0, alpha};
        }
        entry["pbrMetallicRoughness"] = std::move(pbr);
        entry["extras"] = std::move(extras);
        materials_.push_back(std::move(entry));
        const auto added = static_cast<int64_t>(materials_.size() - 1);
        materialIndex_.emplace(index, added);
        return added;
    }

    // The glTF texture (and image) of a model texture, made when first used.
    int64_t TextureIndex(uint32_t index) {
        if (const auto found = textureIndex_.find(index); found != textureIndex_.end()) {
            return found->second;
        }
        const std::vector<uint8_t>& png = textures_.pngs.at(index);
        Json image = {{"name", textures_.names.at(index)}};
        if (options_.binary) {
            image["bufferView"] = AddView(png.data(), png.size(), 0);
            image["mimeType"] = "image/png";
        } else {
            const std::string file = baseName_ + "_" + textures_.names[index] + ".png";
            image["uri"] = UriOf(file);
            asset_.images.emplace_back(file, &png);
        }
        images_.push_back(std::move(image));
        gltfTextures_.push_back(
            {{"sampler", 0}, {"source", static_cast<int64_t>(images_.size() - 1)}});
        const auto added = static_cast<int64_t>(gltfTextures_.size() - 1);
        textureIndex_.emplace(index, added);
        ++asset_.textures;
        return added;
    }

    const ZoneModel& model_;
    const TextureFiles& textures_;
    const GltfOptions& options_;
    const std::string& baseName_;
    GltfAsset asset_;
    Json nodes_ = Json::array();
    Json meshes_ = Json::array();
    Json materials_ = Json::array();
    Json gltfTextures_ = Json::array();
    Json images_ = Json::array();
    Json accessors_ = Json::array();
    Json bufferViews_ = Json::array();
    std::map<uint32_t, int64_t> materialIndex_;
    std::map<uint32_t, int64_t> textureIndex_;
    bool unlit_ = false;
};

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &value, 4);
}

}  // namespace

GltfAsset MakeGltf(const ZoneModel& model, const TextureFiles& textures, const GltfOptions& options,
                   const std::string& baseName) {
    return AssetBuilder(model, textures, options, baseName).Build();
}

std::vector<uint8_t> GlbBytes(const GltfAsset& asset) {
    // A 12-byte header, then the JSON chunk padded with spaces and the BIN chunk with zeros.
    const size_t jsonLength = (asset.json.size() + 3) & ~size_t{3};
    const size_t binLength = (asset.buffer.size() + 3) & ~size_t{3};
    const bool hasBin = !asset.buffer.empty();
    const size_t total = 12 + 8 + jsonLength + (hasBin ? 8 + binLength : 0);
    std::vector<uint8_t> glb;
    glb.reserve(total);
    PutU32(glb, 0x46546C67);  // "glTF"
    PutU32(glb, 2);
    PutU32(glb, static_cast<uint32_t>(total));
    PutU32(glb, static_cast<uint32_t>(jsonLength));
    PutU32(glb, 0x4E4F534A);  // "JSON"
    glb.insert(glb.end(), asset.json.begin(), asset.json.end());
    glb.resize(20 + jsonLength, ' ');
    if (hasBin) {
        PutU32(glb, static_cast<uint32_t>(binLength));
        PutU32(glb, 0x004E4942);  // "BIN\0"
        glb.insert(glb.end(), asset.buffer.begin(), asset.buffer.end());
        glb.resize(total, 0);
    }
    return glb;
}

OutputResult WriteGltf(const ZoneModel& model, const TextureFiles& textures,
                       const std::filesystem::path& target, const GltfOptions& options,
                       GltfAsset* written) {
    const std::string baseName = target.stem().string();
    GltfAsset asset = MakeGltf(model, textures, options, baseName);
    OutputSet files;
    std::vector<uint8_t> glb;
    if (options.binary) {
        glb = GlbBytes(asset);
        files.Add(target, glb);
    } else {
        const std::filesystem::path folder = target.parent_path();
        files.Add(folder / (baseName + ".bin"), asset.buffer);
        for (const auto& [name, png] : asset.images) {
            files.Add(folder / name, *png);
        }
        files.Add(target, asset.json);  // last: it names the others
    }
    OutputResult result = files.Commit();
    if (written != nullptr) {
        *written = std::move(asset);
    }
    return result;
}

}  // namespace veldmark
