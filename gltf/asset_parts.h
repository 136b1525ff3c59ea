#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/uncleared_bytes.h"
#include "gltf/buffer_fills.h"
#include "gltf/gltf_writer.h"
#include "gltf/json_text.h"
#include "model/surfaces.h"
#include "model/zone_model.h"

// What every glTF asset of this project is made of, shared by the zone's writer and the
// characters' writer: the sections of the document, the binary buffer and its views, meshes
// with their accessors, and materials with their textures, each written once when first used.
namespace veldmark::gltf {

// glTF's numbers for what the writers use.
inline constexpr int kFloat = 5126;
inline constexpr int kUnsignedByte = 5121;
inline constexpr int kUnsignedShort = 5123;
inline constexpr int kUnsignedInt = 5125;
inline constexpr int kArrayBuffer = 34962;
inline constexpr int kElementArrayBuffer = 34963;
inline constexpr const char* kUnlit = "KHR_materials_unlit";

// Z up to y up: a rotation of -90 degrees about x, exact in floating point.
inline Vec3 YUp(const Vec3& p) {
    return {p.x, p.z, -p.y};
}

// The same rotation of a rotation: its axis turns as points do.
inline Quaternion YUp(const Quaternion& q) {
    return {q.x, q.z, -q.y, q.w};
}

// The letters a URI keeps; every other byte is written %XX.
std::string UriOf(const std::string& name);

// The document's first members, the same in every asset Veldmark writes: the asset's version
// and generator, and its default scene (the first).
void BeginDocument(JsonText& document);

// A buffer view of `length` bytes at `offset` of buffer 0, for `target` (0 for none).
void WriteBufferView(JsonText& json, size_t offset, size_t length, int target);
// An accessor of `count` elements of `type` in `view`; its members are open for more (min,
// max, normalized) until EndObject.
JsonText& BeginAccessor(JsonText& json, int64_t view, int componentType, size_t count,
                        const char* type, size_t byteOffset = 0);

// What a glTF primitive names: its accessors and its material (-1 for none).
struct PrimitiveRef {
    int64_t position;
    int64_t normal;
    int64_t texcoord;  // -1 for a primitive of an untextured material
    int64_t colour;
    int64_t indices;
    int64_t material;
    int64_t joints = -1;   // JOINTS_0 of a skinned mesh
    int64_t weights = -1;  // WEIGHTS_0
};

// One top-level array of the document (nodes, meshes, accessors...), written as it grows.
struct Section {
    Section() { json.BeginArray(); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    // The index of the element about to be written.
    int64_t Next() { return count++; }

    // The `elements` that another section wrote (its text, '[' first), to follow this one's own
    // in the document, taken whole rather than copied: none of its own may follow them.
    void Adopt(std::string elements, int64_t elementCount) {
        if (elementCount > 0) {
            adopted.push_back(std::move(elements));
            count += elementCount;
        }
    }
    // The length of the text, adopted or its own.
    size_t size() const {
        size_t size = text.size();
        for (const std::string& more : adopted) {
            size += more.size();
        }
        return size;
    }

    std::string text;
    JsonText json{text};
    int64_t count = 0;
    std::vector<std::string> adopted;
};

struct PartsOptions {
    bool binary = true;          // the pictures in the buffer; otherwise files beside it
    bool vertexColours = false;  // COLOR_0 where a mesh has colours
};

class AssetParts {
public:
    AssetParts(const std::vector<Material>& materials, const TextureFiles& textures,
               const PartsOptions& options, const std::string& baseName)
        : materials_(materials), textures_(textures), options_(options), baseName_(baseName) {}

    // Makes room for `length` bytes at a multiple of 4 and a buffer view of them, cleared; the
    // room is to be filled before the next view is made. In a streamed buffer the room is a
    // block of its own, copied when the buffer is written.
    uint8_t* AddView(size_t length, int target, int64_t& index);
    template <typename T>
    T* AddView(size_t count, int target, int64_t& index) {
        return reinterpret_cast<T*>(AddView(count * sizeof(T), target, index));
    }

    // Room for `length` bytes at a multiple of 4 and a buffer view of them, as AddView; its
    // offset in the buffer, for a view that Fill fills later.
    size_t AddViewAt(size_t length, int target, int64_t& index);
    // Room for `length` bytes at a multiple of 4, not cleared, and no view: for views that the
    // caller writes itself (WriteBufferView), all of whose bytes it fills; the room's offset
    // in the buffer goes to `offset`. In a streamed buffer the room is a block of its own.
    uint8_t* AddRoom(size_t length, size_t& offset);
    // Fills the `count` elements of `elementSize` bytes of the view at `offset` later, in pieces
    // on several threads: by FillViews, or as a streamed buffer is written. Every element's bytes
    // depend on that element alone.
    void Fill(size_t offset, size_t count, size_t elementSize, BufferFills::Piece piece) {
        fills_.Add(offset, count, elementSize, std::move(piece));
    }
    // Fills what Fill was given, on up to one thread a core the process may run on; the data
    // it reads must live until then. WriteParts calls it first, unless the buffer is streamed.
    void FillViews();

    // With meshes that live until WriteParts, AddMeshData leaves their vertices and indices to
    // FillViews; otherwise it fills them before it returns.
    bool deferFills = false;
    // A streamed buffer is never held: asset.buffer stays empty, the views only take their
    // places, and WriteBuffer fills them as it writes them. Every fill is deferred then, and what
    // the fills read must live until WriteBuffer.
    bool streamed = false;

    // The buffer's length (asset.buffer's size unless it is streamed).
    size_t bufferSize() const { return bufferSize_; }
    // Writes a streamed buffer's bytes [0, length) to `fd` from its offset `at` on, zeros past
    // its end: 0, or the errno of the write that failed.
    int WriteBuffer(int fd, uint64_t at, size_t length) const {
        return fills_.WriteTo(fd, at, length);
    }

    // An accessor of `count` elements of `type` in `view`; its members are open for more
    // (min, max, normalized) until EndObject.
    JsonText& BeginAccessor(int64_t view, int componentType, size_t count, const char* type,
                            size_t byteOffset = 0);

    // Whether a primitive of `material` is written; kNoMaterial is the collision mesh's.
    bool Writes(uint32_t material, bool merged) const {
        return material == kNoMaterial || merged || materials_[material].visible();
    }

    // Writes the vertices and indices of the mesh's primitives that are written, and appends
    // what a glTF primitive names of them to `primitives`. With `joints` (one a vertex, each
    // below `jointCount`), the mesh is skinned: JOINTS_0 names its joint and WEIGHTS_0 gives
    // it all the weight.
    void AddMeshData(const Mesh& mesh, bool merged, std::vector<PrimitiveRef>& primitives,
                     const std::vector<uint16_t>* joints = nullptr, size_t jointCount = 0);
    // A glTF mesh of the primitives; -1 for none.
    int64_t AddMeshEntry(const std::string& name, const std::vector<PrimitiveRef>& primitives);
    // The mesh as a glTF mesh: -1 when none of its primitives is written.
    int64_t AddMesh(const Mesh& mesh, bool merged) {
        std::vector<PrimitiveRef> primitives;
        AddMeshData(mesh, merged, primitives);
        return AddMeshEntry(mesh.name, primitives);
    }

    // The glTF material of a model material, made when first used, and shared by the model
    // materials that look the same (textures, frame delay, method and opacity), whose names
    // its extras list ("materials").
    int64_t MaterialIndex(uint32_t index);

    // Per model material, the names of its texture variants, listed in its extras
    // ("variants") when it is made.
    std::map<uint32_t, std::vector<std::string>> variants;

    // The document's members after its scenes and extensions: the sampler, the buffer and
    // every section with something in it, `more` after the shared ones.
    void WriteParts(JsonText& document,
                    std::initializer_list<std::pair<const char*, Section*>> more = {});

    // The length of the sections' text so far: room for the document that holds them.
    size_t TextSize() const;

    bool unlit() const { return unlit_; }
    const TextureFiles& textures() const { return textures_; }

    GltfAsset asset;
    Section nodes;
    Section meshes;
    Section accessors;
    Section bufferViews;

private:
    // The material of the collision mesh, made when first used: unlit and half transparent, so
    // that it shows where a walker is stopped without hiding the zone or fighting with it.
    int64_t CollisionMaterial();
    int64_t TextureIndex(uint32_t index);
    // What makes two model materials one glTF material: the same bitmaps named, the same
    // pictures decoded from them (the same PNG bytes) and frame delay, drawn the same way with
    // the same opacity. Untextured materials whose bitmaps differ stay apart: with their bitmaps
    // they would look different.
    struct Look {
        RenderMethod method;
        float opacity;
        std::vector<std::string> files;
        std::vector<uint32_t> pictures;  // PictureIds() of the frames
        uint32_t frameDelayMs;
        auto operator<=>(const Look&) const = default;
    };
    Look LookOf(const Material& material);
    // For each texture, the first texture whose PNG bytes are the same, then that of no bytes;
    // made once, when the first material is written, so that each picture's bytes are looked
    // at once and not again for every material that shows it.
    const std::vector<uint32_t>& PictureIds();

    const std::vector<Material>& materials_;
    const TextureFiles& textures_;
    const PartsOptions options_;
    const std::string& baseName_;
    Section materialSection_;
    Section textureSection_;
    Section images_;
    std::map<uint32_t, int64_t> materialIndex_;    // several model materials may share one
    std::map<Look, std::vector<uint32_t>> looks_;  // the model materials that look alike
    std::vector<uint32_t> pictureIds_;
    bool pictureIdsMade_ = false;
    std::map<uint32_t, int64_t> textureIndex_;
    std::set<int64_t> texturedMaterials_;  // glTF materials with a base colour texture
    int64_t collisionMaterial_ = -1;
    bool unlit_ = false;
    // Room at the buffer's end: its offset.
    size_t TakeRoom(size_t length);
    // The bytes of room taken at `offset`: the buffer's, or a new block that fills it.
    uint8_t* RoomAt(size_t offset, size_t length);
    BufferFills fills_;
    size_t bufferSize_ = 0;
    std::vector<UnclearedBytes> blocks_;  // the views AddView made in a streamed buffer
};

}  // namespace veldmark::gltf
