#include "wld/fragments/data12_13.h"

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
    if (!cursor.TakeList(list1, uint64_t{count} * RecordBytes(), "record list")) {
        return false;
    }
    size1 = count;
    return cursor.AtEnd();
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
