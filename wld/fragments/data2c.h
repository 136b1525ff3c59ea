#pragma once

#include <array>
#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// Fragment 0x2C: a flags word, seven record counts, three references, three parameter groups
// and up to ten lists of fixed-size records, held as the bytes they are stored as.
class Data2C : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x2C;
    static constexpr uint32_t kHasParams1 = 0x1;
    static constexpr uint32_t kHasParams2 = 0x2;
    static constexpr uint32_t kHasList8 = 0x200;
    static constexpr uint32_t kHasList9 = 0x800;
    static constexpr uint32_t kHasList10 = 0x1000;
    static constexpr uint32_t kHasParams3 = 0x2000;
    // What params2 holds when flags lacks kHasParams2: the bits of the float 1.0.
    static constexpr uint32_t kDefaultParams2 = 0x3F800000;
    explicit Data2C(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    // Writes the body in Read's layout: params1 and params2 always occupy their 16 bytes. The
    // three references and the reserved word are written as zero words, so FRAGMENT1 must be
    // filled in again before the body reads back.
    void Write(WriteBuffer& buffer) const override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t flags = 0;
    // Record counts of list1 to list7.
    uint32_t size1 = 0;
    uint32_t size2 = 0;
    uint32_t size3 = 0;
    uint32_t size4 = 0;
    uint32_t size5 = 0;
    uint32_t size6 = 0;
    uint32_t size7 = 0;
    // Record counts of list8 to list10; they hold a value only when their flag is set.
    uint32_t size8 = 0;
    uint32_t size9 = 0;
    uint32_t size10 = 0;
    std::array<uint32_t, 3> params1{};   // zeros unless flags has kHasParams1
    uint32_t params2 = kDefaultParams2;  // see kDefaultParams2
    std::array<uint32_t, 3> params3{};   // zeros unless flags has kHasParams3
    std::vector<uint8_t> list1;          // 12-byte records
    std::vector<uint8_t> list2;          // 8-byte records
    std::vector<uint8_t> list3;          // 12-byte records
    std::vector<uint8_t> list4;          // 4-byte records
    std::vector<uint8_t> list5;          // 16-byte records
    std::vector<uint8_t> list6;          // 12-byte records
    std::vector<uint8_t> list7;          // 4-byte records
    std::vector<uint8_t> list8;          // 4-byte records, with kHasList8
    std::vector<uint8_t> list9;          // 4-byte records, with kHasList9
    std::vector<uint8_t> list10;         // 4-byte records, with kHasList10
    FragmentRef fragment1;               // never empty after a successful Read
    FragmentRef fragment2;
    FragmentRef fragment3;

private:
    // One record list: its count, its bytes, its record size, the flag that announces it (0 for
    // the seven lists that are always there), its name and its dump label.
    struct ListField {
        uint32_t Data2C::*count;
        std::vector<uint8_t> Data2C::*bytes;
        uint32_t recordBytes;
        uint32_t flag;
        const char* name;
        const char* label;
    };
    static const std::array<ListField, 10> kLists;
};

}  // namespace veldmark
