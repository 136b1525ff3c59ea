#include "wld/fragments/data12_13.h"

#include <cstring>

#include "base/text.h"
#include "wld/dump.h"

namespace veldmark {

void Data12::Reset() {
    list1.clear();
    size1 = 0;
}

bool Data12::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    const uint32_t count = cursor.U32();
    // The product is taken in 64 bits: 0x08000000 records of 32 bytes would wrap to 0 in 32 bits
    // and pass as an empty list.
    if (!cursor.TakeList(list1, uint64_t{count} * RecordBytes(), "record list")) {
        return false;
    }
    size1 = count;
    return cursor.AtEnd();
}

TrackFrame Data12::Frame(size_t index) const {
    TrackFrame frame;
    const uint8_t* record = list1.data() + index * RecordBytes();
    std::array<float, 8> values{};
    if (flags & kShortRecords) {
        int16_t words[8];
        std::memcpy(words, record, sizeof words);
        for (int i = 0; i < 8; ++i) {
            values[i] = static_cast<float>(words[i]) / (i < 4 ? 16384.0f : 256.0f);
        }
    } else {
        std::memcpy(values.data(), record, sizeof(float) * values.size());
    }
    frame.rotation = {values[0], values[1], values[2], values[3]};
    frame.translation = {values[4], values[5], values[6]};
    frame.scale = values[7];
    return frame;
}

void Data12::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %X\n    SIZE1: %X\n", flags, size1);
    // One row per record, its words in hexadecimal.
    HexDump(out, list1.data(), static_cast<uint32_t>(list1.size() / 4), RecordBytes(), 4, 0,
            "    ");
    DumpFooter(out);
}

bool Data13::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    // An empty reference is accepted.
    EQWldDataFragmentWithReference::Read(cursor);
    flags = cursor.U32();
    if (flags & kHasParams1) {
        params1 = cursor.U32();
    }
    return cursor.AtEnd();
}

void Data13::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %X\n    FRAGMENT1: %s\n", flags, OrNull(reference.DisplayText()));
    if (flags & kHasParams1) {
        Print(out, "    PARAMS1: %08X\n", params1);
    }
    DumpFooter(out);
}

}  // namespace veldmark
