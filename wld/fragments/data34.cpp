#include "wld/fragments/data34.h"

#include "base/text.h"
#include "wld/dump.h"

namespace veldmark {

namespace {
// Numbers the groups from 0, so the label PARAMS2 gives lines headed PARAMS2_0 and PARAMS2_1.
void PrintGroups(std::ostream& out, const char* label, const std::array<Data34::Group, 2>& groups) {
    for (size_t k = 0; k < groups.size(); ++k) {
        Print(out, "    %s_%zu: %08X %08X %08X\n", label, k, groups[k][0], groups[k][1],
              groups[k][2]);
    }
}
}  // namespace

bool Data34::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    cursor.Take(params1.data(), sizeof params1);
    if (flags & kHasParams2) {
        // Both groups come in one piece of 24 bytes, which relies on the nested arrays having no
        // padding.
        cursor.Take(params2.data(), sizeof params2);
    }
    if (flags & kHasParams3) {
        cursor.Take(params3.data(), sizeof params3);
    }
    if (flags & kHasFragment) {
        // An empty reference is accepted.
        fragment = ReadReference(cursor);
    } else {
        fragment.Clear();
    }
    return cursor.AtEnd();
}

void Data34::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %08X\n", flags);
    HexDump(out, params1.data(), static_cast<uint32_t>(params1.size()), 16, 4, kHexDumpWordIndex,
            "    PARAMS1.");
    if (flags & kHasParams2) {
        PrintGroups(out, "PARAMS2", params2);
    }
    if (flags & kHasParams3) {
        PrintGroups(out, "PARAMS3", params3);
    }
    if (flags & kHasFragment) {
        Print(out, "    FRAGMENT: %s\n", OrNull(fragment.DisplayText()));
    }
    DumpFooter(out);
}

}  // namespace veldmark
