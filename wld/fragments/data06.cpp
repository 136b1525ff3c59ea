#include "wld/fragments/data06.h"

#include "base/text.h"
#include "wld/dump.h"

namespace veldmark {

namespace {
// The smallest entry: its PARAMS1 and its count word, with no items.
constexpr uint64_t kMinEntryBytes = 8;
constexpr uint32_t kDataRecordBytes = 8;
}  // namespace

// The other fields keep their values, so a reader of this block must test `flags` before using an
// optional one.
void ParamBlock::Reset() {
    data.clear();
    size1 = 0;
}

bool ParamBlock::Read(ReadCursor& cursor, EQWldDataFragment& owner) {
    Reset();
    // PARAMS1 comes before the flags word.
    params1 = cursor.U32();
    flags = cursor.U32();
    // The optional fields follow in ascending bit order and an absent one takes no space. Flags
    // 0x21 with two records gives PARAMS1, flags, PARAMS2, the count and 16 data bytes: 32 bytes
    // in all.
    if ((flags & kHasParams2) != 0) {
        params2 = cursor.U32();
    }
    if ((flags & kHasParams3) != 0) {
        params3 = cursor.F32();
    }
    if ((flags & kHasParams4) != 0) {
        params4 = cursor.F32();
    }
    if ((flags & kHasFragment) != 0) {
        // A ParamBlock is not a fragment itself, so it needs its owner to decode a reference
        // field.
        fragment = owner.ReadReference(cursor);
    }
    if ((flags & kHasParams5) != 0) {
        for (auto& row : params5) {
            for (uint32_t& word : row) {
                word = cursor.U32();
            }
        }
    }
    if ((flags & kHasData) != 0) {
        size1 = cursor.U32();
        // The product is formed in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32
        // bits and pass as an empty list.
        if (!cursor.TakeList(data, uint64_t{size1} * kDataRecordBytes, "data records")) {
            return false;
        }
    }
    return cursor.AtEnd();
}

void ParamBlock::Dump(std::ostream& out, const char* prefix) const {
    // FLAGS first, although PARAMS1 comes first in the body.
    Print(out, "%sFLAGS: %08X\n", prefix, flags);
    Print(out, "%sPARAMS1: %08X\n", prefix, params1);
    if ((flags & kHasParams2) != 0) {
        Print(out, "%sPARAMS2: %08X\n", prefix, params2);
    }
    if ((flags & kHasParams3) != 0) {
        Print(out, "%sPARAMS3: %g\n", prefix, params3);
    }
    if ((flags & kHasParams4) != 0) {
        Print(out, "%sPARAMS4: %g\n", prefix, params4);
    }
    if ((flags & kHasFragment) != 0) {
        Print(out, "%sFRAGMENT: %s\n", prefix, OrNull(fragment.DisplayText()));
    }
    if ((flags & kHasParams5) != 0) {
        for (int i = 0; i < 3; ++i) {
            const auto& row = params5[i];
            Print(out, "%sPARAMS5_%d: %08X %08X %08X\n", prefix, i, row[0], row[1], row[2]);
        }
    }
    if ((flags & kHasData) != 0) {
        Print(out, "%sSIZE1: %X\n", prefix, size1);
        HexDump(out, data.data(), static_cast<uint32_t>(data.size()), kDataRecordBytes, 1, 0,
                prefix);
    }
}

void Data06::Reset() {
    entries.clear();
    size1 = 0;
    // Clears the closing block too, since a Read that fails earlier never reaches it and would
    // leave old records behind.
    params7.Reset();
}

bool Data06::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    subSize1 = cursor.U32();
    size1 = cursor.U32();
    params1[0] = cursor.F32();
    params1[1] = cursor.F32();
    // No reference of this fragment is required.
    fragment = ReadReference(cursor);

    // The optional fields follow in this order: bit 7 first, then bits 0 to 3.
    if ((flags & kHasParams2) != 0) {
        params2 = cursor.F32();
    }
    if ((flags & kHasParams3) != 0) {
        for (uint32_t& word : params3) {
            word = cursor.U32();
        }
    }
    if ((flags & kHasParams4) != 0) {
        params4 = cursor.F32();
    }
    if ((flags & kHasParams5) != 0) {
        params5 = cursor.U32();
    }
    if ((flags & kHasParams6) != 0) {
        params6 = cursor.U32();
    }

    // Limits the resize below to what the body can hold; without it a corrupt count could ask for
    // a huge allocation.
    if (!cursor.Fits(size1, kMinEntryBytes, "entry list")) {
        return false;
    }
    // An item is its PARAMS1 and SUB_SIZE1 reference fields.
    const uint64_t itemBytes = 4 + uint64_t{subSize1} * 4;
    entries.resize(size1);
    for (uint32_t j = 0; j < size1; ++j) {
        Data06Entry& entry = entries[j];
        entry.params1 = cursor.U32();
        // One word carries both values: 0x80000003 gives flags 0x80000000 and three items.
        const uint32_t countWord = cursor.U32();
        entry.flags = countWord & Data06Entry::kFlagMask;
        entry.size1 = countWord & Data06Entry::kSizeMask;
        // The item size includes the references, so this one test covers both levels of resizing
        // below. With SUB_SIZE1 2 an item takes 4 + 2 * 4 = 12 bytes. An entry without items
        // passes and allocates nothing, whatever SUB_SIZE1 says.
        if (!cursor.Fits(entry.size1, itemBytes, Format("item list of entry %u", j).c_str())) {
            return false;
        }
        entry.items.resize(entry.size1);
        for (Data06Item& item : entry.items) {
            item.params1 = cursor.U32();
            item.references.resize(subSize1);
            for (FragmentRef& reference : item.references) {
                reference = ReadReference(cursor);
            }
        }
    }

    // The block has no offset or length of its own; it starts where the last item ended, so it can
    // be read only after the whole entry list.
    params7.Read(cursor, *this);
    return cursor.AtEnd();
}

void Data06::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %08X\n    SUB_SIZE1: %X\n    PARAMS1: %g %g\n    FRAGMENT: %s\n", flags,
          subSize1, params1[0], params1[1], OrNull(fragment.DisplayText()));
    if ((flags & kHasParams2) != 0) {
        Print(out, "    PARAMS2: %g\n", params2);
    }
    if ((flags & kHasParams3) != 0) {
        Print(out, "    PARAMS3: %08X %08X %08X\n", params3[0], params3[1], params3[2]);
    }
    if ((flags & kHasParams4) != 0) {
        Print(out, "    PARAMS4: %g\n", params4);
    }
    if ((flags & kHasParams5) != 0) {
        Print(out, "    PARAMS5: %08X\n", params5);
    }
    if ((flags & kHasParams6) != 0) {
        Print(out, "    PARAMS6: %08X\n", params6);
    }
    // Printed before the entries, although the body stores it after them.
    params7.Dump(out, "    PARAMS7.");
    Print(out, "    SIZE1: %X\n", size1);
    // The entries are sized before they are decoded, so after a Read that failed midway the ones
    // not reached are printed with zeros and no items.
    for (uint32_t j = 0; j < entries.size(); ++j) {
        const Data06Entry& entry = entries[j];
        Print(out, "    %04X PARAMS1: %X\n", j, entry.params1);
        Print(out, "    %04X FLAGS: %08X\n", j, entry.flags);
        Print(out, "    %04X SIZE1: %X\n", j, entry.size1);
        for (uint32_t k = 0; k < entry.items.size(); ++k) {
            const Data06Item& item = entry.items[k];
            Print(out, "    %04X %04X PARAMS1: %X\n", j, k, item.params1);
            for (uint32_t l = 0; l < item.references.size(); ++l) {
                Print(out, "    %04X %04X %04X FRAGMENT: %s\n", j, k, l,
                      OrNull(item.references[l].DisplayText()));
            }
        }
    }
    DumpFooter(out);
}

}  // namespace veldmark
