#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/zone_model.h"

namespace veldmark {

class GroupText;

// A polyface mesh (a POLYLINE of flag 64): its vertices, each distinct corner once, and its
// faces, three vertex numbers each (from 1), on one layer.
struct PolyfaceMesh {
    // The most vertices and faces of one mesh: its counts (groups 71 and 72) and a face's vertex
    // numbers (71 to 73) are 16-bit integers, signed (a negative number hides an edge).
    static constexpr uint32_t kMost = 32767;

    uint32_t layer = 0;  // of the layer table
    std::vector<Vec3> vertices;
    std::vector<std::array<uint16_t, 3>> faces;

    // The POLYLINE, a VERTEX for each vertex and each face, the SEQEND.
    uint64_t handles() const { return 2 + vertices.size() + faces.size(); }
};

// Gathers triangles into polyface meshes, one for each layer, in the order of their layers'
// first triangles; a layer whose triangles pass a mesh's limits goes on in another mesh.
// Corners are the same vertex when their coordinates are the same bits.
class PolyfaceBuilder {
public:
    void Add(uint32_t layer, const Vec3& a, const Vec3& b, const Vec3& c);
    std::vector<PolyfaceMesh> Take();

private:
    struct Bits {
        uint32_t bits[3];
        bool operator==(const Bits&) const = default;
    };
    struct BitsHash {
        size_t operator()(const Bits& key) const;
    };
    // The mesh a layer's triangles go to now, and its vertices by their bits.
    struct Open {
        size_t mesh = 0;
        std::unordered_map<Bits, uint16_t, BitsHash> numbers;
    };

    std::vector<PolyfaceMesh> meshes_;
    std::unordered_map<uint32_t, Open> open_;
};

// How a mesh's coordinates are written: the plain OBJ's fixed-point text ("%f"), as the zone's
// 3DFACEs have theirs, or each float's shortest text, as the blocks' have.
enum class VertexText { kFixed, kShortest };

// Writes `mesh` on layer `layer` with handles from `handle` on, owned by the block record
// `owner`, as AutoCAD writes a polyface mesh: the POLYLINE, its vertices (flag 192), its
// faces (flag 128, a point 0, 0, 0 and the vertex numbers), the SEQEND.
void WritePolyface(GroupText& text, const PolyfaceMesh& mesh, std::string_view layer,
                   uint64_t handle, uint64_t owner, VertexText form);

// A part of a mesh's text, which can be made apart from the others: the POLYLINE with the
// vertices [begin, end) when `begin` is 0, or those vertices alone; or the faces [begin, end),
// with the SEQEND when `end` is the last.
struct PolyfacePart {
    size_t mesh = 0;
    bool faces = false;
    size_t begin = 0;
    size_t end = 0;
};

// The parts of `meshes`, mesh after mesh, each of at most `most` records.
std::vector<PolyfacePart> PartsOf(const std::vector<PolyfaceMesh>& meshes, size_t most);

// Writes `part` of `mesh`, whose handles start at `handle`, as WritePolyface writes it.
void WritePolyfacePart(GroupText& text, const PolyfaceMesh& mesh, const PolyfacePart& part,
                       std::string_view layer, uint64_t handle, uint64_t owner, VertexText form);

}  // namespace veldmark
