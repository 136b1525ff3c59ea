#include "wld/fragments/data2c.h"

#include "base/text.h"
#include "wld/dump.h"

namespace veldmark {

// In body order.
const std::array<Data2C::ListField, 10> Data2C::kLists = {{
    {&Data2C::size1, &Data2C::list1, 12, 0, "list1", "SIZE1"},
    {&Data2C::size2, &Data2C::list2, 8, 0, "list2", "SIZE2"},
    {&Data2C::size3, &Data2C::list3, 12, 0, "list3", "SIZE3"},
    {&Data2C::size4, &Data2C::list4, 4, 0, "list4", "SIZE4"},
    {&Data2C::size5, &Data2C::list5, 16, 0, "list5", "SIZE5"},
    {&Data2C::size6, &Data2C::list6, 12, 0, "list6", "SIZE6"},
    {&Data2C::size7, &Data2C::list7, 4, 0, "list7", "SIZE7"},
    {&Data2C::size8, &Data2C::list8, 4, kHasList8, "list8", "SIZE8"},
    {&Data2C::size9, &Data2C::list9, 4, kHasList9, "list9", "SIZE9"},
    {&Data2C::size10, &Data2C::list10, 4, kHasList10, "list10", "SIZE10"},
}};

// Empties the record bytes only. The counts keep their old values until Read sets them again.
void Data2C::Reset() {
    for (const ListField& list : kLists) {
        (this->*list.bytes).clear();
    }
}

bool Data2C::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    // The first seven table rows are the lists without a flag. A row added or moved among them
    // also changes which counts are read here and written in Write.
    for (size_t i = 0; i < 7; ++i) {
        this->*kLists[i].count = cursor.U32();
    }

    // Noted before the reference is read, because the cursor has moved on by the time the error
    // message needs the offset.
    const uint32_t fragment1At = cursor.position;
    fragment1 = ReadReference(cursor);
    if (fragment1.IsEmpty()) {
        return cursor.Fail(LoadError::kEmptyReference,
                           Format("FRAGMENT1 at body offset %u is empty", fragment1At));
    }
    fragment2 = ReadReference(cursor);
    if (!ReadReservedWord(cursor)) {
        return false;
    }
    fragment3 = ReadReference(cursor);

    // params1 and params2 occupy their 16 bytes whatever the flags say.
    if ((flags & kHasParams1) != 0) {
        for (uint32_t& word : params1) {
            word = cursor.U32();
        }
    } else {
        params1 = {};
        cursor.Skip(12);
    }
    if ((flags & kHasParams2) != 0) {
        params2 = cursor.U32();
    } else {
        params2 = kDefaultParams2;
        cursor.Skip(4);
    }

    for (const ListField& list : kLists) {
        if (list.flag != 0) {
            if ((flags & list.flag) == 0) {
                // An absent list has no count word in the body either, so nothing is read, and a
                // count left from an earlier Read is cleared.
                this->*list.count = 0;
                continue;
            }
            this->*list.count = cursor.U32();
        }
        // Widened before multiplying: 0x10000000 records of 16 bytes make 0x100000000 bytes, which
        // would wrap to 0 in 32 bits and look like an empty list.
        const uint64_t bytes = uint64_t{this->*list.count} * list.recordBytes;
        if (!cursor.TakeList(this->*list.bytes, bytes, list.name)) {
            return false;
        }
    }

    // params3 takes no bytes when its flag is clear.
    if ((flags & kHasParams3) != 0) {
        for (uint32_t& word : params3) {
            word = cursor.U32();
        }
    } else {
        params3 = {};
    }
    return cursor.AtEnd();
}

void Data2C::Write(WriteBuffer& buffer) const {
    EQWldDataFragment::Write(buffer);
    buffer.PutU32(flags);
    for (size_t i = 0; i < 7; ++i) {
        buffer.PutU32(this->*kLists[i].count);
    }
    // fragment1, fragment2, the reserved word and fragment3.
    for (int i = 0; i < 4; ++i) {
        buffer.PutU32(0);
    }
    for (uint32_t word : params1) {
        buffer.PutU32(word);
    }
    buffer.PutU32(params2);

    for (const ListField& list : kLists) {
        if (list.flag != 0) {
            // Leaves out the count together with the records, since Read takes neither when the
            // flag is clear.
            if ((flags & list.flag) == 0) {
                continue;
            }
            buffer.PutU32(this->*list.count);
        }
        // As held: after Read a list holds exactly its count times its record size.
        const std::vector<uint8_t>& bytes = this->*list.bytes;
        buffer.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    if ((flags & kHasParams3) != 0) {
        for (uint32_t word : params3) {
            buffer.PutU32(word);
        }
    }
}

void Data2C::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %X\n", flags);
    Print(out, "    FRAGMENT1: %s\n", OrNull(fragment1.DisplayText()));
    DumpReferenceIfPresent(out, "FRAGMENT2", fragment2);
    DumpReferenceIfPresent(out, "FRAGMENT3", fragment3);
    if ((flags & kHasParams1) != 0) {
        Print(out, "    PARAMS1: %08X %08X %08X\n", params1[0], params1[1], params1[2]);
    }
    if ((flags & kHasParams2) != 0) {
        Print(out, "    PARAMS2: %08X\n", params2);
    }
    if ((flags & kHasParams3) != 0) {
        Print(out, "    PARAMS3: %08X %08X %08X\n", params3[0], params3[1], params3[2]);
    }
    for (const ListField& list : kLists) {
        if (list.flag != 0 && (flags & list.flag) == 0) {
            continue;
        }
        const std::vector<uint8_t>& bytes = this->*list.bytes;
        Print(out, "    %s: %X\n", list.label, this->*list.count);
        // One row per record, labelled with the record number.
        HexDump(out, bytes.data(), static_cast<uint32_t>(bytes.size()), list.recordBytes, 1, 0,
                "    ");
    }
    DumpFooter(out);
}

}  // namespace veldmark
