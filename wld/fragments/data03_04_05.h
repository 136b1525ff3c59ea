#pragma once

#include <string>
#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// Fragment 0x03: a list of names, each stored scrambled in the body itself as a u16 length and
// that many bytes, the list padded to a multiple of 4.
class Data03 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x03;
    explicit Data03(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t size1 = 0;  // the names the body announces
    // The descrambled bytes of each name read, as stored: normally the text and its NUL, but a
    // name without a NUL is kept whole. Dump shows each up to its first zero byte.
    std::vector<std::string> names;
};

// Fragment 0x04: a flags word, up to two parameter words announced by it, and a list of
// references none of which may be empty.
class Data04 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x04;
    static constexpr uint32_t kHasParam1 = 0x4;
    static constexpr uint32_t kHasParam2 = 0x8;
    explicit Data04(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t flags = 0;
    uint32_t param1 = 0;  // 0 unless flags has kHasParam1
    uint32_t param2 = 0;  // 0 unless flags has kHasParam2
    uint32_t size1 = 0;   // the references decoded, the first size1 entries of `references`
    std::vector<FragmentRef> references;  // made for the count the body announces
};

// Fragment 0x05: one reference (FRAGMENT1, which may be empty) and a flags word.
class Data05 : public EQWldDataFragmentWithReference {
public:
    static constexpr uint32_t kType = 0x05;
    explicit Data05(WldFile* file) : EQWldDataFragmentWithReference(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;

    uint32_t flags = 0;
};

}  // namespace veldmark
