#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// One group of a 0x14 fragment: a count and that many DataPairs.
struct Data14Entry {
    uint32_t size = 0;
    std::vector<DataPair> pairs;
};

// Fragment 0x14: a flags word, two references, optional parameters, a list of DataPair groups,
// a list of references and a text stored scrambled in the body.
class Data14 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x14;
    static constexpr uint32_t kHasParams1 = 0x1;
    static constexpr uint32_t kHasParams2 = 0x2;
    // Set when the body has a reserved zero word in the place of fragment2.
    static constexpr uint32_t kNoFragment2 = 0x80;
    explicit Data14(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t flags = 0;
    FragmentRef fragment1;
    FragmentRef fragment2;              // empty when flags has kNoFragment2
    uint32_t params1 = 0;               // holds a value only with kHasParams1
    std::array<uint32_t, 7> params2{};  // hold values only with kHasParams2
    uint32_t size1 = 0;                 // entries the body announces
    uint32_t size2 = 0;                 // references the body announces
    uint32_t textLength = 0;
    std::vector<Data14Entry> entries;
    std::vector<FragmentRef> references;
    // The textLength descrambled bytes as stored, absent when textLength is 0. Dump shows the
    // text up to its first zero byte.
    std::optional<std::string> text;
};

}  // namespace veldmark
