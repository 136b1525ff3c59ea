#include "gltf/gltf_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "gltf/json_text.h"
#include "io/output_set.h"

namespace veldmark {
namespace {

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
constexpr const char* kLights = "KHR_lights_punctual";

// Z up to y up: a rotation of -90 degrees about x, exact in floating point.
Vec3 YUp(const Vec3& p) {
    return {p.x, p.z, -p.y};
}

// The same rotation of a rotation: its axis turns as points do.
Quaternion YUp(const Quaternion& q) {
    return {q.x, q.z, -q.y, q.w};
}

// A light's intensity in candela: at half its radius the inverse-square light of a point
// gives half its level, as the format's light, which fades linearly to nothing at the
// radius, does there.
double IntensityOf(const Light& light) {
    const double intensity = double{light.level} * light.radius * light.radius / 8;
    return std::clamp(std::isfinite(intensity) ? intensity : 0.0, 0.0,
                      double{std::numeric_limits<float>::max()});
}

double Channel(float value) {
    return std::isfinite(value) ? std::clamp(double{value}, 0.0, 1.0) : 1.0;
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

// What a glTF primitive names: its accessors and its material (-1 for none).
struct PrimitiveRef {
    int64_t position;
    int64_t normal;
    int64_t texcoord;
    int64_t colour;
    int64_t indices;
    int64_t material;
};

// One top-level array of the document (nodes, meshes, accessors...), written as it grows.
struct Section {
    Section() { json.BeginArray(); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    // The index of the element about to be written.
    int64_t Next() { return count++; }

    std::string text;
    JsonText json{text};
    int64_t count = 0;
};

class AssetBuilder {
public:
    AssetBuilder(const ZoneModel& model, const TextureFiles& textures, const GltfOptions& options,
                 const std::string& baseName)
        : model_(model), textures_(textures), options_(options), baseName_(baseName) {}

    GltfAsset Build() {
        // Room for every mesh's vertices and indices and every picture, at most.
        size_t room = 0;
        auto roomFor = [&room](const Mesh& mesh) {
            room += mesh.positions.size() * (sizeof(Vec3) * 2 + sizeof(Vec2) + sizeof(Colour)) +
                    mesh.triangleCount() * 3 * sizeof(uint32_t) + 32;
        };
        for (const Mesh& mesh : model_.meshes) {
            roomFor(mesh);
        }
        for (const ObjectModel& object : model_.objectModels) {
            for (const Mesh& mesh : object.meshes) {
                roomFor(mesh);
            }
        }
        for (const std::vector<uint8_t>& png : textures_.pngs) {
            room += png.size() + 4;
        }
        asset_.buffer.reserve(room);
        // Room for the JSON of each mesh: a node, its accessors and views, a mesh entry.
        const size_t meshes = model_.meshes.size() + model_.objectModels.size();
        nodes_.text.reserve(64 * meshes + 192 * model_.placements.size() +
                            128 * model_.lights.size());
        meshes_.text.reserve(256 * meshes);
        accessors_.text.reserve(512 * meshes);
        bufferViews_.text.reserve(384 * meshes);
        std::vector<int64_t> zoneChildren;
        for (const Mesh& mesh : model_.meshes) {
            if (const int64_t index = AddMesh(mesh, /*merged=*/false); index >= 0) {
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
        if (const int64_t objects = AddObjects(); objects >= 0) {
            zoneChildren.push_back(objects);
        }
        if (const int64_t lights = AddLights(); lights >= 0) {
            zoneChildren.push_back(lights);
        }
        std::vector<int64_t> sceneNodes;
        sceneNodes.push_back(nodes_.Next());
        JsonText& zone = nodes_.json;
        zone.BeginObject().Member("name", options_.name);
        if (!zoneChildren.empty()) {
            zone.Key("children").BeginArray();
            for (int64_t child : zoneChildren) {
                zone.Number(child);
            }
            zone.EndArray();
        }
        zone.EndObject();
        if (options_.collision) {
            const Mesh collision = CollectSurfaces(model_, SurfaceKind::kCollision, "collision");
            if (const int64_t index = AddMesh(collision, true); index >= 0) {
                sceneNodes.push_back(AddNode(collision.name, index, /*collision=*/true));
            }
        }

        std::string& out = asset_.json;
        out.reserve(nodes_.text.size() + meshes_.text.size() + accessors_.text.size() +
                    bufferViews_.text.size() + materials_.text.size() + 4096);
        JsonText document(out);
        document.BeginObject();
        document.Key("asset").BeginObject();
        document.Member("version", "2.0").Member("generator", "Veldmark 1.1");
        document.EndObject();
        document.Member("scene", 0);
        document.Key("scenes").BeginArray().BeginObject();
        document.Member("name", options_.name).Key("nodes").BeginArray();
        for (int64_t node : sceneNodes) {
            document.Number(node);
        }
        document.EndArray().EndObject().EndArray();
        if (unlit_ || lights_.count > 0) {
            document.Key("extensionsUsed").BeginArray();
            if (unlit_) {
                document.String(kUnlit);
            }
            if (lights_.count > 0) {
                document.String(kLights);
            }
            document.EndArray();
        }
        if (lights_.count > 0) {
            lights_.json.EndArray();
            document.Key("extensions").BeginObject().Key(kLights).BeginObject();
            document.Key("lights").Raw(lights_.text).EndObject().EndObject();
        }
        if (textures_.names.size() > 0 && images_.count > 0) {
            document.Key("samplers").BeginArray().BeginObject();
            document.Member("magFilter", kLinear).Member("minFilter", kLinearMipmapLinear);
            document.Member("wrapS", kRepeat).Member("wrapT", kRepeat);
            document.EndObject().EndArray();
        }
        if (!asset_.buffer.empty()) {
            document.Key("buffers").BeginArray().BeginObject();
            document.Member("byteLength", uint64_t{asset_.buffer.size()});
            if (!options_.binary) {
                document.Member("uri", UriOf(baseName_ + ".bin"));
            }
            document.EndObject().EndArray();
        }
        // The sections, each a finished array, after their keys.
        for (auto [key, section] : {std::pair<const char*, Section*>{"nodes", &nodes_},
                                    {"meshes", &meshes_},
                                    {"materials", &materials_},
                                    {"textures", &gltfTextures_},
                                    {"images", &images_},
                                    {"accessors", &accessors_},
                                    {"bufferViews", &bufferViews_}}) {
            if (section->count > 0) {
                section->json.EndArray();
                document.Key(key).Raw(section->text);
            }
        }
        document.EndObject();
        asset_.materials = static_cast<uint32_t>(materialIndex_.size()) + collisionMaterials_;
        return std::move(asset_);
    }

private:
    // Each object model as one mesh, and a node for each placement that uses it, under one
    // node "objects"; -1 when nothing is placed. A zone places thousands: each node's text is
    // made whole, from the text that all nodes of its model begin with.
    int64_t AddObjects() {
        // Per model: the text of its nodes up to the translation's numbers; empty until it is
        // first placed, "-" when it has nothing to draw.
        std::vector<std::string> start(model_.objectModels.size());
        std::vector<int64_t> children;
        std::string node;
        for (const Placement& placement : model_.placements) {
            if (placement.model >= start.size()) {
                continue;
            }
            std::string& begin = start[placement.model];
            if (begin.empty()) {  // the mesh is written once, when the model is first placed
                begin = NodeStart(model_.objectModels[placement.model]);
            }
            if (begin == "-") {
                continue;
            }
            node = begin;
            const Vec3 t = YUp(placement.position);
            AppendFloats(node, {t.x, t.y, t.z});
            if (const Quaternion q = YUp(placement.rotation()); q.w != 1.0f) {
                node += "],\"rotation\":[";
                AppendFloats(node, {q.x, q.y, q.z, q.w});
            }
            if (const float scale = placement.boundedScale(); scale != 1.0f) {
                node += "],\"scale\":[";
                AppendFloats(node, {scale, scale, scale});
            }
            node += ']';
            if (placement.fragment != 0) {
                char number[16];
                node += ",\"extras\":{\"fragment\":";
                node.append(number,
                            std::to_chars(number, number + sizeof number, placement.fragment).ptr);
                node += '}';
            }
            node += '}';
            children.push_back(nodes_.Next());
            nodes_.json.Raw(node);
        }
        asset_.placements = static_cast<uint32_t>(children.size());
        return AddGroup("objects", children);
    }

    // Writes the model's mesh; the text its nodes begin with, or "-" for a model with nothing
    // to draw.
    std::string NodeStart(const ObjectModel& object) {
        std::vector<PrimitiveRef> primitives;
        for (const Mesh& part : object.meshes) {
            AddMeshData(part, /*merged=*/false, primitives);
        }
        const int64_t mesh = AddMeshEntry(object.name, primitives);
        if (mesh < 0) {
            return "-";
        }
        ++asset_.objectMeshes;
        std::string text;
        JsonText json(text);
        json.BeginObject().Member("name", object.name).Member("mesh", mesh);
        return text + ",\"translation\":[";
    }

    static void AppendFloats(std::string& out, std::initializer_list<float> values) {
        bool first = true;
        for (float value : values) {
            if (!first) {
                out += ',';
            }
            first = false;
            AppendFloat(out, value);
        }
    }

    // Each light as a point light of KHR_lights_punctual on a node of its own, under one node
    // "lights"; -1 when there are none.
    int64_t AddLights() {
        std::vector<int64_t> children;
        for (const Light& light : model_.lights) {
            const int64_t index = lights_.Next();
            JsonText& json = lights_.json;
            json.BeginObject().Member("name", light.name).Member("type", "point");
            json.Key("color").Numbers(
                {Channel(light.colour[0]), Channel(light.colour[1]), Channel(light.colour[2])});
            json.Member("intensity", IntensityOf(light));
            if (light.radius > 0 && std::isfinite(light.radius)) {
                json.Member("range", double{light.radius});
            }
            json.EndObject();

            children.push_back(nodes_.Next());
            JsonText& node = nodes_.json;
            node.BeginObject().Member("name", light.name);
            const Vec3 t = YUp(light.position);
            node.Key("translation").Floats({t.x, t.y, t.z});
            node.Key("extensions").BeginObject().Key(kLights).BeginObject();
            node.Member("light", index).EndObject().EndObject();
            if (light.fragment != 0) {
                node.Key("extras").BeginObject().Member("fragment", light.fragment).EndObject();
            }
            node.EndObject();
        }
        asset_.lights = static_cast<uint32_t>(children.size());
        return AddGroup("lights", children);
    }

    // A node of `children` only; -1 for none.
    int64_t AddGroup(const char* name, const std::vector<int64_t>& children) {
        if (children.empty()) {
            return -1;
        }
        const int64_t index = nodes_.Next();
        JsonText& node = nodes_.json;
        node.BeginObject().Member("name", name).Key("children").BeginArray();
        for (int64_t child : children) {
            node.Number(child);
        }
        node.EndArray().EndObject();
        return index;
    }

    int64_t AddNode(const std::string& name, int64_t mesh, bool collision = false) {
        const int64_t index = nodes_.Next();
        JsonText& node = nodes_.json;
        node.BeginObject().Member("name", name).Member("mesh", mesh);
        if (collision) {
            node.Key("extras").BeginObject().Member("collision", true).EndObject();
        }
        node.EndObject();
        return index;
    }

    // Makes room for `length` bytes at a multiple of 4 and a buffer view of them; the room is
    // to be filled before the next view is made.
    uint8_t* AddView(size_t length, int target, int64_t& index) {
        std::vector<uint8_t>& buffer = asset_.buffer;
        const size_t offset = (buffer.size() + 3) & ~size_t{3};
        buffer.resize(offset + length);
        index = bufferViews_.Next();
        JsonText& view = bufferViews_.json;
        view.BeginObject().Member("buffer", 0).Member("byteOffset", uint64_t{offset});
        view.Member("byteLength", uint64_t{length});
        if (target != 0) {
            view.Member("target", target);
        }
        view.EndObject();
        return buffer.data() + offset;
    }
    template <typename T>
    T* AddView(size_t count, int target, int64_t& index) {
        return reinterpret_cast<T*>(AddView(count * sizeof(T), target, index));
    }

    // An accessor of `count` elements of `type` in `view`; its members are open for more
    // (min, max, normalized) until EndObject.
    JsonText& BeginAccessor(int64_t view, int componentType, size_t count, const char* type,
                            size_t byteOffset = 0) {
        JsonText& accessor = accessors_.json;
        accessor.BeginObject().Member("bufferView", view);
        if (byteOffset != 0) {
            accessor.Member("byteOffset", uint64_t{byteOffset});
        }
        accessor.Member("componentType", componentType).Member("count", uint64_t{count});
        return accessor.Member("type", type);
    }

    // Whether a primitive of `material` is written; kNoMaterial is the collision mesh's.
    bool Writes(uint32_t material, bool merged) const {
        return material == kNoMaterial || merged || model_.materials[material].visible();
    }

    // The mesh as a glTF mesh: -1 when none of its primitives is written.
    int64_t AddMesh(const Mesh& mesh, bool merged) {
        std::vector<PrimitiveRef> primitives;
        AddMeshData(mesh, merged, primitives);
        return AddMeshEntry(mesh.name, primitives);
    }

    // Writes the vertices and indices of the mesh's primitives that are written, and appends
    // what a glTF primitive names of them to `primitives`.
    void AddMeshData(const Mesh& mesh, bool merged, std::vector<PrimitiveRef>& primitives) {
        std::vector<const Primitive*> written;
        for (const Primitive& primitive : mesh.primitives) {
            if (!primitive.indices.empty() && Writes(primitive.material, merged)) {
                written.push_back(&primitive);
            }
        }
        if (written.empty() || mesh.positions.empty()) {
            return;
        }
        const size_t count = mesh.positions.size();
        Vec3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
        Vec3 high{-low.x, -low.y, -low.z};
        int64_t view = -1;
        Vec3* points = AddView<Vec3>(count, kArrayBuffer, view);
        for (size_t i = 0; i < count; ++i) {
            const Vec3 p = YUp(mesh.positions[i]);
            points[i] = p;
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        const int64_t position = accessors_.Next();
        BeginAccessor(view, kFloat, count, "VEC3")
            .Key("min")
            .Numbers({low.x, low.y, low.z})
            .Key("max")
            .Numbers({high.x, high.y, high.z})
            .EndObject();

        Vec3* normals = AddView<Vec3>(count, kArrayBuffer, view);
        for (size_t i = 0; i < count; ++i) {
            normals[i] = YUp(mesh.normals[i]);
        }
        const int64_t normal = accessors_.Next();
        BeginAccessor(view, kFloat, count, "VEC3").EndObject();

        // Materials (and their textures) first: they write to other sections.
        std::vector<int64_t> materials;
        bool textured = false;
        for (const Primitive* primitive : written) {
            materials.push_back(primitive->material == kNoMaterial
                                    ? CollisionMaterial()
                                    : MaterialIndex(primitive->material));
            textured = textured || texturedMaterials_.count(materials.back()) != 0;
            asset_.triangles += primitive->triangleCount();
        }

        // Only for the primitives whose material has a texture: an attribute that no material
        // uses is one that a viewer uploads for nothing.
        int64_t texcoord = -1;
        if (textured) {
            // glTF's v runs down the picture; the file's up from its first stored row.
            Vec2* uvs = AddView<Vec2>(count, kArrayBuffer, view);
            for (size_t i = 0; i < count; ++i) {
                uvs[i] = {mesh.uvs[i].u, 1.0f - mesh.uvs[i].v};
            }
            texcoord = accessors_.Next();
            BeginAccessor(view, kFloat, count, "VEC2").EndObject();
        }

        int64_t colour = -1;
        if (options_.vertexColours && mesh.colours.size() == count) {
            // Opaque: the baked light darkens the base colour, it does not make it transparent.
            Colour* colours = AddView<Colour>(count, kArrayBuffer, view);
            for (size_t i = 0; i < count; ++i) {
                colours[i] = mesh.colours[i];
                colours[i].a = 255;
            }
            colour = accessors_.Next();
            BeginAccessor(view, kUnsignedByte, count, "VEC4")
                .Member("normalized", true)
                .EndObject();
        }

        // All the mesh's indices in one view, 16 bits wide where the vertices allow.
        const bool narrow = count <= 0xFFFF;
        const size_t indexBytes = narrow ? 2 : 4;
        size_t indexCount = 0;
        for (const Primitive* primitive : written) {
            indexCount += primitive->indices.size();
        }
        uint8_t* indices = AddView(indexCount * indexBytes, kElementArrayBuffer, view);
        for (const Primitive* primitive : written) {
            if (narrow) {
                for (uint32_t index : primitive->indices) {
                    const auto narrowed = static_cast<uint16_t>(index);
                    std::memcpy(indices, &narrowed, 2);
                    indices += 2;
                }
            } else {
                std::memcpy(indices, primitive->indices.data(), primitive->indices.size() * 4);
                indices += primitive->indices.size() * 4;
            }
        }
        std::vector<int64_t> indexAccessors;
        size_t offset = 0;
        for (const Primitive* primitive : written) {
            indexAccessors.push_back(accessors_.Next());
            BeginAccessor(view, narrow ? kUnsignedShort : kUnsignedInt, primitive->indices.size(),
                          "SCALAR", offset)
                .EndObject();
            offset += primitive->indices.size() * indexBytes;
        }
        for (size_t p = 0; p < written.size(); ++p) {
            const bool uses = texturedMaterials_.count(materials[p]) != 0;
            primitives.push_back(
                {position, normal, uses ? texcoord : -1, colour, indexAccessors[p], materials[p]});
        }
    }

    // A glTF mesh of the primitives; -1 for none.
    int64_t AddMeshEntry(const std::string& name, const std::vector<PrimitiveRef>& primitives) {
        if (primitives.empty()) {
            return -1;
        }
        const int64_t index = meshes_.Next();
        JsonText& json = meshes_.json;
        json.BeginObject().Member("name", name).Key("primitives").BeginArray();
        for (const PrimitiveRef& primitive : primitives) {
            json.BeginObject().Key("attributes").BeginObject();
            json.Member("POSITION", primitive.position).Member("NORMAL", primitive.normal);
            if (primitive.texcoord >= 0) {
                json.Member("TEXCOORD_0", primitive.texcoord);
            }
            if (primitive.colour >= 0) {
                json.Member("COLOR_0", primitive.colour);
            }
            json.EndObject().Member("indices", primitive.indices);
            if (primitive.material >= 0) {
                json.Member("material", primitive.material);
            }
            json.EndObject();
        }
        json.EndArray().EndObject();
        return index;
    }

    // The glTF material of a model material, made when first used.
    int64_t MaterialIndex(uint32_t index) {
        if (const auto found = materialIndex_.find(index); found != materialIndex_.end()) {
            return found->second;
        }
        const Material& material = model_.materials[index];
        // Textures first: they write to other sections.
        std::vector<int64_t> frames;
        for (uint32_t frame : material.frames) {
            if (const int64_t texture = TextureIndex(frame); texture >= 0) {
                frames.push_back(texture);
            }
        }
        float alpha = material.opacity;
        const char* alphaMode = nullptr;
        bool doubleSided = false;
        bool unlit = false;
        switch (material.method) {
            case RenderMethod::kMasked:
                // The crowns of trees are single sheets: seen from behind they must not vanish.
                alphaMode = "MASK";
                doubleSided = true;
                break;
            case RenderMethod::kTransparent:
                alphaMode = "BLEND";
                break;
            case RenderMethod::kAdditive:
            case RenderMethod::kSky:
                unlit = true;
                break;
            case RenderMethod::kInvisible:
                // Shown only on request: a faint veil, seen from both sides.
                alphaMode = "BLEND";
                doubleSided = true;
                alpha = 0.25f;
                break;
            case RenderMethod::kOpaque:
                break;
        }

        const int64_t added = materials_.Next();
        JsonText& json = materials_.json;
        json.BeginObject().Member("name", material.name);
        json.Key("pbrMetallicRoughness").BeginObject();
        json.Member("metallicFactor", 0).Member("roughnessFactor", 1);
        if (!frames.empty()) {
            json.Key("baseColorTexture").BeginObject().Member("index", frames.front()).EndObject();
            texturedMaterials_.insert(added);
        }
        if (alpha != 1.0f) {
            json.Key("baseColorFactor").Numbers({1, 1, 1, alpha});
        }
        json.EndObject();
        if (alphaMode != nullptr) {
            json.Member("alphaMode", alphaMode);
        }
        if (doubleSided) {
            json.Member("doubleSided", true);
        }
        if (unlit) {
            json.Key("extensions").BeginObject().Key(kUnlit).BeginObject().EndObject().EndObject();
            unlit_ = true;
        }
        json.Key("extras").BeginObject();
        json.Member("renderMethod", NameOf(material.method));
        json.Member("renderBits", material.renderBits);
        if (frames.size() > 1) {
            json.Key("frames").BeginArray();
            for (int64_t frame : frames) {
                json.Number(frame);
            }
            json.EndArray().Member("frameDelayMs", material.frameDelayMs);
        }
        json.EndObject().EndObject();
        materialIndex_.emplace(index, added);
        return added;
    }

    // The material of the collision mesh, made when first used: unlit and half transparent, so
    // that it shows where a walker is stopped without hiding the zone or fighting with it.
    int64_t CollisionMaterial() {
        if (collisionMaterial_ >= 0) {
            return collisionMaterial_;
        }
        collisionMaterial_ = materials_.Next();
        JsonText& json = materials_.json;
        json.BeginObject().Member("name", "COLLISION");
        json.Key("pbrMetallicRoughness").BeginObject();
        json.Key("baseColorFactor").Numbers({1, 0.25, 0.1, 0.5});
        json.Member("metallicFactor", 0).Member("roughnessFactor", 1).EndObject();
        json.Member("alphaMode", "BLEND").Member("doubleSided", true);
        json.Key("extensions").BeginObject().Key(kUnlit).BeginObject().EndObject().EndObject();
        json.Key("extras").BeginObject().Member("collision", true).EndObject();
        json.EndObject();
        unlit_ = true;
        ++collisionMaterials_;
        return collisionMaterial_;
    }

    // The glTF texture (and image) of a model texture, made when first used; -1 for one
    // without a PNG file (its encoding failed).
    int64_t TextureIndex(uint32_t index) {
        if (const auto found = textureIndex_.find(index); found != textureIndex_.end()) {
            return found->second;
        }
        if (index >= textures_.pngs.size() || textures_.pngs[index].empty()) {
            return -1;
        }
        const std::vector<uint8_t>& png = textures_.pngs[index];
        const std::string& name = textures_.names.at(index);
        int64_t view = -1;
        std::string file;
        if (options_.binary) {
            uint8_t* bytes = AddView(png.size(), 0, view);
            if (!png.empty()) {
                std::memcpy(bytes, png.data(), png.size());
            }
        } else {
            file = baseName_ + "_" + name + ".png";
            asset_.images.emplace_back(file, &png);
        }
        const int64_t image = images_.Next();
        JsonText& json = images_.json;
        json.BeginObject().Member("name", name);
        if (view >= 0) {
            json.Member("bufferView", view).Member("mimeType", "image/png");
        } else {
            json.Member("uri", UriOf(file));
        }
        json.EndObject();
        const int64_t added = gltfTextures_.Next();
        gltfTextures_.json.BeginObject().Member("sampler", 0).Member("source", image).EndObject();
        textureIndex_.emplace(index, added);
        ++asset_.textures;
        return added;
    }

    const ZoneModel& model_;
    const TextureFiles& textures_;
    const GltfOptions& options_;
    const std::string& baseName_;
    GltfAsset asset_;
    Section nodes_;
    Section meshes_;
    Section materials_;
    Section gltfTextures_;
    Section images_;
    Section accessors_;
    Section bufferViews_;
    Section lights_;
    std::map<uint32_t, int64_t> materialIndex_;
    std::map<uint32_t, int64_t> textureIndex_;
    std::set<int64_t> texturedMaterials_;  // glTF materials with a base colour texture
    int64_t collisionMaterial_ = -1;
    uint32_t collisionMaterials_ = 0;
    bool unlit_ = false;
};

}  // namespace

GltfAsset MakeGltf(const ZoneModel& model, const TextureFiles& textures, const GltfOptions& options,
                   const std::string& baseName) {
    return AssetBuilder(model, textures, options, baseName).Build();
}

namespace {

// The GLB's framing around the document and the buffer: a 12-byte header and the JSON chunk's
// header, the JSON padded with spaces, the BIN chunk's header, the buffer padded with zeros.
struct GlbFrame {
    std::array<uint32_t, 5> head{};  // file header and JSON chunk header
    std::array<uint32_t, 2> binHead{};
    std::array<uint8_t, 3> spaces{' ', ' ', ' '};
    std::array<uint8_t, 3> zeros{};
    size_t jsonPad = 0;
    size_t binPad = 0;
    bool hasBin = false;

    explicit GlbFrame(const GltfAsset& asset) {
        const size_t jsonLength = (asset.json.size() + 3) & ~size_t{3};
        const size_t binLength = (asset.buffer.size() + 3) & ~size_t{3};
        hasBin = !asset.buffer.empty();
        const size_t total = 12 + 8 + jsonLength + (hasBin ? 8 + binLength : 0);
        head = {0x46546C67, 2, static_cast<uint32_t>(total), static_cast<uint32_t>(jsonLength),
                0x4E4F534A};  // "glTF", version 2, length; the JSON chunk
        binHead = {static_cast<uint32_t>(binLength), 0x004E4942};  // "BIN\0"
        jsonPad = jsonLength - asset.json.size();
        binPad = binLength - asset.buffer.size();
    }

    std::vector<std::span<const uint8_t>> Pieces(const GltfAsset& asset) const {
        auto bytes = [](const auto& array) {
            return std::span(reinterpret_cast<const uint8_t*>(array.data()),
                             array.size() * sizeof(array[0]));
        };
        std::vector<std::span<const uint8_t>> pieces = {
            bytes(head),
            std::span(reinterpret_cast<const uint8_t*>(asset.json.data()), asset.json.size()),
            std::span(spaces).first(jsonPad)};
        if (hasBin) {
            pieces.insert(pieces.end(),
                          {bytes(binHead), asset.buffer, std::span(zeros).first(binPad)});
        }
        return pieces;
    }
};

}  // namespace

std::vector<uint8_t> GlbBytes(const GltfAsset& asset) {
    const GlbFrame frame(asset);
    std::vector<uint8_t> glb;
    for (const std::span<const uint8_t> piece : frame.Pieces(asset)) {
        glb.insert(glb.end(), piece.begin(), piece.end());
    }
    return glb;
}

OutputResult WriteGltf(const ZoneModel& model, const TextureFiles& textures,
                       const std::filesystem::path& target, const GltfOptions& options,
                       GltfAsset* written) {
    const std::string baseName = target.stem().string();
    GltfAsset asset = MakeGltf(model, textures, options, baseName);
    OutputSet files;
    const GlbFrame frame(asset);
    if (options.binary) {
        files.Add(target, frame.Pieces(asset));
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
