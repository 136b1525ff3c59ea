#pragma once

#include <array>
#include <span>

#include "wld/fragment.h"

namespace veldmark {

// An entry of a region's list 3: a run of words, then two parameters when bit 1 is set.
struct Data22List3Entry {
    static constexpr uint32_t kHasParams = 0x2;

    uint32_t flags = 0;
    uint32_t count = 0;  // the words in `values`
    std::span<const uint32_t> values;
    std::array<uint32_t, 3> params1{};
    uint32_t params2 = 0;
};

// An entry of a region's list 4: a type word that decides how many values follow it, then a
// scrambled text when bit 2 is set.
struct Data22List4Entry {
    static constexpr uint32_t kHasText = 0x4;

    uint32_t flags = 0;
    uint32_t params1 = 0;
    uint32_t type = 0;
    std::array<uint32_t, 2> params2{};  // the first two values after the type
    uint32_t thirdValue = 0;            // the third value, carried by type 12 alone
    uint32_t textLength = 0;            // the bytes in `text`
    std::span<const uint8_t> text;      // descrambled; may hold zero bytes of its own
};

// An entry of a region's list 5, laid out as in the file (28 bytes).
struct Data22List5Entry {
    std::array<uint32_t, 3> params1;
    uint32_t params2;
    uint32_t params3;
    uint32_t params4;
    uint32_t params5;
};
static_assert(sizeof(Data22List5Entry) == 28);

// An entry of a region's list 6: `count` units of 16 bits when the region's bit 5 is set,
// otherwise of 8 bits, kept as the body's bytes.
struct Data22List6Entry {
    uint16_t count = 0;
    std::span<const uint8_t> data;  // 2 × count or count bytes
};

// Fragment 0x22: a BSP region, the space that one leaf of the BSP tree stands for. The scene
// takes its mesh; everything else is kept so that Write can give the body back.
class Data22 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x22;
    // The bits of `flags`. An optional field whose bit is clear takes no bytes in the body.
    static constexpr uint32_t kHasParams3 = 0x1;
    static constexpr uint32_t kHasParams5 = 0x2;
    static constexpr uint32_t kHasParams6 = 0x4;
    static constexpr uint32_t kWideUnits = 0x20;
    static constexpr uint32_t kFragment2 = 0x40;
    static constexpr uint32_t kByteUnits = 0x80;
    static constexpr uint32_t kMesh = 0x100;
    // A region whose FLAGS word is exactly this holds nothing after it.
    static constexpr uint32_t kEmptyRegion = 0x101;

    explicit Data22(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Write(WriteBuffer& buffer) const override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t flags = 0;
    FragmentRef fragment1;
    FragmentRef fragment2;
    FragmentRef mesh;  // FRAGMENT3, the region's mesh (0x36)
    uint32_t params1 = 0;
    uint32_t params2 = 0;
    std::array<float, 4> params3{};
    uint32_t params5 = 0;
    uint32_t params6 = 0;

    // Each count names the entries of its list that are in memory.
    uint32_t size1 = 0;
    uint32_t size2 = 0;
    uint32_t size3 = 0;
    uint32_t size4 = 0;
    uint32_t size5 = 0;
    uint32_t size6 = 0;
    uint32_t size7 = 0;  // the bytes in `text`

    // The lists are views into the body that Read was given (a loaded file keeps its bytes), as
    // the lists of a mesh are; the entries of lists 3, 4 and 6, which vary in length, and the
    // descrambled texts live in the arena.
    std::span<const uint8_t> list1;  // size1 elements of 12 bytes
    std::span<const uint8_t> list2;  // size2 elements of 8 bytes
    std::span<const Data22List3Entry> list3;
    std::span<const Data22List4Entry> list4;
    std::span<const Data22List5Entry> list5;
    std::span<const Data22List6Entry> list6;
    // The region text, descrambled; may hold zero bytes of its own.
    std::span<const uint8_t> text;
};

}  // namespace veldmark
