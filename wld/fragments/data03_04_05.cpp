#include "wld/fragments/data03_04_05.h"

#include "base/text.h"
#include "wld/wld_file.h"

namespace veldmark {

namespace {
// The smallest name in a 0x03 list: its u16 length with no bytes after it.
constexpr uint64_t kMinNameBytes = 2;
}  // namespace

// Run at the start of Read, so that reading again does not append to the earlier names.
void Data03::Reset() {
    names.clear();
    size1 = 0;
}

bool Data03::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    // The body stores the count less one; 0xFFFFFFFF wraps to an empty list.
    size1 = cursor.U32() + 1;
    // The count comes from the body, so it is tested against the bytes left before any memory is
    // reserved for it.
    if (!cursor.Fits(size1, kMinNameBytes, "name list")) {
        return false;
    }
    names.reserve(size1);
    for (uint32_t i = 0; i < size1; ++i) {
        const uint16_t length = cursor.U16();
        // A length of 0 passes and adds an empty name, which keeps later names at their index.
        if (length > cursor.Remaining()) {
            return cursor.Fail(LoadError::kBodyTooShort,
                               Format("name %u at body offset %u needs %u bytes, %u left", i,
                                      cursor.position, length, cursor.Remaining()));
        }
        std::string text(length, '\0');
        if (!cursor.Take(text.data(), length)) {
            return false;
        }
        // Every name is scrambled on its own, from key byte 0.
        WldFile::Descramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
        names.push_back(std::move(text));
    }
    // Names can have any length, so padding may follow: names of 5 and 4 bytes take 7 + 6 = 13
    // bytes and leave 3 to reach 16.
    return cursor.AtEndAligned();
}

void Data03::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    SIZE1: %X\n", size1);
    // Goes by the names held, because after a failed Read size1 can be larger.
    for (uint32_t i = 0; i < names.size(); ++i) {
        Print(out, "    %04X NAME: %s\n", i, names[i].c_str());
    }
    DumpFooter(out);
}

void Data04::Reset() {
    references.clear();
    size1 = 0;
}

bool Data04::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    // The count comes before the optional parameters.
    const uint32_t count = cursor.U32();
    // An absent parameter is set to 0, which also drops the value of an earlier Read.
    param1 = (flags & kHasParam1) != 0 ? cursor.U32() : 0;
    param2 = (flags & kHasParam2) != 0 ? cursor.U32() : 0;
    return ReadResolvedReferences(cursor, count, references, size1) && cursor.AtEnd();
}

void Data04::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %X\n", flags);
    if ((flags & kHasParam1) != 0) {
        Print(out, "    PARAM1: %X\n", param1);
    }
    if ((flags & kHasParam2) != 0) {
        Print(out, "    PARAM2: %X\n", param2);
    }
    Print(out, "    SIZE1: %X\n", size1);
    // Leaves out the slots made for references that were not decoded.
    DumpReferenceList(out, std::span(references).first(size1));
    DumpFooter(out);
}

bool Data05::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    // An empty FRAGMENT1 is accepted.
    EQWldDataFragmentWithReference::Read(cursor);
    flags = cursor.U32();
    return cursor.AtEnd();
}

void Data05::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %X\n    FRAGMENT1: %s\n", flags, OrNull(reference.DisplayText()));
    DumpFooter(out);
}

}  // namespace veldmark
