#include "wld/fragments/data07_2d.h"

#include "base/text.h"

namespace veldmark {

bool ReadReferenceBody(EQWldDataFragment& fragment, ReadCursor& cursor, FragmentRef& reference) {
    reference = fragment.ReadReference(cursor);
    if (!ReadReservedWord(cursor)) {
        return false;
    }
    return cursor.AtEnd();
}

void DumpReferenceBody(const EQWldDataFragment& fragment, const FragmentRef& reference,
                       std::ostream& out) {
    fragment.DumpHeader(out);
    Print(out, "    FRAGMENT1: %s\n", OrNull(reference.DisplayText()));
    fragment.DumpFooter(out);
}

bool ReferenceBodyFragment::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    // The name field must be consumed first, because the shared reader starts at the reference.
    return ReadReferenceBody(*this, cursor, reference);
}

void ReferenceBodyFragment::Dump(std::ostream& out) const {
    DumpReferenceBody(*this, reference, out);
}

}  // namespace veldmark
