#pragma once

#include "wld/fragment.h"

namespace veldmark {

// Fragment 0x26: a reserved word, one reference and one parameter word.
class Data26 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x26;
    explicit Data26(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;

    FragmentRef fragment1;
    uint32_t params1 = 0;
};

// Fragment 0x27: one reference, in the 12-byte body that 0x07 and 0x2D also use.
class Data27 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x27;
    explicit Data27(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;

    FragmentRef fragment1;
};

}  // namespace veldmark
