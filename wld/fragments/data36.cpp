#include "wld/fragments/data36.h"

#include <cstring>

#include "base/text.h"
#include "wld/dump.h"

namespace veldmark {

namespace {

constexpr uint32_t kList9ElementBytes = 6;

// The body from PARAMS1 (offset 24) to the first list: the same 72 bytes whatever the flags
// say, so they are taken in one piece.
struct FixedFields {
    std::array<float, 3> centre;
    std::array<uint32_t, 3> params2;
    float params3;
    std::array<float, 6> params4;
    std::array<uint16_t, 10> counts;  // SIZE1 to SIZE10
};
static_assert(sizeof(FixedFields) == 72);

uint64_t RoundUp4(uint64_t offset) {
    return (offset + 3) & ~uint64_t{3};
}

// Views `count` elements of `elementBytes` each in `list` and only then sets `size`, so that a
// count always describes what is in memory; the same for a packed list of `count` records.
template <typename T>
bool TakeCounted(ReadCursor& cursor, std::span<const T>& list, uint16_t& size, uint16_t count,
                 uint32_t elementBytes, const char* what, std::pmr::memory_resource* arena) {
    if (!cursor.TakeView(list, uint64_t{count} * elementBytes / sizeof(T), what, arena)) {
        return false;
    }
    size = count;
    return true;
}

template <typename T>
bool TakeCounted(ReadCursor& cursor, PackedList<T>& list, uint16_t& size, uint16_t count,
                 const char* what) {
    if (!cursor.TakePacked(list, count, what)) {
        return false;
    }
    size = count;
    return true;
}

}  // namespace

float Data36::Divisor(uint16_t scaleShift) {
    return static_cast<float>(uint32_t{1} << (scaleShift & 31));
}

void Data36::Reset() {
    for (auto* list : {&list2, &list3, &list4, &list6, &list7, &list8, &list9}) {
        *list = {};
    }
    vertices = {};
    polygons = {};
    vertexCount = size2 = size3 = size4 = polygonCount = size6 = size7 = size8 = size9 = 0;
    scaleShift = 0;
}

namespace {

// Element `index` of a list of packed records; the list's bytes need no alignment.
template <typename Record>
Record RecordAt(std::span<const uint8_t> list, size_t index) {
    Record record;
    std::memcpy(&record, list.data() + index * sizeof record, sizeof record);
    return record;
}

}  // namespace

const Data31* Data36::MaterialPalette() const {
    const EQWldDataFragment* target = fragment1.target;
    return target != nullptr && target->type == Data31::kType ? dynamic_cast<const Data31*>(target)
                                                              : nullptr;
}

MeshUv Data36::UvAt(size_t index) const {
    return RecordAt<MeshUv>(list2, index);
}

MeshNormal Data36::NormalAt(size_t index) const {
    return RecordAt<MeshNormal>(list3, index);
}

MeshColour Data36::ColourAt(size_t index) const {
    return RecordAt<MeshColour>(list4, index);
}

BoneRun Data36::BoneRunAt(size_t index) const {
    return RecordAt<BoneRun>(list6, index);
}

MaterialRun Data36::MaterialRunAt(size_t index) const {
    return RecordAt<MaterialRun>(list7, index);
}

bool Data36::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    flags = cursor.U32();
    fragment1 = ReadReference(cursor);
    fragment2 = ReadReference(cursor);
    fragment3 = ReadReference(cursor);
    // The optional fields keep their bytes in the body when their bit is clear.
    if (flags & kHasFragment4) {
        fragment4 = ReadReference(cursor);
    } else {
        cursor.Skip(4);
    }
    FixedFields fixed{};
    cursor.Take(&fixed, sizeof fixed);
    if (flags & kHasCentre) {
        centreX = fixed.centre[0];
        centreY = fixed.centre[1];
        centreZ = fixed.centre[2];
    }
    if (flags & kHasParams2) {
        params2 = fixed.params2;
    }
    if (flags & kHasParams3) {
        params3 = fixed.params3;
    }
    if (flags & kHasParams4) {
        params4 = fixed.params4;
    }
    const auto& counts = fixed.counts;
    size9 = counts[8];
    scaleShift = counts[9];

    auto* arena = Arena();
    if (!TakeCounted(cursor, vertices, vertexCount, counts[0], "vertex list") ||
        !TakeCounted(cursor, list2, size2, counts[1], 4, "list 2", arena) ||
        !TakeCounted(cursor, list3, size3, counts[2], 3, "list 3", arena) ||
        !TakeCounted(cursor, list4, size4, counts[3], 4, "list 4", arena) ||
        !TakeCounted(cursor, polygons, polygonCount, counts[4], "polygon list") ||
        !TakeCounted(cursor, list6, size6, counts[5], 4, "list 6", arena) ||
        !TakeCounted(cursor, list7, size7, counts[6], 4, "list 7", arena) ||
        !TakeCounted(cursor, list8, size8, counts[7], 4, "list 8", arena)) {
        return false;
    }
    // Character models carry size9 elements of 6 bytes right after list 8. A body that ends
    // with list 8 and its padding has none; list 9 needs at least 6 bytes, more than any
    // padding, so the two layouts cannot be mistaken for each other.
    if (size9 != 0 && RoundUp4(cursor.position) != cursor.size &&
        !cursor.TakeView(list9, uint64_t{size9} * kList9ElementBytes, "list 9", arena)) {
        return false;
    }
    return cursor.AtEndAligned();
}

void Data36::Dump(std::ostream& out) const {
    DumpHeader(out);
    Print(out, "    FLAGS: %X\n", flags);
    Print(out, "    FRAGMENT1: %s\n", OrNull(fragment1.DisplayText()));
    DumpReferenceIfPresent(out, "FRAGMENT2", fragment2);
    DumpReferenceIfPresent(out, "FRAGMENT3", fragment3);
    if (flags & kHasFragment4) {
        Print(out, "    FRAGMENT4: %s\n", OrNull(fragment4.DisplayText()));
    }
    if (flags & kHasCentre) {
        Print(out, "    PARAMS1: %g %g %g\n", centreX, centreY, centreZ);
    }
    if (flags & kHasParams2) {
        Print(out, "    PARAMS2: %08X %08X %08X\n", params2[0], params2[1], params2[2]);
    }
    if (flags & kHasParams3) {
        Print(out, "    PARAMS3: %g\n", params3);
    }
    if (flags & kHasParams4) {
        Print(out, "    PARAMS4: %g %g %g %g %g %g\n", params4[0], params4[1], params4[2],
              params4[3], params4[4], params4[5]);
    }

    Print(out, "    SIZE1: %X\n", vertexCount);
    const double divisor = Divisor(scaleShift);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const MeshVertex vertex = vertices[i];
        Print(out, "    %04X: %9.3f %9.3f %9.3f\n", static_cast<unsigned>(i), vertex.x / divisor,
              vertex.y / divisor, vertex.z / divisor);
    }
    // One row per element, labelled with its element number.
    auto dumpList = [&out](unsigned number, uint16_t count, const void* bytes, size_t byteCount,
                           uint32_t elementBytes) {
        Print(out, "    SIZE%u: %X\n", number, count);
        HexDump(out, bytes, static_cast<uint32_t>(byteCount), elementBytes, 1, 0, "    ");
    };
    dumpList(2, size2, list2.data(), list2.size(), 4);
    dumpList(3, size3, list3.data(), list3.size(), 3);
    dumpList(4, size4, list4.data(), list4.size(), 4);
    dumpList(5, polygonCount, polygons.data(), polygons.size() * sizeof(MeshPolygon), 8);
    dumpList(6, size6, list6.data(), list6.size(), 4);
    dumpList(7, size7, list7.data(), list7.size(), 4);
    dumpList(8, size8, list8.data(), list8.size(), 4);
    dumpList(9, size9, list9.data(), list9.size(), kList9ElementBytes);
    Print(out, "    SIZE10: %X\n", scaleShift);
    DumpFooter(out);
}

}  // namespace veldmark
