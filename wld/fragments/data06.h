#pragma once

#include <array>
#include <string>
#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// The self-describing parameter group that ends a 0x06 body: PARAMS1, then a flags word that
// announces each further field.
struct ParamBlock {
    static constexpr uint32_t kHasParams2 = 0x1;
    static constexpr uint32_t kHasParams3 = 0x2;
    static constexpr uint32_t kHasParams4 = 0x4;
    static constexpr uint32_t kHasFragment = 0x8;
    static constexpr uint32_t kHasParams5 = 0x10;
    static constexpr uint32_t kHasData = 0x20;

    // Reads the block; its reference is read on behalf of `owner`, so that lookups and a
    // "FRG(%d)" number are the owner's. True when the block ends the body.
    bool Read(ReadCursor& cursor, EQWldDataFragment& owner);
    // Prints the block's lines, each opened by `prefix`.
    void Dump(std::ostream& out, const char* prefix) const;
    // Drops the data records.
    void Reset();

    uint32_t flags = 0;
    uint32_t params1 = 0;
    uint32_t params2 = 0;
    float params3 = 0.0f;
    float params4 = 0.0f;
    std::array<std::array<uint32_t, 3>, 3> params5{};  // three rows of three, in body order
    FragmentRef fragment;
    uint32_t size1 = 0;         // 8-byte data records
    std::vector<uint8_t> data;  // size1 * 8 bytes, as stored
};

// One item of a 0x06 entry: a word and the fragment's fixed number (SUB_SIZE1) of references.
struct Data06Item {
    uint32_t params1 = 0;
    std::vector<FragmentRef> references;
};

// One entry of a 0x06 fragment. Its count word holds a flag in bit 31 and the number of items
// in bits 0 to 30.
struct Data06Entry {
    static constexpr uint32_t kFlagMask = 0x80000000;
    static constexpr uint32_t kSizeMask = 0x7FFFFFFF;

    uint32_t params1 = 0;
    uint32_t flags = 0;  // bit 31 of the count word, in place
    uint32_t size1 = 0;  // bits 0 to 30 of the count word
    std::vector<Data06Item> items;
};

// Fragment 0x06: a flags word that announces up to five optional fields, a two-level list of
// entries and items with references, and a closing ParamBlock.
class Data06 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x06;
    static constexpr uint32_t kHasParams2 = 0x80;
    static constexpr uint32_t kHasParams3 = 0x1;
    static constexpr uint32_t kHasParams4 = 0x2;
    static constexpr uint32_t kHasParams5 = 0x4;
    static constexpr uint32_t kHasParams6 = 0x8;
    explicit Data06(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t flags = 0;
    uint32_t subSize1 = 0;  // references in every item
    uint32_t size1 = 0;     // entries the body announces
    std::array<float, 2> params1{};
    FragmentRef fragment;
    // The optional fields hold a value only when their flag is set.
    float params2 = 0.0f;
    std::array<uint32_t, 3> params3{};
    float params4 = 0.0f;
    uint32_t params5 = 0;
    uint32_t params6 = 0;
    std::vector<Data06Entry> entries;
    ParamBlock params7;
};

}  // namespace veldmark
