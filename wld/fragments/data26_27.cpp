#include "wld/fragments/data26_27.h"

#include "base/text.h"
#include "wld/fragments/data07_2d.h"

namespace veldmark {

bool Data26::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    // Unlike the 12-byte reference bodies, the reserved word stands before the reference here.
    if (!ReadReservedWord(cursor)) {
        return false;
    }
    fragment1 = ReadReference(cursor);
    params1 = cursor.U32();
    // The parameter word is the last field, so success depends on the cursor being at the end
    // here.
    return cursor.AtEnd();
}

void Data26::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FRAGMENT1: %s\n    PARAMS1: %08X\n", OrNull(fragment1.DisplayText()), params1);
    DumpFooter(out);
}

bool Data27::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    return ReadReferenceBody(*this, cursor, fragment1);
}

void Data27::Dump(std::ostream& out) const {
    DumpReferenceBody(*this, fragment1, out);
}

}  // namespace veldmark
