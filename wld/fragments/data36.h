#pragma once

#include <array>
#include <span>

#include "wld/fragment.h"
#include "wld/fragments/data30_31.h"
#include "wld/packed_list.h"

namespace veldmark {

// One packed vertex of a mesh, laid out as in the file (6 bytes): raw coordinates relative to
// the mesh centre, to be divided by Data36::Divisor(scaleShift).
struct MeshVertex {
    int16_t x;
    int16_t y;
    int16_t z;
};
static_assert(sizeof(MeshVertex) == 6);

// One polygon of a mesh, laid out as in the file (8 bytes): a word the format gives no meaning
// here, then three indices into the mesh's vertices.
struct MeshPolygon {
    uint16_t word0;
    uint16_t vertex1;
    uint16_t vertex2;
    uint16_t vertex3;
};
static_assert(sizeof(MeshPolygon) == 8);

// One run of a character mesh's bone assignments: the next `count` vertices belong to the
// skeleton's entry `bone`.
struct BoneRun {
    uint16_t count;
    uint16_t bone;
};
static_assert(sizeof(BoneRun) == 4);

// A vertex's texture coordinates (list 2): u and v in 256ths.
struct MeshUv {
    int16_t u;
    int16_t v;
};
static_assert(sizeof(MeshUv) == 4);

// A vertex's normal (list 3): x, y and z in 127ths.
struct MeshNormal {
    int8_t x;
    int8_t y;
    int8_t z;
};
static_assert(sizeof(MeshNormal) == 3);

// A vertex's colour (list 4), the baked light of a region's mesh: blue, green, red, alpha.
struct MeshColour {
    uint8_t b;
    uint8_t g;
    uint8_t r;
    uint8_t a;
};
static_assert(sizeof(MeshColour) == 4);

// One run of a mesh's polygons of one material (list 7): the next `count` polygons take entry
// `material` of the mesh's material palette.
struct MaterialRun {
    uint16_t count;
    uint16_t material;
};
static_assert(sizeof(MaterialRun) == 4);

// Fragment 0x36: a mesh. Packed vertices and triangles, and seven further lists kept as they
// are in the body.
class Data36 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x36;
    // The bits of `flags` that make an optional field meaningful. Its bytes are in the body
    // either way.
    static constexpr uint32_t kHasCentre = 0x1;
    static constexpr uint32_t kHasParams3 = 0x2;
    static constexpr uint32_t kHasParams2 = 0x200;
    static constexpr uint32_t kHasParams4 = 0x4000;
    static constexpr uint32_t kHasFragment4 = 0x10000;

    explicit Data36(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    // 2 to the power (scaleShift & 31) as a positive float: the divisor of the packed vertices.
    static float Divisor(uint16_t scaleShift);

    uint32_t flags = 0;
    FragmentRef fragment1;
    FragmentRef fragment2;
    FragmentRef fragment3;
    FragmentRef fragment4;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float centreZ = 0.0f;
    std::array<uint32_t, 3> params2{};
    float params3 = 0.0f;
    std::array<float, 6> params4{};

    // Each count names the elements of its list that are in memory: a list that could not be
    // read leaves its count 0.
    uint16_t vertexCount = 0;
    uint16_t size2 = 0;
    uint16_t size3 = 0;
    uint16_t size4 = 0;
    uint16_t polygonCount = 0;
    uint16_t size6 = 0;
    uint16_t size7 = 0;
    uint16_t size8 = 0;
    uint16_t size9 = 0;
    uint16_t scaleShift = 0;

    // The lists are views into the body that Read was given (a loaded file keeps its bytes),
    // wherever they stand in it: the vertices and polygons are read a record at a time, the
    // other lists are bytes.
    PackedList<MeshVertex> vertices;
    std::span<const uint8_t> list2;  // size2 elements of 4 bytes
    std::span<const uint8_t> list3;  // size3 elements of 3 bytes
    std::span<const uint8_t> list4;  // size4 elements of 4 bytes
    PackedList<MeshPolygon> polygons;
    std::span<const uint8_t> list6;  // size6 elements of 4 bytes
    std::span<const uint8_t> list7;  // size7 elements of 4 bytes
    std::span<const uint8_t> list8;  // size8 elements of 4 bytes
    // size9 elements of 6 bytes when the body carries them after list 8 (character models do),
    // otherwise empty; size9 is kept either way.
    std::span<const uint8_t> list9;

    // What the rooms above read of a mesh, by what it is. Each `...At(index)` takes an index
    // below its count.
    // The material palette that fragment 1 names (a 0x31), or null when it names none.
    const Data31* MaterialPalette() const;
    // List 2: one pair of texture coordinates per vertex, when the mesh has them.
    size_t uvCount() const { return list2.size() / sizeof(MeshUv); }
    MeshUv UvAt(size_t index) const;
    // List 3: one normal per vertex, when the mesh has them.
    size_t normalCount() const { return list3.size() / sizeof(MeshNormal); }
    MeshNormal NormalAt(size_t index) const;
    // List 4: one colour per vertex, when the mesh has them.
    size_t colourCount() const { return list4.size() / sizeof(MeshColour); }
    MeshColour ColourAt(size_t index) const;
    // List 6 of a character's mesh: its vertices' bones, in runs.
    size_t boneRunCount() const { return list6.size() / sizeof(BoneRun); }
    BoneRun BoneRunAt(size_t index) const;
    // List 7: the polygons' materials, in runs, in the order of the polygons.
    size_t materialRunCount() const { return list7.size() / sizeof(MaterialRun); }
    MaterialRun MaterialRunAt(size_t index) const;
};

}  // namespace veldmark
