#include "wld/fragments/data22.h"

#include <cstring>
#include <span>
#include <string_view>

#include "base/text.h"
#include "wld/dump.h"
#include "wld/wld_file.h"

namespace veldmark {

namespace {

// The smallest body bytes an entry of lists 3, 4 and 6 takes, to bound their entry counts
// before anything is allocated: FLAGS and count; FLAGS, PARAMS1, TYPE and one value; count.
constexpr uint64_t kList3EntryMinBytes = 8;
constexpr uint64_t kList4EntryMinBytes = 16;
constexpr uint64_t kList6EntryMinBytes = 2;

// The number of values that follow the TYPE word of a list-4 entry; 0 for a type the format
// does not have.
uint32_t ValueCount(uint32_t type) {
    // Read and Write both take the length of an entry from this table, so a type added here is
    // read and written alike. Read treats 0 as a failure, which is why an accepted type must give
    // at least 1.
    switch (type) {
        case 8:
        case 9:
        case 13:
        case 14:
        case 18:
        case 0xFFFFFFF1:
            return 1;
        case 10:
        case 11:
            return 2;
        case 12:
            return 3;
        default:
            return 0;
    }
}

// Copies a scrambled text of `length` bytes out of the body to `arena` and descrambles it there.
bool TakeText(ReadCursor& cursor, std::span<const uint8_t>& text, uint32_t length, const char* what,
              std::pmr::memory_resource* arena) {
    // The length is checked before the arena is asked for memory, so a bad length cannot cause a
    // large allocation; TakeView is called just for the error it reports.
    if (cursor.Failed() || length > cursor.Remaining()) {
        return cursor.TakeView(text, length, what, arena);  // fails with the reason
    }
    if (length == 0) {
        text = {};
        return true;
    }
    // Descrambling works in place, so it is done on a copy and the body keeps its stored bytes.
    // The arena owns the copy and the span merely points at it.
    auto* copy = static_cast<uint8_t*>(arena->allocate(length, 1));
    cursor.Take(copy, length);
    WldFile::Descramble(copy, length);
    text = {copy, length};
    return true;
}

// Scrambles a temporary copy, so the fragment's own text stays readable after a write. The length
// is not written here: callers put it ahead of the text.
void AppendScrambled(WriteBuffer& buffer, std::span<const uint8_t> text) {
    std::vector<uint8_t> scrambled(text.begin(), text.end());
    WldFile::Descramble(scrambled.data(), scrambled.size());  // the key undoes itself
    buffer.Append(scrambled.data(), static_cast<uint32_t>(scrambled.size()));
}

// A text is shown up to its first zero byte and never past its length.
std::string_view Shown(std::span<const uint8_t> text) {
    // The four bytes 'A', 'B', 0, 'C' give "AB"; without a zero byte, all four are shown.
    const auto* begin = reinterpret_cast<const char*>(text.data());
    const void* nul = std::memchr(begin, 0, text.size());
    return {begin, nul ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : text.size()};
}

void PrintText(std::ostream& out, const char* prefix, std::span<const uint8_t> text) {
    const std::string_view shown = Shown(text);
    // The precision bounds the output, because the bytes need not end in a zero byte.
    Print(out, "%sSTRING: %.*s\n", prefix, static_cast<int>(shown.size()), shown.data());
}

// Index 10 gives four blanks, "000A" and one blank.
std::string EntryPrefix(size_t index) {
    return Format("    %04X ", static_cast<unsigned>(index));
}

}  // namespace

// Drops the views and their counts together and frees nothing, as the memory belongs to the body
// or the arena.
void Data22::Reset() {
    list1 = {};
    list2 = {};
    list3 = {};
    list4 = {};
    list5 = {};
    list6 = {};
    text = {};
    size1 = size2 = size3 = size4 = size5 = size6 = size7 = 0;
}

// Stops at the first part that does not fit or has an invalid value. What was taken before that
// point stays in the members, so the fragment is complete only when this returns true.
bool Data22::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    // Compares the whole word, not one bit. The lists are already empty from Reset, so such a
    // region succeeds with every count at 0.
    if (flags == kEmptyRegion) {
        return true;  // nothing else is read, whatever the body holds
    }
    fragment1 = ReadReference(cursor);
    // SIZE1, SIZE2, PARAMS1, SIZE3, SIZE4, PARAMS2, SIZE5, SIZE6 in one piece.
    std::array<uint32_t, 8> head{};
    cursor.Take(head.data(), sizeof head);
    // The names follow the stored order, in which the two parameters sit between the counts: the
    // third word is PARAMS1 and the sixth PARAMS2. Moving a name would give a list the wrong
    // count.
    const auto [count1, count2, first, count3, count4, second, count5, count6] = head;
    params1 = first;
    params2 = second;

    auto* arena = Arena();
    if (!cursor.TakeView(list1, uint64_t{count1} * 12, "list 1", arena)) {
        return false;
    }
    size1 = count1;
    // The byte length is computed in 64 bits: 0x20000000 records of 8 bytes would wrap to 0 in 32
    // bits and pass as an empty list.
    if (!cursor.TakeView(list2, uint64_t{count2} * 8, "list 2", arena)) {
        return false;
    }
    size2 = count2;

    // Bounds the count before the array is allocated: 80 bytes left allow at most 10 entries. The
    // entries vary in length, so each one is still checked as it is read.
    if (!cursor.Fits(count3, kList3EntryMinBytes, "list 3")) {
        return false;
    }
    const std::span<Data22List3Entry> entries3 = NewArray<Data22List3Entry>(count3);
    // The member gives read access, while the local span is used to fill the same entries. It is
    // set before they are filled, so a failure further on leaves a list whose later entries were
    // never read.
    list3 = entries3;
    size3 = count3;
    for (Data22List3Entry& entry : entries3) {
        entry.flags = cursor.U32();
        const uint32_t values = cursor.U32();
        // The count is in words, not bytes: 3 values take 12 bytes.
        if (!cursor.TakeView(entry.values, values, "list-3 entry values", arena)) {
            return false;
        }
        entry.count = values;
        // These words come after the values, so they can be found only once the values have been
        // passed.
        if (entry.flags & Data22List3Entry::kHasParams) {
            for (uint32_t& word : entry.params1) {
                word = cursor.U32();
            }
            entry.params2 = cursor.U32();
        }
    }

    if (!cursor.Fits(count4, kList4EntryMinBytes, "list 4")) {
        return false;
    }
    const std::span<Data22List4Entry> entries4 = NewArray<Data22List4Entry>(count4);
    list4 = entries4;
    size4 = count4;
    for (uint32_t i = 0; i < count4; ++i) {
        Data22List4Entry& entry = entries4[i];
        entry.flags = cursor.U32();
        entry.params1 = cursor.U32();
        // Taken before TYPE is read, so that the error gives the offset of the type word itself
        // and not of the word after it.
        const uint32_t at = cursor.position;
        entry.type = cursor.U32();
        const uint32_t values = ValueCount(entry.type);
        // The type decides how long the entry is, so after an unknown one the start of the next
        // entry cannot be found and the read has to stop.
        if (values == 0) {
            return cursor.Fail(
                LoadError::kInvalidValue,
                Format("list-4 entry %u has type 0x%X at body offset %u, not one of 8 to 14, "
                       "18 and 0xFFFFFFF1",
                       i, entry.type, at));
        }
        // Values fill these slots in order: type 8 sets the first, type 10 the first two and type
        // 12 all three, the last of which is a member of its own.
        uint32_t* slots[] = {&entry.params2[0], &entry.params2[1], &entry.thirdValue};
        for (uint32_t v = 0; v < values; ++v) {
            *slots[v] = cursor.U32();
        }
        // The flag announces a length word, which may be 0; the text is then empty, but its length
        // word has still been read.
        if (entry.flags & Data22List4Entry::kHasText) {
            const uint32_t length = cursor.U32();
            if (!TakeText(cursor, entry.text, length, "list-4 entry text", arena)) {
                return false;
            }
            entry.textLength = length;
        }
    }

    if (!cursor.TakeView(list5, count5, "list 5", arena)) {
        return false;
    }
    size5 = count5;

    // Without either bit the length of an entry's data is unknown. An empty list needs no unit
    // size, so it passes with both bits clear.
    if (count6 != 0 && !(flags & (kWideUnits | kByteUnits))) {
        return cursor.Fail(
            LoadError::kInvalidValue,
            Format("list 6 at body offset %u has %u entries, but FLAGS %08X sets neither bit 5 "
                   "nor bit 7 for the size of their units",
                   cursor.position, count6, flags));
    }
    if (!cursor.Fits(count6, kList6EntryMinBytes, "list 6")) {
        return false;
    }
    // The wide flag wins when both bits are set. Three units then take 6 bytes, and 3 bytes with
    // kByteUnits alone.
    const uint64_t unitBytes = (flags & kWideUnits) ? 2 : 1;
    const std::span<Data22List6Entry> entries6 = NewArray<Data22List6Entry>(count6);
    list6 = entries6;
    size6 = count6;
    for (Data22List6Entry& entry : entries6) {
        // The count has 16 bits, so an entry holds at most 65535 units, or 131070 bytes of wide
        // ones. No padding is skipped after the data, so an odd length leaves the cursor off a
        // word boundary.
        const uint16_t units = cursor.U16();
        if (!cursor.TakeView(entry.data, units * unitBytes, "list-6 entry data", arena)) {
            return false;
        }
        entry.count = units;
    }

    // The three optional blocks have no marks of their own in the body; the flags alone tell which
    // are there, so they must be tested in stored order.
    if (flags & kHasParams3) {
        cursor.Take(params3.data(), sizeof params3);
    }
    if (flags & kHasParams5) {
        params5 = cursor.U32();
    }
    if (flags & kHasParams6) {
        params6 = cursor.U32();
    }
    // This length word has no flag: it is read even when the region has no text, and is then 0.
    const uint32_t textBytes = cursor.U32();
    if (!TakeText(cursor, text, textBytes, "region text", arena)) {
        return false;
    }
    size7 = textBytes;
    // Neither reference needs to resolve, and neither is aligned.
    if (flags & kFragment2) {
        fragment2 = ReadReference(cursor);
    }
    if (flags & kMesh) {
        mesh = ReadReference(cursor);
    }
    // List-6 data and texts can have any byte length, so the last field may end off a word
    // boundary; hence AtEndAligned in place of AtEnd.
    return cursor.AtEndAligned();
}

// Writes the parts in the order Read takes them, but puts 0 for each reference, so the targets of
// fragment1, fragment2 and mesh are not carried over.
void Data22::Write(WriteBuffer& buffer) const {
    EQWldDataFragment::Write(buffer);
    buffer.PutU32(flags);
    buffer.PutU32(0);  // FRAGMENT1
    // The same eight words, in the same order, that Read takes as one block. The counts come from
    // the size members and the data from the lists, so code that changes a list must update its
    // size too.
    for (uint32_t word : {size1, size2, params1, size3, size4, params2, size5, size6}) {
        buffer.PutU32(word);
    }
    buffer.Append(list1.data(), static_cast<uint32_t>(list1.size()));
    buffer.Append(list2.data(), static_cast<uint32_t>(list2.size()));
    for (const Data22List3Entry& entry : list3) {
        buffer.PutU32(entry.flags);
        buffer.PutU32(entry.count);
        buffer.Append(entry.values.data(),
                      static_cast<uint32_t>(entry.values.size() * sizeof(uint32_t)));
        if (entry.flags & Data22List3Entry::kHasParams) {
            for (uint32_t word : entry.params1) {
                buffer.PutU32(word);
            }
            buffer.PutU32(entry.params2);
        }
    }
    for (const Data22List4Entry& entry : list4) {
        buffer.PutU32(entry.flags);
        buffer.PutU32(entry.params1);
        buffer.PutU32(entry.type);
        const uint32_t values[] = {entry.params2[0], entry.params2[1], entry.thirdValue};
        // Writes as many values as Read took for the type; slots the type does not use are left
        // out.
        for (uint32_t v = 0; v < ValueCount(entry.type); ++v) {
            buffer.PutU32(values[v]);
        }
        // Tests the flag and not the length, because Read expects a length word whenever the flag
        // is set, even for an empty text.
        if (entry.flags & Data22List4Entry::kHasText) {
            buffer.PutU32(entry.textLength);
            AppendScrambled(buffer, entry.text);
        }
    }
    buffer.Append(list5.data(), static_cast<uint32_t>(list5.size() * sizeof(Data22List5Entry)));
    for (const Data22List6Entry& entry : list6) {
        buffer.PutU16(entry.count);
        // The units as Read took them: 2 × count bytes with bit 5, count bytes with bit 7.
        buffer.Append(entry.data.data(), static_cast<uint32_t>(entry.data.size()));
    }
    if (flags & kHasParams3) {
        for (float value : params3) {
            buffer.PutF32(value);
        }
    }
    if (flags & kHasParams5) {
        buffer.PutU32(params5);
    }
    if (flags & kHasParams6) {
        buffer.PutU32(params6);
    }
    // Written even when it is 0, since Read takes this word in every region that is not empty.
    buffer.PutU32(size7);
    AppendScrambled(buffer, text);
    // The zero words hold the places that the flags announce; leaving them out would make the body
    // disagree with its own FLAGS.
    if (flags & kFragment2) {
        buffer.PutU32(0);
    }
    if (flags & kMesh) {
        buffer.PutU32(0);
    }
    // The end is not padded: a caller that frames the result as a body pads it.
}

// The output does not follow the stored order: the references and optional parameters, which come
// last in the body, are printed ahead of the lists.
void Data22::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %08X\n", flags);
    Print(out, "    FRAGMENT1: %s\n", OrNull(fragment1.DisplayText()));
    if (flags & kFragment2) {
        Print(out, "    FRAGMENT2: %s\n", OrNull(fragment2.DisplayText()));
    }
    if (flags & kMesh) {
        Print(out, "    FRAGMENT3: %s\n", OrNull(mesh.DisplayText()));
    }
    if (flags & kHasParams3) {
        Print(out, "    PARAMS3: %g %g %g %g\n", params3[0], params3[1], params3[2], params3[3]);
    }
    if (flags & kHasParams5) {
        Print(out, "    PARAMS5: %08X\n", params5);
    }
    if (flags & kHasParams6) {
        Print(out, "    PARAMS6: %08X\n", params6);
    }

    Print(out, "    SIZE1: %X\n", size1);
    // One byte per unit and 12 bytes per row give each record its own line; list 2 does the same
    // with rows of 8.
    HexDump(out, list1.data(), static_cast<uint32_t>(list1.size()), 12, 1, 0, "    ");
    Print(out, "    SIZE2: %X\n", size2);
    HexDump(out, list2.data(), static_cast<uint32_t>(list2.size()), 8, 1, 0, "    ");
    Print(out, "    PARAMS1: %08X\n", params1);

    Print(out, "    SIZE3: %X\n", size3);
    for (size_t i = 0; i < list3.size(); ++i) {
        const Data22List3Entry& entry = list3[i];
        const std::string prefix = EntryPrefix(i);
        Print(out, "%sFLAGS: %08X\n", prefix.c_str(), entry.flags);
        Print(out, "%sSIZE1: %08X\n", prefix.c_str(), entry.count);
        HexDump(out, entry.values.data(), static_cast<uint32_t>(entry.values.size()), 4, 4, 0,
                prefix.c_str());
        if (entry.flags & Data22List3Entry::kHasParams) {
            Print(out, "%sPARAMS1: %08X %08X %08X\n", prefix.c_str(), entry.params1[0],
                  entry.params1[1], entry.params1[2]);
            Print(out, "%sPARAMS2: %08X\n", prefix.c_str(), entry.params2);
        }
    }

    Print(out, "    SIZE4: %X\n", size4);
    for (size_t i = 0; i < list4.size(); ++i) {
        const Data22List4Entry& entry = list4[i];
        const std::string prefix = EntryPrefix(i);
        Print(out, "%sFLAGS: %08X\n", prefix.c_str(), entry.flags);
        Print(out, "%sPARAMS1: %08X\n", prefix.c_str(), entry.params1);
        Print(out, "%sTYPE: %X\n", prefix.c_str(), entry.type);
        if (entry.type == 12) {
            Print(out, "%sPARAMS2: %08X %08X %08X\n", prefix.c_str(), entry.params2[0],
                  entry.params2[1], entry.thirdValue);
        } else if (entry.type >= 8 && entry.type <= 11) {
            Print(out, "%sPARAMS2: %08X %08X\n", prefix.c_str(), entry.params2[0],
                  entry.params2[1]);
        } else if (ValueCount(entry.type) == 1) {
            Print(out, "%sPARAMS2: %08X\n", prefix.c_str(), entry.params2[0]);
        }
        // Goes by the length, so an entry that has the text flag but an empty text gets no STRING
        // line.
        if (entry.textLength != 0) {
            PrintText(out, prefix.c_str(), entry.text);
        }
    }

    Print(out, "    SIZE5: %X\n", size5);
    for (size_t i = 0; i < list5.size(); ++i) {
        const Data22List5Entry& entry = list5[i];
        const std::string prefix = EntryPrefix(i);
        Print(out, "%sPARAMS1: %08X %08X %08X\n", prefix.c_str(), entry.params1[0],
              entry.params1[1], entry.params1[2]);
        Print(out, "%sPARAMS2: %08X\n", prefix.c_str(), entry.params2);
        Print(out, "%sPARAMS3: %08X\n", prefix.c_str(), entry.params3);
        Print(out, "%sPARAMS4: %08X\n", prefix.c_str(), entry.params4);
        Print(out, "%sPARAMS5: %08X\n", prefix.c_str(), entry.params5);
    }

    Print(out, "    SIZE6: %X\n", size6);
    // Chosen as in Read, with the wide flag first. HexDump takes a number of units, so 6 bytes of
    // wide data count as 3, and a row of 16 bytes shows 8 of them.
    const uint32_t wordSize = (flags & kWideUnits) ? 2 : 1;
    for (size_t i = 0; i < list6.size(); ++i) {
        const Data22List6Entry& entry = list6[i];
        const std::string prefix = EntryPrefix(i);
        Print(out, "%sSIZE1: %X\n", prefix.c_str(), entry.count);
        HexDump(out, entry.data.data(), static_cast<uint32_t>(entry.data.size() / wordSize), 16,
                wordSize, kHexDumpWordIndex, prefix.c_str());
    }

    if (size7 != 0) {
        PrintText(out, "    ", text);
    }
    DumpFooter(out);
}

}  // namespace veldmark
