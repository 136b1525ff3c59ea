#pragma once

#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// Fragment 0x12: a flags word and a counted list of fixed-size records, 16 or 32 bytes each as
// a flag bit chooses, kept as the bytes stored.
class Data12 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x12;
    // The bit of `flags` that makes the records 16 bytes long instead of 32.
    static constexpr uint32_t kShortRecords = 0x8;

    explicit Data12(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    // The record length that `flags` selects.
    uint32_t RecordBytes() const { return (flags & kShortRecords) ? 16 : 32; }

    uint32_t flags = 0;
    uint32_t size1 = 0;          // the number of records
    std::vector<uint8_t> list1;  // size1 records of RecordBytes() each
};

// Fragment 0x13: one reference (printed as FRAGMENT1), a flags word and an optional parameter.
class Data13 : public EQWldDataFragmentWithReference {
public:
    static constexpr uint32_t kType = 0x13;
    // The bit of `flags` that announces `params1`.
    static constexpr uint32_t kHasParams1 = 0x1;

    explicit Data13(WldFile* file) : EQWldDataFragmentWithReference(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;

    uint32_t flags = 0;
    uint32_t params1 = 0;  // holds a value only with kHasParams1
};

}  // namespace veldmark
