#include "wld/fragments/data36.h"

#include "tests/test_support.h"
#include "tools/geometry_bodies.h"

namespace veldmark {
namespace {

using test::DumpText;
using test::Load;

// SIZE1 to SIZE10 in body order.
using Counts = std::array<uint16_t, 10>;

// The 96 bytes before the lists: name, FLAGS, four references, the 52 bytes of PARAMS1 to
// PARAMS4 (left zero here) and the ten counts.
BodyWriter Head(const Counts& counts) {
    // 4 + 4 + 16 + 52 + 2 * 10 = 96 bytes, already a multiple of 4, so padding later depends on
    // the lists alone.
    BodyWriter body;
    body.I32(0).U32(0).Words({0, 0, 0, 0}).Zeros(52);
    for (uint16_t count : counts) {
        body.U16(count);
    }
    return body;
}

// A body whose lists are as long as `counts` says (their bytes 0x11), then `list9Bytes` more
// bytes, then padding to a multiple of 4 and `extra` further bytes.
BodyWriter Mesh(const Counts& counts, size_t list9Bytes = 0, size_t extra = 0) {
    BodyWriter body = Head(counts);
    // The products are bytes per element: 6 for a vertex, 3 for an entry of the third list, 8 for
    // a polygon. The ninth count is left out because its elements may be absent, and the caller
    // gives their bytes. The tenth has no list behind it.
    const size_t listBytes = 6 * counts[0] + 4 * counts[1] + 3 * counts[2] + 4 * counts[3] +
                             8 * counts[4] + 4 * (counts[5] + counts[6] + counts[7]);
    const std::vector<uint8_t> filler(listBytes + list9Bytes, 0x11);
    body.Bytes(filler.data(), filler.size());
    return body.Pad4().Zeros(extra);
}

TEST(Data36Test, BodyLengthMustMatchTheCountedLists) {
    struct Case {
        const char* what;
        BodyWriter body;
        bool ok;
        size_t list9Bytes;
    };
    // everyList comes to 18 + 8 + 15 + 4 + 32 + 24 = 101 bytes, padded to 104, so the case with
    // 100 bytes ends one byte short of the lists. vertexAndSize9 is valid at 96 + 6 + 2 = 104
    // bytes without the ninth list and at 96 + 18 + 2 = 116 with it. The 108 bytes of the case cut
    // short fit neither.
    const Counts none{};
    const Counts oneVertex{1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Counts everyList{3, 2, 5, 1, 4, 1, 2, 3, 0, 8};
    const Counts size9Only{0, 0, 0, 0, 0, 0, 0, 0, 7, 0};
    const Counts vertexAndSize9{1, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    const Counts characterModel{1200, 1200, 1200, 0, 1900, 2, 0, 0, 2998, 14};
    // The last column is the size of list9 after loading. It is 12 in the failing case with 4
    // bytes more, since the list had been taken before the surplus was noticed. The 90-byte case
    // ends after seven of the ten counts.
    const Case cases[] = {
        {"all counts 0: 96 bytes", Mesh(none), true, 0},
        {"one vertex: 96 + 6 + 2 bytes of padding", Mesh(oneVertex), true, 0},
        {"one vertex without its padding: 102 bytes", BodyWriter(Head(oneVertex)).Zeros(6), false,
         0},
        {"one vertex and 4 bytes more: 108 bytes", Mesh(oneVertex, 0, 4), false, 0},
        {"every list", Mesh(everyList), true, 0},
        {"every list, cut by 4 bytes", BodyWriter(Head(everyList)).Zeros(100), false, 0},
        {"cut inside the counts", BodyWriter().Zeros(90), false, 0},
        {"SIZE9 without its elements", Mesh(size9Only), true, 0},
        {"SIZE9 with its 6-byte elements", Mesh(size9Only, 42), true, 42},
        {"SIZE9 elements, then padding", Mesh(vertexAndSize9, 12), true, 12},
        {"SIZE9 elements cut short", Mesh(vertexAndSize9, 6), false, 0},
        {"SIZE9 elements and 4 bytes more", Mesh(vertexAndSize9, 12, 4), false, 12},
        {"a character model: 2998 elements of SIZE9", Mesh(characterModel, 17988), true, 17988},
        {"65535 vertices announced in a 96-byte body", Head({0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         false, 0},
    };
    for (const Case& c : cases) {
        WldBuilder wld;
        wld.Fragment(0x36, c.body);
        wld.Fragment(0x15, BodyWriter().I32(0));  // lost when the mesh fails
        const auto loaded = Load(wld);
        EXPECT_EQ(loaded.ok, c.ok) << c.what << ": " << loaded.Reason();
        const Data36* mesh = loaded.As<Data36>(1);
        ASSERT_NE(mesh, nullptr) << c.what;
        // Entry 0 is counted as well, so two fragments make 3. A failed mesh stays as entry 1 and
        // ends the loading, which leaves 2.
        EXPECT_EQ(loaded.file->entryCount(), c.ok ? 3u : 2u) << c.what;
        EXPECT_EQ(mesh->list9.size(), c.list9Bytes) << c.what;
        // A count names exactly what is in memory, also after a failure.
        EXPECT_EQ(mesh->vertices.size(), mesh->vertexCount) << c.what;
        EXPECT_EQ(mesh->polygons.size(), mesh->polygonCount) << c.what;
        // size8 counts elements of 4 bytes, while list8 holds single bytes.
        EXPECT_EQ(mesh->list8.size(), 4u * mesh->size8) << c.what;
    }
}

TEST(Data36Test, ListsArriveInBodyOrder) {
    // Each byte list is filled with its own number, so a swapped or shifted list shows. The lists
    // before the polygons take 12 + 4 + 3 + 4 = 23 bytes, which puts the polygon's 16-bit words at
    // the odd body offset 119.
    BodyWriter body = Head({2, 1, 1, 1, 1, 1, 1, 1, 1, 0});
    body.I16(1).I16(-2).I16(3).I16(-4).I16(5).I16(-6);
    body.Bytes({2, 2, 2, 2}).Bytes({3, 3, 3}).Bytes({4, 4, 4, 4});
    body.U16(0xABCD).U16(1).U16(0).U16(1);
    body.Bytes({6, 6, 6, 6}).Bytes({7, 7, 7, 7}).Bytes({8, 8, 8, 8}).Bytes({9, 9, 9, 9, 9, 9});
    WldBuilder wld;
    wld.Fragment(0x36, body.Pad4());
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Data36& mesh = *loaded.As<Data36>(1);
    ASSERT_EQ(mesh.vertices.size(), 2u);
    EXPECT_EQ(mesh.vertices[1].x, -4);
    EXPECT_EQ(mesh.vertices[1].z, -6);
    ASSERT_EQ(mesh.polygons.size(), 1u);
    EXPECT_EQ(mesh.polygons[0].word0, 0xABCD);
    EXPECT_EQ(mesh.polygons[0].vertex1, 1);
    EXPECT_EQ(mesh.polygons[0].vertex3, 1);
    using Bytes = std::vector<uint8_t>;
    // A span has no equality operator, so the lists are copied into vectors. Bytes(4, 2) with
    // parentheses is four bytes of value 2.
    auto bytes = [](std::span<const uint8_t> list) { return Bytes(list.begin(), list.end()); };
    EXPECT_EQ(bytes(mesh.list2), Bytes(4, 2));
    EXPECT_EQ(bytes(mesh.list3), Bytes(3, 3));
    EXPECT_EQ(bytes(mesh.list4), Bytes(4, 4));
    EXPECT_EQ(bytes(mesh.list6), Bytes(4, 6));
    EXPECT_EQ(bytes(mesh.list7), Bytes(4, 7));
    EXPECT_EQ(bytes(mesh.list8), Bytes(4, 8));
    EXPECT_EQ(bytes(mesh.list9), Bytes(6, 9));
}

TEST(Data36Test, ClearFlagsSkipTheOptionalFields) {
    BodyWriter body;
    body.I32(0).U32(0).Words({0, 0, 0, 1});  // FRAGMENT4 names fragment 1, but bit 16 is clear
    // Thirteen floats of 4 bytes fill the 52 bytes of PARAMS1 to PARAMS4. They hold 9.5, so a
    // field taken in spite of its clear flag would not be 0. The bytes are present whatever the
    // flags say, and the flags decide whether they are kept.
    for (int i = 0; i < 13; ++i) {
        body.F32(9.5f);
    }
    body.Zeros(20);
    WldBuilder wld;
    wld.Fragment(0x36, body);
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Data36& mesh = *loaded.As<Data36>(1);
    EXPECT_TRUE(mesh.fragment4.IsEmpty());
    EXPECT_EQ(mesh.centreX, 0.0f);
    EXPECT_EQ(mesh.centreZ, 0.0f);
    EXPECT_EQ(mesh.params3, 0.0f);
    EXPECT_EQ(mesh.params4[5], 0.0f);
    EXPECT_EQ(DumpText(mesh),
              "DATA_36: \n"
              "    FLAGS: 0\n"
              "    FRAGMENT1: (null)\n"
              "    SIZE1: 0\n    SIZE2: 0\n    SIZE3: 0\n    SIZE4: 0\n    SIZE5: 0\n"
              "    SIZE6: 0\n    SIZE7: 0\n    SIZE8: 0\n    SIZE9: 0\n    SIZE10: 0\n"
              "END_DATA_36\n");
}

TEST(Data36Test, DumpPrintsEveryFieldAndScaledVertices) {
    WldBuilder wld;
    // TEX is fragment 1, so the mesh comes second. NOBODY is a string that no fragment bears, and
    // the dump puts such a name in parentheses.
    wld.Fragment(0x15, BodyWriter().I32(wld.String("TEX")));
    const int32_t nobody = wld.String("NOBODY");
    BodyWriter body;
    body.I32(wld.String("M")).U32(0x14203).I32(1).I32(0).I32(nobody).I32(1);
    body.F32(1.5f).F32(-2.0f).F32(0.25f).Words({1, 2, 0xABCDEF01}).F32(0.5f);
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) {
        body.F32(value);
    }
    // Each word holds two counts with the first in its low half: 0x00010002 is SIZE1 = 2 and SIZE2
    // = 1, and 0x00080001 is SIZE9 = 1 and SIZE10 = 8.
    body.Words({0x00010002, 0x00010001, 0x00010001, 0x00010001, 0x00080001});
    // SIZE10 = 8 makes the divisor 2^8 = 256, so the dump shows 256 as 1.000, -512 as -2.000 and
    // -3 as -0.012.
    body.I16(256).I16(-512).I16(0).I16(1).I16(2).I16(-3);
    body.Bytes({'A', 'B', 'C', 'D'}).Bytes({1, 2, 3}).Bytes({'W', 'X', 'Y', 'Z'});
    body.U16(0).U16(1).U16(0).U16(1);
    body.Bytes({'6', '6', '6', '6', '7', '7', '7', '7', '8', '8', '8', '8'});
    body.Bytes({'9', '9', '9', '9', '9', '9'}).Pad4();
    wld.Fragment(0x36, body);
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    EXPECT_EQ(DumpText(*loaded.As<Data36>(2)),
              "DATA_36: M\n"
              "    FLAGS: 14203\n"
              "    FRAGMENT1: TEX\n"
              "    FRAGMENT3: (NOBODY)\n"
              "    FRAGMENT4: TEX\n"
              "    PARAMS1: 1.5 -2 0.25\n"
              "    PARAMS2: 00000001 00000002 ABCDEF01\n"
              "    PARAMS3: 0.5\n"
              "    PARAMS4: 1 2 3 4 5 6\n"
              "    SIZE1: 2\n"
              "    0000:     1.000    -2.000     0.000\n"
              "    0001:     0.004     0.008    -0.012\n"
              "    SIZE2: 1\n"
              "    0000 41 42 43 44 ABCD\n"
              "    SIZE3: 1\n"
              "    0000 01 02 03 ...\n"
              "    SIZE4: 1\n"
              "    0000 57 58 59 5A WXYZ\n"
              "    SIZE5: 1\n"
              "    0000 00 00 01 00 00 00 01 00 ........\n"
              "    SIZE6: 1\n"
              "    0000 36 36 36 36 6666\n"
              "    SIZE7: 1\n"
              "    0000 37 37 37 37 7777\n"
              "    SIZE8: 1\n"
              "    0000 38 38 38 38 8888\n"
              "    SIZE9: 1\n"
              "    0000 39 39 39 39 39 39 999999\n"
              "    SIZE10: 8\n"
              "END_DATA_36\n");
}

TEST(Data36Test, DivisorUsesTheLowFiveBitsAndStaysPositive) {
    // 40 is 32 + 8, and its low five bits give 8, hence 256. 31 and 0xFFFF both give 2^31, which a
    // signed 32-bit shift would turn negative.
    const std::pair<uint16_t, float> cases[] = {
        {0, 1.0f}, {8, 256.0f}, {40, 256.0f}, {31, 2147483648.0f}, {0xFFFF, 2147483648.0f},
    };
    for (const auto& [scaleShift, divisor] : cases) {
        EXPECT_EQ(Data36::Divisor(scaleShift), divisor) << scaleShift;
    }
}

// A mesh made without a file views the body it was given, at an odd address too: the vertices
// and polygons are read a record at a time where they stand.
TEST(Data36Test, MeshWithoutAFileReadsABodyAtAnyAddress) {
    MeshFields fields;
    fields.name = static_cast<int32_t>(0xFF000000);  // a name that needs no string table
    fields.vertices = {{1, -2, 3}, {-4, 5, -6}, {7, 8, 9}};
    fields.triangles = {{2, 1, 0}};
    const std::vector<uint8_t> body = MeshBody(fields).bytes();
    for (const size_t shift : {0, 1}) {
        std::vector<uint8_t> memory(body.size() + shift);
        std::copy(body.begin(), body.end(), memory.begin() + static_cast<std::ptrdiff_t>(shift));
        Data36 mesh(nullptr);
        ReadCursor cursor(memory.data() + shift, static_cast<uint32_t>(body.size()));
        ASSERT_TRUE(mesh.Read(cursor)) << cursor.Failure();
        ASSERT_EQ(mesh.vertices.size(), 3u);
        EXPECT_EQ(mesh.vertices[1].y, 5) << shift;
        EXPECT_EQ(mesh.vertices[2].z, 9) << shift;
        ASSERT_EQ(mesh.polygons.size(), 1u);
        EXPECT_EQ(mesh.polygons[0].vertex1, 2) << shift;
        EXPECT_EQ(mesh.vertices.data(), memory.data() + shift + 96) << shift;
        EXPECT_EQ(mesh.polygons.data(), memory.data() + shift + 96 + 3 * 6) << shift;
    }
}

TEST(Data36Test, SecondReadStartsFromEmptyLists) {
    WldBuilder wld;
    wld.Fragment(0x36, Mesh({1, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 12));
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    Data36& mesh = *loaded.As<Data36>(1);
    ASSERT_EQ(mesh.list9.size(), 12u);
    // The body has a name because the cursor reads it through a pointer. Everything the first read
    // left has to go, including the optional list9, which this body does not touch.
    const BodyWriter empty = Mesh({});
    ReadCursor cursor(empty.bytes().data(), static_cast<uint32_t>(empty.size()));
    ASSERT_TRUE(mesh.Read(cursor));
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.list9.empty());
    EXPECT_EQ(mesh.size9, 0);
}

}  // namespace
}  // namespace veldmark
