// The text of the corners of the leaf being written, made once for each distinct corner. The
// triangles of a mesh share their corners: in the real zone, 71% of all corners come again
// within their leaf, and are copied from here instead of being formatted again.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scene/fixed_text.h"
#include "scene/leaf_triangles.h"

namespace veldmark {

// Copies a string literal, without its NUL, to `out`; returns the end of the copy.
template <size_t N>
char* PutLiteral(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// The text of a point with `kSeparator` between its numbers, "x<sep>y<sep>z", as the tree's
// writers put it: a PointText for the caches below.
template <char kSeparator>
struct SeparatedPoint {
    // The longest text: three numbers and two separators.
    static constexpr size_t kLongest = 3 * (kFixedTextMax - 1) + 2;

    static char* Put(char* out, const Vec3& point) {
        char* end = WriteFixed6(out, point.x);
        *end++ = kSeparator;
        end = WriteFixed6(end, point.y);
        *end++ = kSeparator;
        return WriteFixed6(end, point.z);
    }
};

// Corners by the bits of their coordinates, so that the text is always what formatting gives.
// `PointText` has `static char* Put(char* out, const Vec3&)`, which writes at most
// `PointText::kLongest` bytes, never none.
template <typename PointText>
class PointTexts {
public:
    // Forgets the last leaf's corners and makes room for a leaf of `triangles` triangles.
    void BeginLeaf(size_t triangles) {
        const size_t slots = std::bit_ceil(std::max<size_t>(16, 2 * 3 * triangles));
        if (slots_.size() < slots) {
            slots_.resize(slots);
        }
        mask_ = slots - 1;
        std::fill_n(slots_.begin(), slots, Slot{});
        texts_.clear();
    }

    // Writes the corner's text at `out`, which has room for PointText::kLongest bytes.
    char* Put(char* out, const Vec3& point) {
        Key key;
        std::memcpy(key.bits, &point, sizeof key.bits);
        size_t at = Hash(key) & mask_;
        while (slots_[at].length != 0) {
            const Slot& slot = slots_[at];
            if (slot.key == key) {
                std::memcpy(out, texts_.data() + slot.text, slot.length);
                return out + slot.length;
            }
            at = (at + 1) & mask_;
        }
        char* const end = PointText::Put(out, point);
        const auto length = static_cast<uint32_t>(end - out);
        slots_[at] = {key, static_cast<uint32_t>(texts_.size()), length};
        texts_.insert(texts_.end(), out, end);
        return end;
    }

private:
    struct Key {
        uint32_t bits[3];
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key{};
        uint32_t text = 0;    // where its text starts in texts_
        uint32_t length = 0;  // 0: an empty slot (no corner's text is empty)
    };
    static size_t Hash(const Key& key) {
        uint64_t hash = (uint64_t{key.bits[0]} << 32 | key.bits[1]) * 0x9E3779B97F4A7C15ull;
        hash ^= key.bits[2] * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(hash ^ (hash >> 29));
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    std::vector<char> texts_;
};

// The text of the vertices of the mesh that the leaf being written views, made once for each
// vertex it uses: by the vertex's number, which is cheaper than looking its point up.
template <typename PointText>
class VertexTexts {
public:
    void BeginLeaf(const LeafTriangles::MeshView& mesh) {
        mesh_ = &mesh;
        slots_.assign(mesh.vertices.size(), Slot{});
        texts_.clear();
    }

    char* Put(char* out, uint16_t vertex) {
        Slot& slot = slots_[vertex];
        if (slot.length != 0) {
            std::memcpy(out, texts_.data() + slot.text, slot.length);
            return out + slot.length;
        }
        char* const end =
            PointText::Put(out, PlaceVertex(mesh_->centre, mesh_->scale, mesh_->vertices[vertex]));
        slot = {static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(end - out)};
        texts_.insert(texts_.end(), out, end);
        return end;
    }

private:
    struct Slot {
        uint32_t text = 0;
        uint32_t length = 0;  // 0: not made yet
    };
    const LeafTriangles::MeshView* mesh_ = nullptr;
    std::vector<Slot> slots_;
    std::vector<char> texts_;
};

// The corner texts of a writer: by vertex for a leaf that views a mesh, by point otherwise.
template <typename PointText>
struct CornerTexts {
    PointTexts<PointText> points;
    VertexTexts<PointText> vertices;

    // Forgets the last leaf's corners; `triangles` of `leaf` are to be written.
    void BeginLeaf(const LeafTriangles& leaf, size_t triangles) {
        if (const auto* mesh = leaf.mesh()) {
            vertices.BeginLeaf(*mesh);
        } else {
            points.BeginLeaf(triangles);
        }
    }

    // Writes triangle `index` of `leaf` (which began), calling `put(out, corner)` with a
    // function `corner(out, k)` that writes the text of its point k.
    template <typename Put>
    char* PutTriangle(char* out, const LeafTriangles& leaf, size_t index, Put&& put) {
        if (const auto* mesh = leaf.mesh()) {
            const MeshPolygon polygon = mesh->Polygon(index);
            const uint16_t vertex[3] = {polygon.vertex1, polygon.vertex2, polygon.vertex3};
            return put(out, [&](char* at, int k) { return vertices.Put(at, vertex[k]); });
        }
        const Triangle triangle = leaf[index];
        return put(out, [&](char* at, int k) { return points.Put(at, triangle[k]); });
    }
};

}  // namespace veldmark
