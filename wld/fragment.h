#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wld/memory_stream.h"

namespace veldmark {

class WldFile;
class EQWldDataFragment;

// A decoded reference to another fragment. `text` is set only when the reference has no
// usable name of its own: "FRG(-3)" for an unnamed target, "(NAME)" for a name that no
// fragment read so far carries. `target` does not own the fragment.
struct FragmentRef {
    std::optional<std::string> text;
    EQWldDataFragment* target = nullptr;

    void Clear() {
        text.reset();
        target = nullptr;
    }
    void SetText(std::optional<std::string> value) { text = std::move(value); }
    void SetTarget(EQWldDataFragment* fragment) { target = fragment; }
    bool IsEmpty() const { return !text && target == nullptr; }
    // The target's name when it has one (an empty name counts), otherwise `text`; null when
    // neither is there.
    const std::string* DisplayText() const;
};

// A u32 word followed by a float32, printed as DATA_PAIR.
struct DataPair {
    uint32_t word = 0;
    float value = 0.0f;
};

// The base of every fragment class. Every body starts with the name field; a class decodes
// the rest of its body in Read and ends, where it claims the whole body, with the whole-body
// test of the cursor.
class EQWldDataFragment {
public:
    EQWldDataFragment(WldFile* file, uint32_t type, std::optional<std::string> name = {});
    virtual ~EQWldDataFragment() = default;
    EQWldDataFragment(const EQWldDataFragment&) = delete;
    EQWldDataFragment& operator=(const EQWldDataFragment&) = delete;

    // Reads the name field into `name`; false when the field gives no name.
    virtual bool Read(ReadCursor& cursor);
    // Appends one u32 zero.
    virtual void Write(WriteBuffer& buffer) const;
    virtual void Dump(std::ostream& out = std::cout) const = 0;
    virtual bool Check(uint32_t) const { return true; }

    // The two field formats with which bodies name themselves and point to other fragments.
    std::optional<std::string> ReadName(ReadCursor& cursor) const;
    FragmentRef ReadReference(ReadCursor& cursor);
    DataPair ReadPair(ReadCursor& cursor) const;
    // Reads `count` reference fields into `references`, each of which must find something;
    // `decoded` counts those read so far, also when one fails.
    bool ReadResolvedReferences(ReadCursor& cursor, uint32_t count,
                                std::vector<FragmentRef>& references, uint32_t& decoded);

    void DumpHeader(std::ostream& out) const;
    void DumpFooter(std::ostream& out) const;

    // Where the fragment's lists take their memory: the arena of its file, which the file
    // frees in one piece, or an arena of its own for a fragment without a file.
    std::pmr::memory_resource* Arena() const { return arena_; }
    // `count` value-initialised elements in the arena. Only types that need no destruction
    // live there: the arena frees their memory in one piece.
    template <typename T>
    std::span<T> NewArray(size_t count) const {
        static_assert(std::is_trivially_destructible_v<T>);
        if (count == 0) {
            return {};
        }
        auto* elements = static_cast<T*>(arena_->allocate(count * sizeof(T), alignof(T)));
        std::uninitialized_value_construct_n(elements, count);
        return {elements, count};
    }

    uint32_t type;
    std::optional<std::string> name;
    WldFile* file;

private:
    friend class WldFile;
    // The text a name field gives, read as ReadName reads it.
    std::optional<std::string_view> NameText(ReadCursor& cursor) const;

    uint32_t tableIndex_ = 0;    // the entry of `file`'s table that holds this fragment
    uint32_t bodyBytes_ = 0;     // the size of its record's body
    uint64_t recordOffset_ = 0;  // where its record starts in the file
    std::unique_ptr<std::pmr::monotonic_buffer_resource> ownArena_;  // without a file
    std::pmr::memory_resource* arena_;
};

// Deletes a fragment made on the heap, or only ends the life of one made in its file's arena,
// whose memory the file frees in one piece.
struct FragmentDeleter {
    bool inArena = false;
    void operator()(EQWldDataFragment* fragment) const;
};
using FragmentPtr = std::unique_ptr<EQWldDataFragment, FragmentDeleter>;

// Reads a word that must be 0; records where it stood and what it held otherwise.
bool ReadReservedWord(ReadCursor& cursor);

// The lines "    %04X FRAGMENT1: %s" of a list of references.
void DumpReferenceList(std::ostream& out, std::span<const FragmentRef> references);

// The line "    LABEL: %s" of a reference that a body may leave out; nothing when it is empty.
void DumpReferenceIfPresent(std::ostream& out, const char* label, const FragmentRef& reference);

// The base of fragments that carry one reference.
class EQWldDataFragmentWithReference : public EQWldDataFragment {
public:
    using EQWldDataFragment::EQWldDataFragment;

    // Reads one reference field into `reference`; false when it is empty. It does not read the
    // name field: a derived class reads that first through EQWldDataFragment::Read.
    bool Read(ReadCursor& cursor) override;

    FragmentRef reference;
};

// Any fragment type without a class of its own: the name, then the body's bytes as they are.
class DataWithName : public EQWldDataFragment {
public:
    using EQWldDataFragment::EQWldDataFragment;

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;

    uint32_t rawSize = 0;
    std::vector<uint8_t> raw;
};

}  // namespace veldmark
