#include "gltf/gltf_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "gltf/asset_parts.h"
#include "gltf/json_text.h"
#include "io/output_set.h"

namespace veldmark {
namespace {

using gltf::AssetParts;
using gltf::kUnlit;
using gltf::PrimitiveRef;
using gltf::Section;
using gltf::YUp;

constexpr const char* kLights = "KHR_lights_punctual";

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

class AssetBuilder {
public:
    // A streamed builder holds no buffer: WriteBuffer fills it as it writes it, and the model
    // and the textures must live until then.
    AssetBuilder(const ZoneModel& model, const TextureFiles& textures, const GltfOptions& options,
                 const std::string& baseName, bool streamed)
        : model_(model),
          textures_(textures),
          options_(options),
          parts_(model.materials, textures,
                 {.binary = options.binary, .vertexColours = options.vertexColours}, baseName) {
        // The model's meshes live until the document is written: their vertices are copied
        // into the buffer then, on several threads.
        parts_.deferFills = true;
        parts_.streamed = streamed;
    }

    // The document, and the buffer unless it is streamed.
    GltfAsset Build() {
        if (!parts_.streamed) {
            ReserveBuffer();
        }
        // Room for the JSON of each mesh: a node, its accessors and views, a mesh entry.
        const size_t meshes = model_.meshes.size() + model_.objectModels.size();
        parts_.nodes.text.reserve(64 * meshes + 192 * model_.placements.size() +
                                  128 * model_.lights.size());
        parts_.meshes.text.reserve(256 * meshes);
        parts_.accessors.text.reserve(512 * meshes);
        parts_.bufferViews.text.reserve(384 * meshes);
        std::vector<int64_t> zoneChildren;
        for (const Mesh& mesh : model_.meshes) {
            if (const int64_t index = parts_.AddMesh(mesh, /*merged=*/false); index >= 0) {
                zoneChildren.push_back(AddNode(mesh.name, index));
                ++parts_.asset.nodes;
            }
        }
        // The merged meshes live as long as the builder: the buffer is filled from them.
        if (options_.invisible) {
            invisible_ = CollectSurfaces(model_, SurfaceKind::kInvisible, "invisible");
            if (const int64_t index = parts_.AddMesh(invisible_, true); index >= 0) {
                zoneChildren.push_back(AddNode(invisible_.name, index));
            }
        }
        if (const int64_t objects = AddObjects(); objects >= 0) {
            zoneChildren.push_back(objects);
        }
        if (const int64_t lights = AddLights(); lights >= 0) {
            zoneChildren.push_back(lights);
        }
        std::vector<int64_t> sceneNodes;
        sceneNodes.push_back(parts_.nodes.Next());
        JsonText& zone = parts_.nodes.json;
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
            collision_ = CollectSurfaces(model_, SurfaceKind::kCollision, "collision");
            if (const int64_t index = parts_.AddMesh(collision_, true); index >= 0) {
                sceneNodes.push_back(AddNode(collision_.name, index, /*collision=*/true));
            }
        }

        std::string& out = parts_.asset.json;
        out.reserve(parts_.nodes.text.size() + parts_.meshes.text.size() +
                    parts_.accessors.text.size() + parts_.bufferViews.text.size() + 4096);
        JsonText document(out);
        gltf::BeginDocument(document);
        document.Key("scenes").BeginArray().BeginObject();
        document.Member("name", options_.name).Key("nodes").BeginArray();
        for (int64_t node : sceneNodes) {
            document.Number(node);
        }
        document.EndArray().EndObject().EndArray();
        if (parts_.unlit() || lights_.count > 0) {
            document.Key("extensionsUsed").BeginArray();
            if (parts_.unlit()) {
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
        parts_.WriteParts(document);
        document.EndObject();
        return std::move(parts_.asset);
    }

    size_t bufferSize() const { return parts_.bufferSize(); }
    int WriteBuffer(int fd, uint64_t at, size_t length) const {
        return parts_.WriteBuffer(fd, at, length);
    }

private:
    // Room for every mesh's vertices and indices and every picture, at most.
    void ReserveBuffer() {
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
        parts_.asset.buffer.reserve(room);
    }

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
            children.push_back(parts_.nodes.Next());
            parts_.nodes.json.Raw(node);
        }
        parts_.asset.placements = static_cast<uint32_t>(children.size());
        return AddGroup("objects", children);
    }

    // Writes the model's mesh; the text its nodes begin with, or "-" for a model with nothing
    // to draw.
    std::string NodeStart(const ObjectModel& object) {
        std::vector<PrimitiveRef> primitives;
        for (const Mesh& part : object.meshes) {
            parts_.AddMeshData(part, /*merged=*/false, primitives);
        }
        const int64_t mesh = parts_.AddMeshEntry(object.name, primitives);
        if (mesh < 0) {
            return "-";
        }
        ++parts_.asset.objectMeshes;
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

            children.push_back(parts_.nodes.Next());
            JsonText& node = parts_.nodes.json;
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
        parts_.asset.lights = static_cast<uint32_t>(children.size());
        return AddGroup("lights", children);
    }

    // A node of `children` only; -1 for none.
    int64_t AddGroup(const char* name, const std::vector<int64_t>& children) {
        if (children.empty()) {
            return -1;
        }
        const int64_t index = parts_.nodes.Next();
        JsonText& node = parts_.nodes.json;
        node.BeginObject().Member("name", name).Key("children").BeginArray();
        for (int64_t child : children) {
            node.Number(child);
        }
        node.EndArray().EndObject();
        return index;
    }

    int64_t AddNode(const std::string& name, int64_t mesh, bool collision = false) {
        const int64_t index = parts_.nodes.Next();
        JsonText& node = parts_.nodes.json;
        node.BeginObject().Member("name", name).Member("mesh", mesh);
        if (collision) {
            node.Key("extras").BeginObject().Member("collision", true).EndObject();
        }
        node.EndObject();
        return index;
    }

    const ZoneModel& model_;
    const TextureFiles& textures_;
    const GltfOptions& options_;
    AssetParts parts_;
    Section lights_;
    Mesh invisible_;
    Mesh collision_;
};

}  // namespace

const char* CountNoun(GltfSkipKind kind) {
    switch (kind) {
        case GltfSkipKind::kTextureWithoutPng:
            return "textures written without an image";
    }
    return "skipped";
}

GltfAsset MakeGltf(const ZoneModel& model, const TextureFiles& textures, const GltfOptions& options,
                   const std::string& baseName) {
    return AssetBuilder(model, textures, options, baseName, /*streamed=*/false).Build();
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
    size_t binLength = 0;  // the buffer with its padding
    size_t binPad = 0;
    bool hasBin = false;

    GlbFrame(size_t jsonSize, size_t bufferSize) {
        const size_t jsonLength = (jsonSize + 3) & ~size_t{3};
        binLength = (bufferSize + 3) & ~size_t{3};
        hasBin = bufferSize > 0;
        const size_t total = 12 + 8 + jsonLength + (hasBin ? 8 + binLength : 0);
        head = {0x46546C67, 2, static_cast<uint32_t>(total), static_cast<uint32_t>(jsonLength),
                0x4E4F534A};  // "glTF", version 2, length; the JSON chunk
        binHead = {static_cast<uint32_t>(binLength), 0x004E4942};  // "BIN\0"
        jsonPad = jsonLength - jsonSize;
        binPad = binLength - bufferSize;
    }

    // Everything before the buffer's bytes.
    std::vector<std::span<const uint8_t>> Head(const std::string& json) const {
        auto bytes = [](const auto& array) {
            return std::span(reinterpret_cast<const uint8_t*>(array.data()),
                             array.size() * sizeof(array[0]));
        };
        std::vector<std::span<const uint8_t>> pieces = {
            bytes(head), std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()),
            std::span(spaces).first(jsonPad)};
        if (hasBin) {
            pieces.push_back(bytes(binHead));
        }
        return pieces;
    }
    static size_t SizeOf(const std::vector<std::span<const uint8_t>>& pieces) {
        size_t size = 0;
        for (const std::span<const uint8_t> piece : pieces) {
            size += piece.size();
        }
        return size;
    }

    std::vector<std::span<const uint8_t>> Pieces(const GltfAsset& asset) const {
        std::vector<std::span<const uint8_t>> pieces = Head(asset.json);
        if (hasBin) {
            pieces.insert(pieces.end(), {asset.buffer, std::span(zeros).first(binPad)});
        }
        return pieces;
    }
};

}  // namespace

std::vector<uint8_t> GlbBytes(const GltfAsset& asset) {
    const GlbFrame frame(asset.json.size(), asset.buffer.size());
    std::vector<uint8_t> glb;
    for (const std::span<const uint8_t> piece : frame.Pieces(asset)) {
        glb.insert(glb.end(), piece.begin(), piece.end());
    }
    return glb;
}

OutputResult WriteAsset(const GltfAsset& asset, const std::filesystem::path& target, bool binary) {
    OutputSet files;
    const GlbFrame frame(asset.json.size(), asset.buffer.size());
    if (binary) {
        files.Add(target, frame.Pieces(asset));
    } else {
        const std::filesystem::path folder = target.parent_path();
        files.Add(folder / (target.stem().string() + ".bin"), asset.buffer);
        for (const auto& [name, png] : asset.images) {
            files.Add(folder / name, *png);
        }
        files.Add(target, asset.json);  // last: it names the others
    }
    return files.Commit();
}

OutputResult WriteGlb(const GltfAsset& asset, std::unique_ptr<ReplacementFile> opened) {
    OutputSet files;
    const GlbFrame frame(asset.json.size(), asset.buffer.size());
    files.Add(std::move(opened), frame.Pieces(asset));
    return files.Commit();
}

Result<GltfReport, OutputError> WriteGltf(const ZoneModel& model, const TextureFiles& textures,
                                          const std::filesystem::path& target,
                                          const GltfOptions& options) {
    // The buffer is never held whole: it is filled as it is written, run by run, on threads.
    // The builder's parts keep the name by reference while the buffer is written.
    const std::string baseName = target.stem().string();
    AssetBuilder builder(model, textures, options, baseName, /*streamed=*/true);
    const GltfAsset asset = builder.Build();
    const size_t length = builder.bufferSize();
    auto buffer = [&builder](uint64_t at, size_t bytes) {
        return [&builder, at, bytes](std::FILE* file) {
            if (std::fflush(file) != 0) {
                return errno != 0 ? errno : EIO;
            }
            return builder.WriteBuffer(fileno(file), at, bytes);
        };
    };
    OutputSet files;
    // The head's spans point into the frame's words until the files are committed.
    const GlbFrame frame(asset.json.size(), length);
    if (options.binary) {
        std::vector<std::span<const uint8_t>> head = frame.Head(asset.json);
        const size_t before = GlbFrame::SizeOf(head);
        files.Add(target, std::move(head), buffer(before, frame.hasBin ? frame.binLength : 0));
    } else {
        const std::filesystem::path folder = target.parent_path();
        files.Add(folder / (target.stem().string() + ".bin"), {}, buffer(0, length));
        for (const auto& [name, png] : asset.images) {
            files.Add(folder / name, *png);
        }
        files.Add(target, asset.json);  // last: it names the others
    }
    if (OutputResult written = files.Commit(); !written.ok()) {
        return written;
    }
    return asset.report();
}

}  // namespace veldmark
