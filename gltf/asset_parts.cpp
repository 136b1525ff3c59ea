#include "gltf/asset_parts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace veldmark::gltf {
namespace {

constexpr int kLinear = 9729;
constexpr int kLinearMipmapLinear = 9987;
constexpr int kRepeat = 10497;
constexpr double kPlainGrey = 0.5;  // the colour of a masked material without its bitmap

}  // namespace

void BeginDocument(JsonText& document) {
    document.BeginObject();
    document.Key("asset").BeginObject();
    document.Member("version", "2.0").Member("generator", "Veldmark 1.1");
    document.EndObject();
    document.Member("scene", 0);
}

void WriteBufferView(JsonText& json, size_t offset, size_t length, int target) {
    json.BeginObject().Member("buffer", 0).Member("byteOffset", uint64_t{offset});
    json.Member("byteLength", uint64_t{length});
    if (target != 0) {
        json.Member("target", target);
    }
    json.EndObject();
}

JsonText& BeginAccessor(JsonText& json, int64_t view, int componentType, size_t count,
                        const char* type, size_t byteOffset) {
    json.BeginObject().Member("bufferView", view);
    if (byteOffset != 0) {
        json.Member("byteOffset", uint64_t{byteOffset});
    }
    json.Member("componentType", componentType).Member("count", uint64_t{count});
    return json.Member("type", type);
}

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

uint8_t* AssetParts::AddView(size_t length, int target, int64_t& index) {
    const size_t offset = AddViewAt(length, target, index);
    uint8_t* const room = RoomAt(offset, length);
    if (length > 0) {
        std::memset(room, 0, length);  // whoever fills it need not write every byte
    }
    return room;
}

uint8_t* AssetParts::AddRoom(size_t length, size_t& offset) {
    offset = TakeRoom(length);
    return RoomAt(offset, length);
}

uint8_t* AssetParts::RoomAt(size_t offset, size_t length) {
    if (!streamed) {
        return asset.buffer.data() + offset;
    }
    // The block's bytes stay where they are when blocks_ grows: the fill keeps their address.
    uint8_t* const block = blocks_.emplace_back(length).data();
    Fill(offset, length, 1, [block](uint8_t* out, size_t from, size_t to) {
        std::memcpy(out, block + from, to - from);
    });
    return block;
}

void AssetParts::FillViews() {
    if (!streamed) {
        fills_.FillInto(asset.buffer.data());
    }
}

size_t AssetParts::TakeRoom(size_t length) {
    const size_t offset = (bufferSize_ + 3) & ~size_t{3};
    if (!streamed) {
        UnclearedBytes& buffer = asset.buffer;
        buffer.resize(offset + length);
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(bufferSize_),
                  buffer.begin() + static_cast<std::ptrdiff_t>(offset), uint8_t{0});  // the padding
    }
    bufferSize_ = offset + length;
    return offset;
}

size_t AssetParts::AddViewAt(size_t length, int target, int64_t& index) {
    const size_t offset = TakeRoom(length);
    index = bufferViews.Next();
    WriteBufferView(bufferViews.json, offset, length, target);
    return offset;
}

JsonText& AssetParts::BeginAccessor(int64_t view, int componentType, size_t count, const char* type,
                                    size_t byteOffset) {
    return gltf::BeginAccessor(accessors.json, view, componentType, count, type, byteOffset);
}

void AssetParts::AddMeshData(const Mesh& mesh, bool merged, std::vector<PrimitiveRef>& primitives,
                             const std::vector<uint16_t>* joints, size_t jointCount) {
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
    // Each piece of a view is copied with memcpy: the buffer's views need not be aligned.
    Fill(AddViewAt(count * sizeof(Vec3), kArrayBuffer, view), count, sizeof(Vec3),
         [&mesh](uint8_t* out, size_t from, size_t to) {
             for (size_t i = from; i < to; ++i) {
                 const Vec3 p = YUp(mesh.positions[i]);
                 std::memcpy(out + (i - from) * sizeof(Vec3), &p, sizeof p);
             }
         });
    for (size_t i = 0; i < count; ++i) {
        const Vec3 p = YUp(mesh.positions[i]);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const int64_t position = accessors.Next();
    BeginAccessor(view, kFloat, count, "VEC3")
        .Key("min")
        .Numbers({low.x, low.y, low.z})
        .Key("max")
        .Numbers({high.x, high.y, high.z})
        .EndObject();

    Fill(AddViewAt(count * sizeof(Vec3), kArrayBuffer, view), count, sizeof(Vec3),
         [&mesh](uint8_t* out, size_t from, size_t to) {
             for (size_t i = from; i < to; ++i) {
                 const Vec3 n = YUp(mesh.normals[i]);
                 std::memcpy(out + (i - from) * sizeof(Vec3), &n, sizeof n);
             }
         });
    const int64_t normal = accessors.Next();
    BeginAccessor(view, kFloat, count, "VEC3").EndObject();

    // The materials (and their textures) of the primitives; texture coordinates only for a
    // mesh with a textured one, each primitive naming them only when its material is.
    std::vector<int64_t> materials;
    bool textured = false;
    for (const Primitive* primitive : written) {
        materials.push_back(primitive->material == kNoMaterial
                                ? CollisionMaterial()
                                : MaterialIndex(primitive->material));
        textured = textured || texturedMaterials_.contains(materials.back());
        asset.triangles += primitive->triangleCount();
    }
    int64_t texcoord = -1;
    if (textured) {
        // glTF's v runs down the picture; the file's up from its first stored row.
        Fill(AddViewAt(count * sizeof(Vec2), kArrayBuffer, view), count, sizeof(Vec2),
             [&mesh](uint8_t* out, size_t from, size_t to) {
                 for (size_t i = from; i < to; ++i) {
                     const Vec2 uv{mesh.uvs[i].u, 1.0f - mesh.uvs[i].v};
                     std::memcpy(out + (i - from) * sizeof(Vec2), &uv, sizeof uv);
                 }
             });
        texcoord = accessors.Next();
        BeginAccessor(view, kFloat, count, "VEC2").EndObject();
    }

    int64_t colour = -1;
    if (options_.vertexColours && mesh.colours.size() == count) {
        // Opaque: the baked light darkens the base colour, it does not make it transparent.
        Fill(AddViewAt(count * sizeof(Colour), kArrayBuffer, view), count, sizeof(Colour),
             [&mesh](uint8_t* out, size_t from, size_t to) {
                 for (size_t i = from; i < to; ++i) {
                     Colour c = mesh.colours[i];
                     c.a = 255;
                     std::memcpy(out + (i - from) * sizeof(Colour), &c, sizeof c);
                 }
             });
        colour = accessors.Next();
        BeginAccessor(view, kUnsignedByte, count, "VEC4").Member("normalized", true).EndObject();
    }

    int64_t jointAccessor = -1;
    int64_t weightAccessor = -1;
    if (joints != nullptr && joints->size() == count) {
        // Each vertex has one joint and all its weight: the other three are joint 0 at weight 0.
        if (jointCount <= 256) {
            uint8_t* four = AddView(count * 4, kArrayBuffer, view);
            std::memset(four, 0, count * 4);
            for (size_t i = 0; i < count; ++i) {
                four[i * 4] = static_cast<uint8_t>((*joints)[i]);
            }
            jointAccessor = accessors.Next();
            BeginAccessor(view, kUnsignedByte, count, "VEC4").EndObject();
        } else {
            uint16_t* four = AddView<uint16_t>(count * 4, kArrayBuffer, view);
            std::memset(four, 0, count * 8);
            for (size_t i = 0; i < count; ++i) {
                four[i * 4] = (*joints)[i];
            }
            jointAccessor = accessors.Next();
            BeginAccessor(view, kUnsignedShort, count, "VEC4").EndObject();
        }
        uint8_t* weights = AddView(count * 4, kArrayBuffer, view);
        std::memset(weights, 0, count * 4);
        for (size_t i = 0; i < count; ++i) {
            weights[i * 4] = 255;
        }
        weightAccessor = accessors.Next();
        BeginAccessor(view, kUnsignedByte, count, "VEC4").Member("normalized", true).EndObject();
    }

    // All the mesh's indices in one view, 16 bits wide where the vertices allow.
    const bool narrow = count <= 0xFFFF;
    const size_t indexBytes = narrow ? 2 : 4;
    size_t indexCount = 0;
    for (const Primitive* primitive : written) {
        indexCount += primitive->indices.size();
    }
    size_t at = AddViewAt(indexCount * indexBytes, kElementArrayBuffer, view);
    for (const Primitive* primitive : written) {
        const auto& from = primitive->indices;
        if (narrow) {
            Fill(at, from.size(), 2, [&from](uint8_t* out, size_t first, size_t end) {
                for (size_t i = first; i < end; ++i) {
                    const auto narrowed = static_cast<uint16_t>(from[i]);
                    std::memcpy(out + (i - first) * 2, &narrowed, 2);
                }
            });
        } else {
            Fill(at, from.size(), 4, [&from](uint8_t* out, size_t first, size_t end) {
                std::memcpy(out, from.data() + first, (end - first) * 4);
            });
        }
        at += from.size() * indexBytes;
    }
    if (!deferFills) {
        FillViews();
    }
    std::vector<int64_t> indexAccessors;
    size_t offset = 0;
    for (const Primitive* primitive : written) {
        indexAccessors.push_back(accessors.Next());
        BeginAccessor(view, narrow ? kUnsignedShort : kUnsignedInt, primitive->indices.size(),
                      "SCALAR", offset)
            .EndObject();
        offset += primitive->indices.size() * indexBytes;
    }

    for (size_t p = 0; p < written.size(); ++p) {
        const bool uses = texturedMaterials_.contains(materials[p]);
        primitives.push_back({position, normal, uses ? texcoord : -1, colour, indexAccessors[p],
                              materials[p], jointAccessor, weightAccessor});
    }
}

int64_t AssetParts::AddMeshEntry(const std::string& name,
                                 const std::vector<PrimitiveRef>& primitives) {
    if (primitives.empty()) {
        return -1;
    }
    const int64_t index = meshes.Next();
    JsonText& json = meshes.json;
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
        if (primitive.joints >= 0) {
            json.Member("JOINTS_0", primitive.joints).Member("WEIGHTS_0", primitive.weights);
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

const std::vector<uint32_t>& AssetParts::PictureIds() {
    if (!pictureIdsMade_) {
        pictureIdsMade_ = true;
        std::unordered_map<std::string_view, uint32_t> first;
        pictureIds_.reserve(textures_.pngs.size());
        for (uint32_t t = 0; t < textures_.pngs.size(); ++t) {
            const std::vector<uint8_t>& png = textures_.pngs[t];
            const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
            pictureIds_.push_back(first.emplace(bytes, t).first->second);
        }
        // Last, for a frame without a picture: that of no bytes.
        pictureIds_.push_back(
            first.emplace(std::string_view(), textures_.pngs.size()).first->second);
    }
    return pictureIds_;
}

AssetParts::Look AssetParts::LookOf(const Material& material) {
    const std::vector<uint32_t>& ids = PictureIds();
    Look look{material.method, material.opacity, material.frameFiles, {}, material.frameDelayMs};
    for (uint32_t frame : material.frames) {
        // A frame without a picture looks like one whose PNG is empty.
        look.pictures.push_back(frame < textures_.pngs.size() ? ids[frame] : ids.back());
    }
    return look;
}

int64_t AssetParts::MaterialIndex(uint32_t index) {
    if (const auto found = materialIndex_.find(index); found != materialIndex_.end()) {
        return found->second;
    }
    const Material& material = materials_[index];
    // Materials that look the same are one: a file of models repeats a material in every
    // model that uses it (FAYSIGNBK_MDF 18 times). The names of all of them are in extras. A
    // material with texture variants of its own stays alone.
    if (looks_.empty()) {
        for (uint32_t m = 0; m < materials_.size(); ++m) {
            if (variants.count(m) == 0) {
                looks_[LookOf(materials_[m])].push_back(m);
            }
        }
    }
    static const std::vector<uint32_t> kAlone;
    const std::vector<uint32_t>& alike =
        variants.count(index) == 0 ? looks_[LookOf(material)] : kAlone;
    for (uint32_t other : alike) {
        if (const auto made = materialIndex_.find(other); made != materialIndex_.end()) {
            materialIndex_.emplace(index, made->second);
            return made->second;
        }
    }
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
            // Fire and glows: blended by the texels' alpha, their brightness (Texture::glow),
            // so that their black is clear and no card shows; seen from both sides.
            alphaMode = "BLEND";
            doubleSided = true;
            unlit = true;
            break;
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

    const int64_t added = materialSection_.Next();
    JsonText& json = materialSection_.json;
    json.BeginObject().Member("name", material.name);
    json.Key("pbrMetallicRoughness").BeginObject();
    json.Member("metallicFactor", 0).Member("roughnessFactor", 1);
    if (!frames.empty()) {
        json.Key("baseColorTexture").BeginObject().Member("index", frames.front()).EndObject();
        texturedMaterials_.insert(added);
    }
    if (frames.empty() && material.method == RenderMethod::kMasked) {
        // Its bitmap could not be had: a plain grey, not a white that glares, still masked.
        json.Key("baseColorFactor").Numbers({kPlainGrey, kPlainGrey, kPlainGrey, alpha});
    } else if (alpha != 1.0f) {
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
    if (alike.size() > 1) {
        json.Key("materials").BeginArray();
        for (uint32_t other : alike) {
            json.String(materials_[other].name);
        }
        json.EndArray();
    }
    if (const auto found = variants.find(index); found != variants.end()) {
        json.Key("variants").BeginArray();
        for (const std::string& variant : found->second) {
            json.String(variant);
        }
        json.EndArray();
    }
    json.EndObject().EndObject();
    materialIndex_.emplace(index, added);
    return added;
}

int64_t AssetParts::CollisionMaterial() {
    if (collisionMaterial_ >= 0) {
        return collisionMaterial_;
    }
    collisionMaterial_ = materialSection_.Next();
    JsonText& json = materialSection_.json;
    json.BeginObject().Member("name", "COLLISION");
    json.Key("pbrMetallicRoughness").BeginObject();
    json.Key("baseColorFactor").Numbers({1, 0.25, 0.1, 0.5});
    json.Member("metallicFactor", 0).Member("roughnessFactor", 1).EndObject();
    json.Member("alphaMode", "BLEND").Member("doubleSided", true);
    json.Key("extensions").BeginObject().Key(kUnlit).BeginObject().EndObject().EndObject();
    json.Key("extras").BeginObject().Member("collision", true).EndObject();
    json.EndObject();
    unlit_ = true;
    return collisionMaterial_;
}

int64_t AssetParts::TextureIndex(uint32_t index) {
    if (const auto found = textureIndex_.find(index); found != textureIndex_.end()) {
        return found->second;
    }
    if (index >= textures_.pngs.size()) {
        return -1;
    }
    if (textures_.pngs[index].empty()) {
        // Told once a texture, however many materials use it.
        textureIndex_.emplace(index, -1);
        asset.skipped.Add(GltfSkipKind::kTextureWithoutPng, 1, [&] {
            return Format(
                "texture %u (%s): its PNG could not be encoded; its materials are "
                "written without an image",
                index, textures_.names.at(index).c_str());
        });
        return -1;
    }
    const std::vector<uint8_t>& png = textures_.pngs[index];
    const std::string& name = textures_.names.at(index);
    int64_t view = -1;
    std::string file;
    if (options_.binary) {
        Fill(AddViewAt(png.size(), 0, view), png.size(), 1,
             [&png](uint8_t* out, size_t from, size_t to) {
                 std::memcpy(out, png.data() + from, to - from);
             });
    } else {
        file = baseName_ + "_" + name + ".png";
        asset.images.emplace_back(file, &png);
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
    const int64_t added = textureSection_.Next();
    textureSection_.json.BeginObject().Member("sampler", 0).Member("source", image).EndObject();
    textureIndex_.emplace(index, added);
    ++asset.textures;
    return added;
}

size_t AssetParts::TextSize() const {
    size_t size = 0;
    for (const Section* section : {&nodes, &meshes, &materialSection_, &textureSection_, &images_,
                                   &accessors, &bufferViews}) {
        size += section->size() + 16;
    }
    return size;
}

void AssetParts::WriteParts(JsonText& document,
                            std::initializer_list<std::pair<const char*, Section*>> more) {
    FillViews();
    if (textures_.names.size() > 0 && images_.count > 0) {
        document.Key("samplers").BeginArray().BeginObject();
        document.Member("magFilter", kLinear).Member("minFilter", kLinearMipmapLinear);
        document.Member("wrapS", kRepeat).Member("wrapT", kRepeat);
        document.EndObject().EndArray();
    }
    if (bufferSize_ > 0) {
        document.Key("buffers").BeginArray().BeginObject();
        document.Member("byteLength", uint64_t{bufferSize_});
        if (!options_.binary) {
            document.Member("uri", UriOf(baseName_ + ".bin"));
        }
        document.EndObject().EndArray();
    }
    // The sections, each a finished array, after their keys.
    auto write = [&document](const char* key, Section* section) {
        if (section->count == 0) {
            return;
        }
        if (section->adopted.empty()) {
            section->json.EndArray();
            document.Key(key).Raw(section->text);
            return;
        }
        // Its own elements after its '[', then each adopted one's after theirs, one array.
        std::vector<std::string_view> pieces = {section->text};
        bool more = section->text.size() > 1;
        for (const std::string& adopted : section->adopted) {
            if (more) {
                pieces.push_back(",");
            }
            pieces.push_back(std::string_view(adopted).substr(1));
            more = true;
        }
        pieces.push_back("]");
        document.Key(key).Raw(pieces);
    };
    for (auto [key, section] : {std::pair<const char*, Section*>{"nodes", &nodes},
                                {"meshes", &meshes},
                                {"materials", &materialSection_},
                                {"textures", &textureSection_},
                                {"images", &images_},
                                {"accessors", &accessors},
                                {"bufferViews", &bufferViews}}) {
        write(key, section);
    }
    for (auto [key, section] : more) {
        write(key, section);
    }
    asset.materials = static_cast<uint32_t>(materialSection_.count);
}

}  // namespace veldmark::gltf
