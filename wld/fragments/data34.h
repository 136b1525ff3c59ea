#pragma once

#include <array>

#include "wld/fragment.h"

namespace veldmark {

// Fragment 0x34: a flags word, a block of nineteen parameter words, two optional pairs of
// three-word groups and an optional reference. The words are kept as stored.
class Data34 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x34;
    // Bits of `flags`.
    static constexpr uint32_t kHasParams2 = 0x1;
    static constexpr uint32_t kHasParams3 = 0x2;
    static constexpr uint32_t kHasFragment = 0x4;

    using Group = std::array<uint32_t, 3>;

    explicit Data34(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;

    uint32_t flags = 0;
    std::array<uint32_t, 19> params1{};
    std::array<Group, 2> params2{};  // hold values only with kHasParams2
    std::array<Group, 2> params3{};  // hold values only with kHasParams3
    FragmentRef fragment;            // empty unless kHasFragment
};
static_assert(sizeof(std::array<Data34::Group, 2>) == 24, "two groups are read as one block");

}  // namespace veldmark
