#pragma once

#include <span>

#include "wld/fragment.h"

namespace veldmark {

// One node of a BSP tree, laid out as in the file (28 bytes). Nodes are numbered from 1;
// `front` and `back` name child nodes by number, 0 for none. A nonzero `region` makes the node
// a leaf for that region, counted from 1 over the file's 0x22 fragments.
struct BspNode {
    float normalX;
    float normalY;
    float normalZ;
    float distance;
    uint32_t region;
    uint32_t front;
    uint32_t back;
};
static_assert(sizeof(BspNode) == 28);

// Fragment 0x21: a BSP tree, a flat list of nodes whose first is the root.
class Data21 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x21;
    explicit Data21(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Write(WriteBuffer& buffer) const override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t nodeCount = 0;
    // A view into the body that Read was given, as the lists of a mesh are.
    std::span<const BspNode> nodes;
};

}  // namespace veldmark
