#include "wld/fragments/data10_11.h"

#include "base/text.h"
#include "wld/dump.h"
#include "wld/fragments/data07_2d.h"

namespace veldmark {

// Empties the lists and their counts together, so a Read that fails early leaves them in step.
void Data10::Reset() {
    entries.clear();
    references.clear();
    values.clear();
    size1 = 0;
    size2 = 0;
}

bool Data10::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    const uint32_t entryCount = cursor.U32();
    if (flags & kHasFragment1) {
        fragment1 = ReadReference(cursor);
    } else {
        fragment1.Clear();
        // The word is present either way: a reference when the flag is set, otherwise a zero. The
        // fields after it therefore do not move with this flag.
        if (!ReadReservedWord(cursor)) {
            return false;
        }
    }
    if (flags & kHasParams1) {
        cursor.Take(params1.data(), sizeof params1);
    }
    if (flags & kHasParams2) {
        params2 = cursor.U32();
    }

    if (!cursor.Fits(entryCount, kMinEntryBytes, "entry list")) {
        return false;
    }
    entries.resize(entryCount);
    // Set only once the entries exist, so a refused count is not shown as SIZE1.
    size1 = entryCount;
    for (Data10Entry& entry : entries) {
        // A name field that gives no text leaves the entry unnamed; that is no failure.
        entry.name = ReadName(cursor);
        entry.flags = cursor.U32();
        entry.fragment1 = ReadReference(cursor);
        entry.fragment2 = ReadReference(cursor);
        const uint32_t wordCount = cursor.U32();
        // Entries vary in length, so the next one can be found only after this one's words are
        // taken. The earlier test of the entry count does not cover these words.
        if (!cursor.TakeList(entry.words, wordCount, "entry word list")) {
            return false;
        }
        // Stored after the words are in, so it is not updated for a list that could not be read.
        entry.size = wordCount;
    }

    if (flags & kHasList2) {
        const uint32_t count = cursor.U32();
        // Each element takes a reference field and a word.
        if (!cursor.Fits(count, 8, "second list")) {
            return false;
        }
        references.resize(count);
        size2 = count;
        // The list is stored as two runs, not as pairs: a count of 3 means three reference fields,
        // then three words, 3 * 8 = 24 bytes in all. Element i of `references` belongs with
        // element i of `values`.
        for (FragmentRef& reference : references) {
            reference = ReadReference(cursor);
        }
        cursor.TakeList(values, count, "second list values");
    }
    return cursor.AtEnd();
}

void Data10::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %X\n", flags);
    if (flags & kHasFragment1) {
        Print(out, "    FRAGMENT1: %s\n", OrNull(fragment1.DisplayText()));
    }
    if (flags & kHasParams1) {
        Print(out, "    PARAMS1: %08X %08X %8X\n", params1[0], params1[1], params1[2]);
    }
    if (flags & kHasParams2) {
        Print(out, "    PARAMS2: %08X\n", params2);
    }
    Print(out, "    SIZE1: %X\n", size1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Data10Entry& entry = entries[i];
        const std::string prefix = Format("    %04zX ", i);
        Print(out, "%sNAME: %s\n", prefix.c_str(), OrNull(entry.name));
        Print(out, "%sFLAGS: %X\n", prefix.c_str(), entry.flags);
        Print(out, "%sFRAGMENT1: %s\n", prefix.c_str(), OrNull(entry.fragment1.DisplayText()));
        Print(out, "%sFRAGMENT2: %s\n", prefix.c_str(), OrNull(entry.fragment2.DisplayText()));
        Print(out, "%sSIZE: %X\n", prefix.c_str(), entry.size);
        HexDump(out, entry.words.data(), static_cast<uint32_t>(entry.words.size()), 4, 4, 0,
                prefix.c_str());
    }
    Print(out, "    SIZE2: %X\n", size2);
    DumpReferenceList(out, references);
    // Printed as a second run with the same numbering, so a reference and its value are matched by
    // index.
    for (size_t i = 0; i < values.size(); ++i) {
        Print(out, "    %04zX PARAMS1: %08X\n", i, values[i]);
    }
    DumpFooter(out);
}

bool Data11::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    // Passes `fragment1` as the destination, since this class keeps its reference there.
    return ReadReferenceBody(*this, cursor, fragment1);
}

void Data11::Dump(std::ostream& out) const {
    DumpReferenceBody(*this, fragment1, out);
}

}  // namespace veldmark
