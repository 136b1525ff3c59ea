#include "wld/fragments/data17_18.h"

#include "base/text.h"
#include "wld/dump.h"

namespace veldmark {

void Data17::Reset() {
    list1.clear();
    entries.clear();
    size1 = 0;
    size2 = 0;
}

bool Data17::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    const uint32_t recordCount = cursor.U32();
    const uint32_t entryCount = cursor.U32();
    params1 = cursor.U32();
    // The field keeps its 4 bytes whatever the flag says.
    if (flags & kHasParams2) {
        params2 = cursor.F32();
    } else {
        params2 = 1.0f;
        cursor.Skip(4);
    }

    // A 64-bit product: 0x15555556 records of 12 bytes would come out as 8 in 32 bits, and a far
    // too short list would be taken.
    if (!cursor.TakeList(list1, uint64_t{recordCount} * kRecordBytes, "record list")) {
        return false;
    }
    size1 = recordCount;

    // Bounds the count before resize allocates: 40 bytes left allow at most 10 entries of 4 bytes.
    if (!cursor.Fits(entryCount, kMinEntryBytes, "entry list")) {
        return false;
    }
    entries.resize(entryCount);
    size2 = entryCount;
    for (Data17Entry& entry : entries) {
        const uint32_t wordCount = cursor.U32();
        if (!cursor.TakeList(entry.words, wordCount, "entry word list")) {
            return false;
        }
        // Set once the words are in, so an entry whose list fails keeps size 0.
        entry.size = wordCount;
    }
    return cursor.AtEnd();
}

void Data17::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %08X\n", flags);
    Print(out, "    PARAMS1: %08X\n", params1);
    if (flags & kHasParams2) {
        Print(out, "    PARAMS2: %g\n", static_cast<double>(params2));
    }
    Print(out, "    SIZE1: %X\n", size1);
    HexDump(out, list1.data(), static_cast<uint32_t>(list1.size()), kRecordBytes, 1, 0, "    ");
    Print(out, "    SIZE2: %X\n", size2);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Data17Entry& entry = entries[i];
        const std::string prefix = Format("    %04zX ", i);
        // Four blanks ahead of a prefix that itself opens with four.
        Print(out, "    %s SIZE: %X\n", prefix.c_str(), entry.size);
        // Rows are 4 bytes long, so each word gets its own line behind the entry's index.
        HexDump(out, entry.words.data(), static_cast<uint32_t>(entry.words.size()), 4, 4, 0,
                prefix.c_str());
    }
    DumpFooter(out);
}

bool Data18::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    // The reference comes before the flags word; an empty one is accepted.
    fragment1 = ReadReference(cursor);
    flags = cursor.U32();
    // Without the bit the body has no float here, unlike Data17, whose float field takes its 4
    // bytes either way.
    if (flags & kHasParams1) {
        params1 = cursor.F32();
    }
    return cursor.AtEnd();
}

void Data18::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %X\n    FRAGMENT1: %s\n", flags, OrNull(fragment1.DisplayText()));
    if (flags & kHasParams1) {
        Print(out, "    PARAMS1: %f\n", static_cast<double>(params1));
    }
    DumpFooter(out);
}

}  // namespace veldmark
