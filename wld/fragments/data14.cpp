#include "wld/fragments/data14.h"

#include "base/text.h"
#include "wld/dump.h"
#include "wld/wld_file.h"

namespace veldmark {

static_assert(sizeof(DataPair) == 8, "DataPair lists are copied from the body as one block");

namespace {
// The smallest entry: its count with no pairs.
constexpr uint64_t kMinEntryBytes = 4;
}  // namespace

void Data14::Reset() {
    entries.clear();
    references.clear();
    text.reset();
    size1 = 0;
    size2 = 0;
    textLength = 0;
}

bool Data14::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    // No reference of this fragment is required.
    fragment1 = ReadReference(cursor);
    size1 = cursor.U32();
    size2 = cursor.U32();
    // The flag swaps a reference for a reserved word in the same place, so the fields after it
    // keep their order either way.
    if ((flags & kNoFragment2) != 0) {
        if (!ReadReservedWord(cursor)) {
            return false;
        }
    } else {
        fragment2 = ReadReference(cursor);
    }
    if ((flags & kHasParams1) != 0) {
        params1 = cursor.U32();
    }
    if ((flags & kHasParams2) != 0) {
        for (uint32_t& word : params2) {
            word = cursor.U32();
        }
    }

    // The count comes from the body, so it is bounded before resize allocates: with 100 bytes
    // left, at most 25 entries of 4 bytes can fit.
    if (!cursor.Fits(size1, kMinEntryBytes, "entry list")) {
        return false;
    }
    entries.resize(size1);
    for (uint32_t i = 0; i < size1; ++i) {
        Data14Entry& entry = entries[i];
        entry.size = cursor.U32();
        if (!cursor.TakeList(entry.pairs, entry.size, Format("pair list of entry %u", i).c_str())) {
            return false;
        }
    }

    if (!cursor.Fits(size2, 4, "reference list")) {
        return false;
    }
    references.resize(size2);
    for (FragmentRef& reference : references) {
        reference = ReadReference(cursor);
    }

    textLength = cursor.U32();
    if (textLength != 0) {
        // Checked before the string is built, so an oversized length fails here without allocating
        // that much.
        if (textLength > cursor.Remaining()) {
            return cursor.Fail(LoadError::kBodyTooShort,
                               Format("text at body offset %u needs %u bytes, %u left",
                                      cursor.position, textLength, cursor.Remaining()));
        }
        std::string bytes(textLength, '\0');
        cursor.Take(bytes.data(), textLength);
        // The text is scrambled on its own, from key byte 0.
        WldFile::Descramble(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        // Moved in only when complete, so a body cut short leaves the text absent. Zero bytes
        // inside it are kept, since the string was built with an explicit length.
        text = std::move(bytes);
    }
    return cursor.AtEnd();
}

void Data14::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %X\n    FRAGMENT1: %s\n", flags, OrNull(fragment1.DisplayText()));
    if ((flags & kNoFragment2) == 0) {
        Print(out, "    FRAGMENT2: %s\n", OrNull(fragment2.DisplayText()));
    }
    if ((flags & kHasParams1) != 0) {
        Print(out, "    PARAMS1: %08X\n", params1);
    }
    if ((flags & kHasParams2) != 0) {
        HexDump(out, params2.data(), static_cast<uint32_t>(params2.size()),
                static_cast<uint32_t>(sizeof params2), 4, kHexDumpWordIndex, "    PARAMS2:");
    }
    Print(out, "    SIZE1: %X\n", size1);
    // Loops over the entries held rather than size1, which is set before the list is checked and
    // can exceed them after a failed read.
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const Data14Entry& entry = entries[i];
        Print(out, "    %04X SIZE: %X\n", i, entry.size);
        for (uint32_t j = 0; j < entry.pairs.size(); ++j) {
            const DataPair& pair = entry.pairs[j];
            Print(out, "    %04X %04X DATA_PAIR: %08X %g\n", i, j, pair.word, pair.value);
        }
    }
    Print(out, "    SIZE2: %X\n", size2);
    DumpReferenceList(out, references);
    if (text) {
        Print(out, "    STRING: %s\n", text->c_str());
    }
    DumpFooter(out);
}

}  // namespace veldmark
