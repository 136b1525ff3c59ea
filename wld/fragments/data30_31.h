#pragma once

#include <array>
#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// Fragment 0x30: a flags word, two parameter words, two floats, one reference (FRAGMENT1, which
// may be empty) and, when the flags say so, one DataPair.
class Data30 : public EQWldDataFragmentWithReference {
public:
    static constexpr uint32_t kType = 0x30;
    static constexpr uint32_t kHasDataPair = 0x2;
    explicit Data30(WldFile* file) : EQWldDataFragmentWithReference(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;

    uint32_t flags = 0;
    uint32_t params1 = 0;
    uint32_t params2 = 0;
    std::array<float, 2> params3{};
    DataPair dataPair;  // zero unless flags has kHasDataPair
};

// Fragment 0x31: an ordered list of references, none of which may be empty.
class Data31 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x31;
    explicit Data31(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t size1 = 0;  // the references decoded, the first size1 entries of `references`
    std::vector<FragmentRef> references;  // made for the count the body announces
};

}  // namespace veldmark
