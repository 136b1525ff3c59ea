#pragma once

#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// One entry of a 0x17 fragment: a counted list of words.
struct Data17Entry {
    uint32_t size = 0;  // the number of `words`
    std::vector<uint32_t> words;
};

// Fragment 0x17: a flags word, a parameter word, a float parameter, a list of 12-byte records
// (kept as the bytes stored) and a list of word lists.
class Data17 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x17;
    // The bit of `flags` that makes `params2` take its stored value.
    static constexpr uint32_t kHasParams2 = 0x1;
    static constexpr uint32_t kRecordBytes = 12;
    // An entry takes at least its word count.
    static constexpr uint32_t kMinEntryBytes = 4;

    explicit Data17(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t flags = 0;
    uint32_t size1 = 0;  // the number of records in `list1`
    uint32_t size2 = 0;  // the number of `entries`
    uint32_t params1 = 0;
    float params2 = 1.0f;  // 1.0 without kHasParams2, whatever the body stores
    std::vector<uint8_t> list1;
    std::vector<Data17Entry> entries;
};

// Fragment 0x18: one reference, a flags word and an optional float parameter.
class Data18 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x18;
    // The bit of `flags` that announces `params1`.
    static constexpr uint32_t kHasParams1 = 0x1;

    explicit Data18(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;

    uint32_t flags = 0;
    FragmentRef fragment1;
    float params1 = 0.0f;  // holds a value only with kHasParams1
};

}  // namespace veldmark
