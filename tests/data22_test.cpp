/*
 * Checks the reading, dumping and writing of Data22, a region body whose layout depends on its own
 * flags and counts. A fixed 44-byte head sizes six lists; after them come optional parameters, a
 * scrambled text and optional references, each present only if its flag bit is set. Small bodies
 * test one rule at a time, while one rich body with every kind of entry serves the dump and write
 * tests. Writing is checked against the input bytes with the name and references zeroed and the
 * padding left off.
 */
#include "wld/fragments/data22.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using test::DumpText;
using test::Load;
using Bytes = std::vector<uint8_t>;

// SIZE1 to SIZE6.
using Sizes = std::array<uint32_t, 6>;

// The 44 bytes before list 1: name, FLAGS, FRAGMENT1, then SIZE1, SIZE2, PARAMS1, SIZE3, SIZE4,
// PARAMS2, SIZE5, SIZE6.
BodyWriter Head(uint32_t flags, const Sizes& sizes = {}, int32_t fragment1 = 0) {
    BodyWriter body;
    body.I32(0).U32(flags).I32(fragment1);
    body.Words({sizes[0], sizes[1], 0, sizes[2], sizes[3], 0, sizes[4], sizes[5]});
    return body;
}

Bytes BytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A region with every kind of entry. Bit 5 of `flags` selects 16-bit list-6 units, bit 7 bytes.
struct RichRegion {
    BodyWriter body;
    std::vector<size_t> references;  // body offsets of the name and the reference words
    size_t end = 0;                  // where the padding starts
};

// Fields go in the order the reader takes them, so a moved line shifts everything behind it. The
// mesh reference is written whatever the flags, so callers must set bit 8, which announces it. Bit
// 5 or 7 must be set too, as the body has a list-6 entry and the reader refuses one without a unit
// size.
RichRegion MakeRichRegion(WldBuilder& wld, uint32_t flags, int32_t fragment1, int32_t fragment2,
                          int32_t mesh) {
    RichRegion region;
    BodyWriter& body = region.body;
    body.I32(wld.String("REGION")).U32(flags).I32(fragment1);
    // The counts must match the entries written below: one in list 1, none in list 2, two in list
    // 3, three in list 4, and one each in lists 5 and 6.
    body.Words({1, 0, 0x12345678, 2, 3, 0xCAFEF00D, 1, 1});
    body.Bytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'});
    body.Words({0, 2, 1, 0xDEADBEEF});  // list 3: two values, no parameters
    body.Words({2, 0, 7, 8, 9, 10});    // no values, parameters
    // Bit 2 of the entry's flags announces a text, here 6 bytes long. Type 12 takes three values,
    // types 8 and 13 one. The explicit length keeps the zero inside the text, which would
    // otherwise end the literal at DOOR.
    body.Words({4, 5, 12, 1, 2, 3, 6}).Scrambled(std::string_view("DOOR\0X", 6));
    body.Words({0, 0, 8, 0x55});
    body.Words({0, 0, 13, 0x66});
    body.Words({1, 2, 3, 4, 5, 6, 7});  // list 5
    body.U16(3);
    // The count is in units, not bytes: 3 units take 6 bytes here and 3 bytes in the other branch.
    // If both bits are set the wide form wins, as in the reader.
    if (flags & Data22::kWideUnits) {
        body.U16(0x0102).U16(0x0304).U16(0xFFFF);
    } else {
        body.Bytes({0x01, 0x02, 0xFF});
    }
    if (flags & Data22::kHasParams3) {
        body.F32(1.0f).F32(2.5f).F32(-3.0f).F32(0.0f);
    }
    if (flags & Data22::kHasParams5) {
        body.U32(0xAB);
    }
    if (flags & Data22::kHasParams6) {
        body.U32(0xCD);
    }
    body.U32(4).Scrambled(std::string_view("R1\0Z", 4));
    region.references = {0, 8};
    if (flags & Data22::kFragment2) {
        // The offset is taken from the body because it moves with the flags. With 0x167 this word
        // lies at 230, with 0x1C7 at 227, since byte units make list 6 three bytes shorter.
        region.references.push_back(body.size());
        body.I32(fragment2);
    }
    region.references.push_back(body.size());
    body.I32(mesh);
    // Taken before padding, because Write does not produce the padding.
    region.end = body.size();
    body.Pad4();
    return region;
}

TEST(Data22Test, BodyMustHoldWhatFlagsAndCountsAnnounce) {
    struct Case {
        const char* what;
        BodyWriter body;
        bool ok;
    };
    // SIZE7 is due even when every list is empty, so the shortest body here is 44 + 4 = 48 bytes,
    // and 52 with one reference. Two list-1 records and one list-2 record take 2 * 12 + 8 = 32
    // bytes, with SIZE7 on top. Bit 1 of a list-3 entry's flags adds four parameter words after
    // its values. A list-6 entry needs bit 5 or 7 even if it holds no units. With both bits set, 3
    // units take 6 bytes, so data written as 3 bytes no longer lines up with what follows.
    const Case cases[] = {
        {"FLAGS 0x100, no lists: 52 bytes ending with the mesh", Head(0x100).U32(0).I32(0), true},
        {"4 bytes left over", Head(0x100).U32(0).I32(0).Zeros(4), false},
        {"cut inside SIZE7", Head(0x100).Zeros(2), false},
        {"FLAGS 0x001 is not special: PARAMS3 is due", Head(0x1).U32(0), false},
        {"FLAGS 0x001 with PARAMS3", Head(0x1).Zeros(16).U32(0), true},
        {"bits 1 and 2: PARAMS5 and PARAMS6", Head(0x6).Words({1, 2, 0}), true},
        {"bit 6: FRAGMENT2 at the end", Head(0x40).U32(0).I32(0), true},
        {"list 1 and list 2", Head(0, {2, 1}).Zeros(32).U32(0), true},
        {"list 1 cut short", Head(0, {2, 1}).Zeros(28).U32(0), false},
        {"list-3 entry with parameters", Head(0, {0, 0, 1}).Words({2, 1, 9, 1, 2, 3, 4, 0}), true},
        {"list-3 entry without its parameters", Head(0, {0, 0, 1}).Words({2, 1, 9, 0}), false},
        {"list-4 entry with a text",
         Head(0, {0, 0, 0, 1}).Words({4, 0, 8, 1, 3}).Scrambled("ABC").U32(0).Pad4(), true},
        {"list 5", Head(0, {0, 0, 0, 0, 2}).Zeros(56).U32(0), true},
        {"list 6 without a unit size", Head(0, {0, 0, 0, 0, 0, 1}).U16(0).U16(0).U32(0), false},
        {"no list 6 and no unit size", Head(0).U32(0), true},
        {"bits 5 and 7 with byte-sized data",
         Head(0xA0, {0, 0, 0, 0, 0, 1}).U16(3).Bytes({1, 2, 3}).U32(2).Scrambled("AB").Pad4(),
         false},
        {"region text cut short", Head(0).U32(8).Scrambled("ABC").Pad4(), false},
    };
    for (const Case& c : cases) {
        WldBuilder wld;
        wld.Fragment(0x22, c.body);
        const auto loaded = Load(wld);
        EXPECT_EQ(loaded.ok, c.ok) << c.what << ": " << loaded.Reason();
        ASSERT_NE(loaded.As<Data22>(1), nullptr) << c.what;
    }
}

TEST(Data22Test, ListFourTypesDecideHowManyValuesFollow) {
    struct Case {
        uint32_t type;
        uint32_t values;  // 0: the type is refused
    };
    // The neighbours of the accepted types are listed too, such as 7 and 15 around 8 to 14, so
    // that a range check that is off by one shows up.
    const Case cases[] = {{8, 1},  {9, 1},  {13, 1}, {14, 1}, {18, 1}, {0xFFFFFFF1, 1}, {10, 2},
                          {11, 2}, {12, 3}, {7, 0},  {15, 0}, {0, 0},  {0xFFFFFFF2, 0}};
    for (const Case& c : cases) {
        BodyWriter body = Head(0, {0, 0, 0, 1}).Words({0, 0, c.type});
        // A refused type still gets one value word, so that it fails for its type and not for a
        // short body.
        for (uint32_t v = 0; v < std::max(c.values, 1u); ++v) {
            body.U32(0x100 + v);
        }
        WldBuilder wld;
        wld.Fragment(0x22, body.U32(0));
        const auto loaded = Load(wld);
        EXPECT_EQ(loaded.ok, c.values != 0) << c.type << ": " << loaded.Reason();
        if (!loaded.ok) {
            continue;
        }
        ASSERT_EQ(loaded.As<Data22>(1)->list4.size(), 1u) << c.type;
        const Data22List4Entry& entry = loaded.As<Data22>(1)->list4[0];
        EXPECT_EQ(entry.params2[0], 0x100u) << c.type;
        // Values that the type does not carry must stay 0.
        EXPECT_EQ(entry.params2[1], c.values >= 2 ? 0x101u : 0u) << c.type;
        EXPECT_EQ(entry.thirdValue, c.values == 3 ? 0x102u : 0u) << c.type;
    }
    WldBuilder wld;
    // The good first entry takes 16 bytes, from 44 to 60. The second has its flags at 60, its
    // parameter at 64 and its type at 68, which is the offset reported.
    wld.Fragment(0x22, Head(0, {0, 0, 0, 2}).Words({0, 0, 8, 1, 0, 0, 7, 1, 0}));
    EXPECT_EQ(Load(wld).Reason(),
              "fragment 1 (type 0x22) at offset 29: list-4 entry 1 has type 0x7 at body offset "
              "68, not one of 8 to 14, 18 and 0xFFFFFFF1");
}

TEST(Data22Test, HugeCountsFailBeforeAllocating) {
    const uint32_t huge = 0xFFFFFFFF;
    // Each body puts an oversized count in a different place: the six list counts, the value count
    // inside a list-3 entry, the text length inside a list-4 entry, the 16-bit unit count of a
    // list-6 entry and SIZE7. The 16-bit one can reach just 65535 units, or 131070 bytes, still
    // far more than the body has.
    const BodyWriter bodies[] = {
        Head(0, {huge}).U32(0),
        Head(0, {0, huge}).U32(0),
        Head(0, {0, 0, huge}).Words({0, 0, 0}),
        Head(0, {0, 0, 1}).Words({0, huge, 0}),
        Head(0, {0, 0, 0, huge}).Words({0, 0, 0, 0}),
        Head(0, {0, 0, 0, 1}).Words({4, 0, 8, 0, huge, 0}),
        Head(0, {0, 0, 0, 0, huge}).U32(0),
        Head(0x20, {0, 0, 0, 0, 0, huge}).U32(0),
        Head(0x20, {0, 0, 0, 0, 0, 1}).U16(0xFFFF).U16(0).U32(0),
        Head(0).Words({huge, 0}),
    };
    for (const BodyWriter& body : bodies) {
        WldBuilder wld;
        wld.Fragment(0x22, body);
        EXPECT_FALSE(Load(wld).ok);
    }
    WldBuilder wld;
    // Entries of list 3 vary in length, so the count is held against their least size, two words:
    // 4294967295 * 8 = 34359738360.
    wld.Fragment(0x22, Head(0, {0, 0, huge}).Words({0, 0, 0}));
    EXPECT_EQ(Load(wld).Reason(),
              "fragment 1 (type 0x22) at offset 29: list 3 of 4294967295 entries at body offset "
              "44 needs at least 34359738360 bytes, 12 left");
}

TEST(Data22Test, EmptyRegionFlagsEndTheBody) {
    // With FLAGS exactly 0x101 reading stops after the flags, so neither the number of bytes
    // behind them nor their alignment matters. The head stores reference 1, which names a real
    // fragment, yet fragment1 stays empty because it is not read. Bit 0 or bit 8 alone does not
    // have this effect.
    for (size_t leftOver : {0, 3, 40}) {
        WldBuilder wld;
        wld.Fragment(0x15, BodyWriter().I32(wld.String("MESH")));
        wld.Fragment(0x22, Head(0x101, {}, 1).Zeros(leftOver));
        const auto loaded = Load(wld);
        EXPECT_TRUE(loaded.ok) << leftOver << ": " << loaded.Reason();
        const Data22& region = *loaded.As<Data22>(2);
        EXPECT_TRUE(region.fragment1.IsEmpty());
        EXPECT_TRUE(region.mesh.IsEmpty());
    }
    WldBuilder wld;
    wld.Fragment(0x22, BodyWriter().I32(0).U32(0x101));
    EXPECT_TRUE(Load(wld).ok) << "8 bytes are enough";
}

TEST(Data22Test, TextsAreDescrambledAndReferencesNeedNoAlignment) {
    WldBuilder wld;
    wld.Fragment(0x15, BodyWriter().I32(wld.String("MESH")));
    // The text fills offsets 48 to 52, so the mesh reference starts at 53. A reader that rounded
    // up to a multiple of four first would take the wrong word.
    wld.Fragment(0x22, Head(0x100).U32(5).Scrambled("HELLO").I32(1).Pad4());
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Data22& region = *loaded.As<Data22>(2);
    EXPECT_EQ(region.size7, 5u);
    EXPECT_EQ(Bytes(region.text.begin(), region.text.end()), BytesOf("HELLO"));
    EXPECT_EQ(region.mesh.target, loaded.file->fragments[1].get());
}

TEST(Data22Test, ListSixUnitsFollowTheFlags) {
    struct Case {
        uint32_t flags;
        BodyWriter entries;
        std::vector<size_t> dataBytes;
    };
    // The data is kept as bytes in either form, so the expected sizes are byte counts: with bit 5,
    // units of 1 and 2 give 2 and 4 bytes. 0xA0 sets both bits and must read as 16-bit units.
    const Case cases[] = {
        {0x80, BodyWriter().U16(3).Bytes({1, 2, 3}).U16(1).Bytes({4}), {3, 1}},
        {0x20, BodyWriter().U16(1).U16(0x0102).U16(2).U16(3).U16(4), {2, 4}},
        {0xA0, BodyWriter().U16(1).U16(0x0102).U16(0), {2, 0}},
    };
    for (const Case& c : cases) {
        WldBuilder wld;
        wld.Fragment(0x22, BodyWriter(Head(c.flags, {0, 0, 0, 0, 0, 2}))
                               .Bytes(c.entries.bytes().data(), c.entries.size())
                               .U32(0)
                               .Pad4());
        const auto loaded = Load(wld);
        ASSERT_TRUE(loaded.ok) << std::hex << c.flags << ": " << loaded.Reason();
        const Data22& region = *loaded.As<Data22>(1);
        ASSERT_EQ(region.list6.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(region.list6[i].data.size(), c.dataBytes[i]) << std::hex << c.flags;
        }
    }
}

TEST(Data22Test, DumpPrintsEveryListAndTextsUpToTheirFirstZero) {
    WldBuilder wld;
    wld.Fragment(0x15, BodyWriter().I32(wld.String("AMB")));
    // 0x127 leaves bit 6 clear, so no FRAGMENT2 line appears, while the empty mesh reference
    // prints as (null) because bit 8 is set. The parameters are printed before the lists although
    // they are stored after them. Type 8 prints a second value of 0 that the body does not hold;
    // type D prints just the one it has.
    wld.Fragment(0x22, MakeRichRegion(wld, 0x127, 1, 0, 0).body);
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    EXPECT_EQ(DumpText(*loaded.As<Data22>(2)),
              "DATA_22: REGION\n"
              "    FLAGS: 00000127\n"
              "    FRAGMENT1: AMB\n"
              "    FRAGMENT3: (null)\n"
              "    PARAMS3: 1 2.5 -3 0\n"
              "    PARAMS5: 000000AB\n"
              "    PARAMS6: 000000CD\n"
              "    SIZE1: 1\n"
              "    0000 41 42 43 44 45 46 47 48 49 4A 4B 4C ABCDEFGHIJKL\n"
              "    SIZE2: 0\n"
              "    PARAMS1: 12345678\n"
              "    SIZE3: 2\n"
              "    0000 FLAGS: 00000000\n"
              "    0000 SIZE1: 00000002\n"
              "    0000 0000 00000001\n"
              "    0000 0001 DEADBEEF\n"
              "    0001 FLAGS: 00000002\n"
              "    0001 SIZE1: 00000000\n"
              "    0001 PARAMS1: 00000007 00000008 00000009\n"
              "    0001 PARAMS2: 0000000A\n"
              "    SIZE4: 3\n"
              "    0000 FLAGS: 00000004\n"
              "    0000 PARAMS1: 00000005\n"
              "    0000 TYPE: C\n"
              "    0000 PARAMS2: 00000001 00000002 00000003\n"
              "    0000 STRING: DOOR\n"
              "    0001 FLAGS: 00000000\n"
              "    0001 PARAMS1: 00000000\n"
              "    0001 TYPE: 8\n"
              "    0001 PARAMS2: 00000055 00000000\n"
              "    0002 FLAGS: 00000000\n"
              "    0002 PARAMS1: 00000000\n"
              "    0002 TYPE: D\n"
              "    0002 PARAMS2: 00000066\n"
              "    SIZE5: 1\n"
              "    0000 PARAMS1: 00000001 00000002 00000003\n"
              "    0000 PARAMS2: 00000004\n"
              "    0000 PARAMS3: 00000005\n"
              "    0000 PARAMS4: 00000006\n"
              "    0000 PARAMS5: 00000007\n"
              "    SIZE6: 1\n"
              "    0000 SIZE1: 3\n"
              "    0000 0000 0102 0304 FFFF\n"
              "    STRING: R1\n"
              "END_DATA_22\n");
}

std::vector<uint8_t> Written(const Data22& region) {
    // The bytes are copied out because the buffer ends with this function.
    WriteBuffer buffer;
    region.Write(buffer);
    return {buffer.Bytes().begin(), buffer.Bytes().end()};
}

TEST(Data22Test, WriteGivesBackTheBodyWithReferencesZeroed) {
    // The first two flag sets have every optional part and differ in the list-6 unit, 16-bit or
    // byte; the last has just the mesh.
    for (uint32_t flags : {0x167u, 0x1C7u, 0x120u}) {
        WldBuilder wld;
        wld.Fragment(0x15, BodyWriter().I32(wld.String("AMB")));
        // The name and the references are nonzero, so the comparison fails if Write lets any of
        // them through.
        const RichRegion region = MakeRichRegion(wld, flags, 1, -1, 2);
        wld.Fragment(0x22, region.body);
        const auto loaded = Load(wld);
        ASSERT_TRUE(loaded.ok) << std::hex << flags << ": " << loaded.Reason();
        Bytes expected(region.body.bytes().begin(), region.body.bytes().begin() + region.end);
        for (size_t at : region.references) {
            std::fill_n(expected.begin() + at, 4, 0);
        }
        EXPECT_EQ(Written(*loaded.As<Data22>(2)), expected) << std::hex << flags;
    }
}

TEST(Data22Test, WriteOfAnEmptyRegionUsesTheFullLayout) {
    WldBuilder wld;
    // Reading stops after the flags, so every other field is at its default. Write does not repeat
    // the short form: it gives 8 + 60 = 68 bytes, more than the 56 that were read.
    wld.Fragment(0x22, Head(0x101).Zeros(12));
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    // FLAGS, FRAGMENT1, the eight words up to SIZE6, PARAMS3 (bit 0), SIZE7 and FRAGMENT3 (bit 8).
    const BodyWriter expected = BodyWriter().U32(0).U32(0x101).Zeros(4 + 32 + 16 + 4 + 4);
    EXPECT_EQ(Written(*loaded.As<Data22>(1)), expected.bytes());
}

TEST(Data22Test, WriteLeavesThePaddingToTheCaller) {
    WldBuilder wld;
    wld.Fragment(0x22, Head(0x100).U32(1).Scrambled("A").I32(0).Pad4());
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Bytes written = Written(*loaded.As<Data22>(1));
    // 44 for the head, 4 for SIZE7, 1 for the text and 4 for the mesh reference.
    ASSERT_EQ(written.size(), 53u);

    WldBuilder unpadded;
    // The 53 bytes are refused as they stand; padded to 56 they load. Whoever stores a written
    // region must therefore add the padding.
    unpadded.Fragment(0x22, written);
    EXPECT_FALSE(Load(unpadded).ok);
    WldBuilder padded;
    padded.Fragment(0x22, BodyWriter().Bytes(written.data(), written.size()).Pad4());
    const auto again = Load(padded);
    ASSERT_TRUE(again.ok) << again.Reason();
    const auto& text = again.As<Data22>(1)->text;
    EXPECT_EQ(Bytes(text.begin(), text.end()), BytesOf("A"));
}

}  // namespace
}  // namespace veldmark
