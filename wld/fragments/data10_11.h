#pragma once

#include <array>
#include <span>
#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// One named entry of a 0x10 fragment: a flags word, two references and a list of words.
struct Data10Entry {
    std::optional<std::string> name;
    uint32_t flags = 0;
    FragmentRef fragment1;
    FragmentRef fragment2;
    uint32_t size = 0;  // the number of `words`
    std::vector<uint32_t> words;

    // An entry of a skeleton is a bone: its track (0x13) gives its pose relative to its
    // parent, its words are the numbers of its children among the entries, and a mesh that
    // hangs from it whole (an item's) is named through a 0x2D.
    const FragmentRef& track() const { return fragment1; }
    const FragmentRef& attachedMesh() const { return fragment2; }
    std::span<const uint32_t> children() const { return words; }
};

// Fragment 0x10: a flags word, an optional reference and parameters, a list of named entries
// and, when a flag says so, a second list of references paired with words.
class Data10 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x10;
    // Bits of `flags`.
    static constexpr uint32_t kHasParams1 = 0x1;
    static constexpr uint32_t kHasParams2 = 0x2;
    static constexpr uint32_t kHasList2 = 0x200;
    static constexpr uint32_t kHasFragment1 = 0x20000;
    // An entry takes at least its name, flags, two references and word count.
    static constexpr uint32_t kMinEntryBytes = 20;

    explicit Data10(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
    void Reset();

    uint32_t flags = 0;
    FragmentRef fragment1;  // empty unless kHasFragment1
    std::array<uint32_t, 3> params1{};
    uint32_t params2 = 0;
    uint32_t size1 = 0;  // the number of `entries`
    std::vector<Data10Entry> entries;
    uint32_t size2 = 0;  // the length of the second list, 0 without kHasList2
    std::vector<FragmentRef> references;
    std::vector<uint32_t> values;  // parallel to `references`

    // Of a skeleton: its entries are its bones, in tree order, and the second list names its
    // skin meshes through 0x2D (empty without kHasList2).
    std::span<const Data10Entry> bones() const { return entries; }
    std::span<const FragmentRef> skins() const { return references; }
};

// Fragment 0x11: one reference, in the 12-byte body that 0x07 and 0x2D also use.
class Data11 : public EQWldDataFragment {
public:
    static constexpr uint32_t kType = 0x11;
    explicit Data11(WldFile* file) : EQWldDataFragment(file, kType) {}

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;

    FragmentRef fragment1;

    // Of a character's actor: the skeleton (0x10) that it uses.
    const FragmentRef& skeleton() const { return fragment1; }
};

}  // namespace veldmark
