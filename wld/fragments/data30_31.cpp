#include "wld/fragments/data30_31.h"

#include "base/text.h"

namespace veldmark {

bool Data30::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    params1 = cursor.U32();
    params2 = cursor.U32();
    params3[0] = cursor.F32();
    params3[1] = cursor.F32();
    // An empty reference is accepted.
    EQWldDataFragmentWithReference::Read(cursor);
    // The pair takes no bytes when its flag is clear; it is zeroed then, so a second Read cannot
    // keep the old one.
    dataPair = (flags & kHasDataPair) != 0 ? ReadPair(cursor) : DataPair{};
    return cursor.AtEnd();
}

void Data30::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %08X\n", flags);
    Print(out, "    PARAMS1: %08X\n", params1);
    Print(out, "    PARAMS2: %08X\n", params2);
    Print(out, "    PARAMS3: %f %f\n", params3[0], params3[1]);
    Print(out, "    FRAGMENT1: %s\n", OrNull(reference.DisplayText()));
    if ((flags & kHasDataPair) != 0) {
        Print(out, "    DATA_PAIR: %08X %g\n", dataPair.word, dataPair.value);
    }
    DumpFooter(out);
}

void Data31::Reset() {
    references.clear();
    size1 = 0;
}

bool Data31::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    if (!ReadReservedWord(cursor)) {
        return false;
    }
    const uint32_t count = cursor.U32();
    return ReadResolvedReferences(cursor, count, references, size1) && cursor.AtEnd();
}

void Data31::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    SIZE1: %X\n", size1);
    // Prints only the decoded entries, as the vector is sized for the announced count and can be
    // longer.
    DumpReferenceList(out, std::span(references).first(size1));
    DumpFooter(out);
}

}  // namespace veldmark
