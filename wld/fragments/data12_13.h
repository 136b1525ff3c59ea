#pragma once

#include <array>
#include <vector>

#include "wld/fragment.h"

namespace veldmark {

// One frame of a track definition, decoded: a point p of the bone's space stands at
// translation + rotation (scale p) in its parent's space.
struct TrackFrame {
    std::array<float, 4> rotation{};  // a quaternion w, x, y, z, as stored
    std::array<float, 3> translation{};
    float scale = 1.0f;
};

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

    // Of a track definition the records are its frames. Short records (kShortRecords) are 8
    // int16: the quaternion w, x, y, z in 1/16384, the translation in 1/256 and the scale in
    // 1/256; long ones are the same 8 values as floats.
    size_t frameCount() const { return list1.size() / RecordBytes(); }
    TrackFrame Frame(size_t index) const;  // index < frameCount()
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

    // Of a track: the definition (0x12) that holds its frames, and the milliseconds each
    // frame lasts (0 when the track gives none).
    const FragmentRef& definition() const { return reference; }
    uint32_t sleepMs() const { return (flags & kHasParams1) ? params1 : 0; }
};

}  // namespace veldmark
