/*
 * Builds bodies of one fragment type by hand, decodes them, and checks the failure reason, the
 * decoded fields and the dumped text. A body is put together in stored order: Head, then optional
 * fields and entries, then the closing block from EmptyBlock or explicit words. Fixture puts the
 * name field in front and adds the result as fragment 2 behind a named fragment, so references 1
 * and 2 mean the target and the body itself. Offsets in the failure messages count from the name
 * field, which puts the first byte after Head at 28.
 */
#include "wld/fragments/data06.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using test::DumpText;
using ::testing::HasSubstr;

// Fragment 1 is named "TARGET"; the body under test is fragment 2, after the name field given.
struct Fixture {
    // Members initialise in declaration order, so the builder must stay first: the strings are
    // added to it, and the fragment below needs target.
    WldBuilder wld;
    int32_t target = wld.String("TARGET");
    int32_t sprite = wld.String("SPRITE");
    uint32_t first = wld.Fragment(0x15, BodyWriter().I32(target));

    test::LoadedFile Load(const BodyWriter& body, int32_t nameField = 0) const {
        // Works on a copy, so one fixture can load many bodies and each still lands as fragment 2
        // instead of piling up behind the last one.
        WldBuilder one = wld;
        BodyWriter named = BodyWriter().I32(nameField);
        named.Bytes(body.bytes().data(), body.size());
        one.Fragment(Data06::kType, named);
        return test::Load(one);
    }
};

// Leaves the name field at 0, which decodes as the empty name rather than as a failure.
test::LoadedFile LoadBody(const BodyWriter& body) {
    return Fixture().Load(body);
}

// The 24 fixed bytes after the name field; the optional fields, the entries and the block
// follow.
BodyWriter Head(uint32_t flags, uint32_t subSize1, uint32_t size1, int32_t fragment = 0) {
    // size1 is the number of entries and subSize1 the number of references in each item. A
    // fragment of 0 is the empty reference, dumped as "(null)".
    return BodyWriter().U32(flags).U32(subSize1).U32(size1).F32(1.5f).F32(-2.0f).I32(fragment);
}

// A ParamBlock with PARAMS1 0x11 and no further fields.
BodyWriter EmptyBlock(BodyWriter body) {
    // The block ends the body, so this must be the last step. It adds 8 bytes: 28 + 8 gives the
    // 36-byte minimum.
    return body.Words({0x11, 0});
}

// Each row changes one length or count, so a decoder that reads too much or too little reports
// missing or left-over bytes.
TEST(Data06Test, BodyLengthFollowsFlagsCountsAndBlock) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
        // Stays 0 except in the last row, where a positive value has to be refused.
        int32_t nameField = 0;
    };
    // An entry needs at least two words, so 4294967295 entries need 34359738360 bytes. An item
    // needs 4 + 4 * SUB_SIZE1 bytes: with 0xFFFFFFFF that is 17179869184, which would wrap to 0 in
    // 32 bits and let the list through. In the 0x81 row the block's two words are taken as the
    // start of PARAMS3, and its third word is what runs out.
    const Case cases[] = {
        {"smallest body, 36 bytes", EmptyBlock(Head(0, 0, 0)), nullptr},
        {"block without its FLAGS", Head(0, 0, 0).Words({0x11}), "needs 4 bytes, 0 left"},
        {"a word after the block", EmptyBlock(Head(0, 0, 0)).U32(0), "4 bytes left over"},
        {"FLAGS 0x8F: all five optional fields",
         EmptyBlock(Head(0x8F, 0, 0).F32(0.25f).Words({1, 2, 3}).F32(3.0f).Words({4, 5})), nullptr},
        {"FLAGS 0x81 without PARAMS3", EmptyBlock(Head(0x81, 0, 0).F32(0.25f)), "needs 4 bytes"},
        {"other flag bits read nothing", EmptyBlock(Head(0x70, 0, 0)), nullptr},
        {"entry list beyond the body", EmptyBlock(Head(0, 0, 0xFFFFFFFF)),
         "entry list of 4294967295 entries at body offset 28 needs at least 34359738360 bytes, "
         "8 left"},
        {"item count beyond the body", EmptyBlock(Head(0, 0, 1).Words({0, 0x7FFFFFFF})),
         "item list of entry 0 of 2147483647 entries at body offset 36 needs at least "
         "8589934588 bytes, 8 left"},
        {"SUB_SIZE1 beyond the body", EmptyBlock(Head(0, 0xFFFFFFFF, 1).Words({0, 1, 0})),
         "item list of entry 0 of 1 entries at body offset 36 needs at least 17179869184 bytes, "
         "12 left"},
        {"block data beyond the body", Head(0, 0, 0).Words({0, 0x20, 0xFFFFFFFF}),
         "data records at body offset 40 needs 34359738360 bytes, 0 left"},
        {"positive name field", EmptyBlock(Head(0, 0, 0)), "not a string reference", 1},
    };
    const Fixture fixture;
    for (const Case& c : cases) {
        const auto loaded = fixture.Load(c.body, c.nameField);
        // A body that fails to decode must still leave a Data06 object in the file, so this is
        // checked for failing rows too.
        ASSERT_NE(loaded.As<Data06>(2), nullptr) << c.what;
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        // A null failure cannot be turned into a substring matcher, so the reason is compared only
        // for failing rows.
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
        }
    }
}

TEST(Data06Test, OptionalFieldsFollowBitSevenThenBitsZeroToThree) {
    // 0x81 sets bits 7 and 0. The float of bit 7 comes first in the body although its bit is the
    // highest.
    const auto loaded = LoadBody(EmptyBlock(Head(0x81, 0, 0).F32(0.25f).Words({1, 2, 3})));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const auto* data = loaded.As<Data06>(2);
    EXPECT_EQ(data->params2, 0.25f);
    EXPECT_EQ(data->params3, (std::array<uint32_t, 3>{1, 2, 3}));
    // Finding the block's first word here shows that the optional fields took exactly 16 bytes.
    EXPECT_EQ(data->params7.params1, 0x11u);
}

TEST(Data06Test, EntriesAndItems) {
    // Entry 0: flag bit set, two items of one reference each. Entry 1: three items and, with
    // SUB_SIZE1 1, one reference each; its count word has no flag.
    const auto loaded = LoadBody(EmptyBlock(Head(0, 1, 2)
                                                .Words({0xA, 0x80000002, 0xB1, 1, 0xB2, 0})
                                                .Words({0xC, 3, 0xD1, 1, 0xD2, 1, 0xD3, 2})));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const auto* data = loaded.As<Data06>(2);
    ASSERT_EQ(data->entries.size(), 2u);
    const Data06Entry& first = data->entries[0];
    EXPECT_EQ(first.params1, 0xAu);
    // The count word is split: 0x80000002 gives the flag 0x80000000 and the count 2.
    EXPECT_EQ(first.flags, 0x80000000u);
    EXPECT_EQ(first.size1, 2u);
    ASSERT_EQ(first.items.size(), 2u);
    EXPECT_EQ(first.items[1].params1, 0xB2u);
    ASSERT_EQ(first.items[0].references.size(), 1u);
    // References are compared by address, so the target must be the very object held by the file,
    // not an equal one.
    EXPECT_EQ(first.items[0].references[0].target, loaded.file->fragments[1].get());
    EXPECT_TRUE(first.items[1].references[0].IsEmpty()) << "empty references are accepted";
    const Data06Entry& second = data->entries[1];
    EXPECT_EQ(second.flags, 0u);
    ASSERT_EQ(second.items.size(), 3u);
    EXPECT_EQ(second.items[2].references[0].target, data) << "its own number";

    // With SUB_SIZE1 0 an item is its PARAMS1 alone.
    const auto bare = LoadBody(EmptyBlock(Head(0, 0, 1).Words({0, 3, 0xA, 0xB, 0xC})));
    ASSERT_TRUE(bare.ok) << bare.Reason();
    const Data06Entry& only = bare.As<Data06>(2)->entries[0];
    // The entry words are PARAMS1 0 and count 3, then three one-word items, so the last item holds
    // 0xC.
    ASSERT_EQ(only.items.size(), 3u);
    EXPECT_EQ(only.items[2].params1, 0xCu);
    EXPECT_TRUE(only.items[2].references.empty());
}

TEST(Data06Test, BlockReadsFragmentBeforeParams5) {
    // Block FLAGS 0x18 selects the reference and the nine PARAMS5 words. Reading them in the other
    // order would put 1 in the first cell and 19 in the reference.
    const auto loaded =
        LoadBody(Head(0, 0, 0).Words({0, 0x18, 1, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const ParamBlock& block = loaded.As<Data06>(2)->params7;
    EXPECT_EQ(block.fragment.target, loaded.file->fragments[1].get());
    // The nine words fill the 3 by 3 table row by row, from 11 at [0][0] to 19 at [2][2].
    EXPECT_EQ(block.params5[0][0], 11u);
    EXPECT_EQ(block.params5[2][2], 19u);
}

TEST(Data06Test, Dump) {
    // SUB_SIZE1 2 gives each item two references, and the last argument points the fragment at
    // TARGET.
    BodyWriter body = Head(0x8F, 2, 2, 1).F32(0.25f).Words({1, 2, 3}).F32(3.0f).Words({4, 5});
    // Entry 0 has one item, 0x20, with references 1 and 0. Entry 1 is 0x11 with a count of 0, so
    // no item words follow it.
    body.Words({0x10, 0x80000001, 0x20, 1, 0}).Words({0x11, 0});
    // The block: every field, its reference to the fragment's own number, two data records.
    body.Words({0x99, 0x3F, 0x77}).F32(0.5f).F32(-1.0f).U32(2);
    // The trailing 2 counts data records of 8 bytes, which the 16 bytes below supply.
    body.Words({1, 2, 3, 4, 5, 6, 7, 8, 9}).U32(2);
    // The first record mixes letters with a NUL, a control byte, a space and a tilde. The space is
    // expected as a dot as well, hence "ABCD...~".
    body.Bytes({0x41, 0x42, 0x43, 0x44, 0x00, 0x01, 0x20, 0x7E}).Bytes("01234567", 8);
    const Fixture fixture;
    // The body gets the name SPRITE, so the block's reference to fragment 2 prints that name.
    const auto loaded = fixture.Load(body, fixture.sprite);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const auto* data = loaded.As<Data06>(2);
    EXPECT_EQ(data->params7.fragment.target, data);
    // The dump does not follow the stored order: the block is printed ahead of the entries,
    // although its bytes come after them.
    EXPECT_EQ(DumpText(*data),
              "DATA_06: SPRITE\n"
              "    FLAGS: 0000008F\n"
              "    SUB_SIZE1: 2\n"
              "    PARAMS1: 1.5 -2\n"
              "    FRAGMENT: TARGET\n"
              "    PARAMS2: 0.25\n"
              "    PARAMS3: 00000001 00000002 00000003\n"
              "    PARAMS4: 3\n"
              "    PARAMS5: 00000004\n"
              "    PARAMS6: 00000005\n"
              "    PARAMS7.FLAGS: 0000003F\n"
              "    PARAMS7.PARAMS1: 00000099\n"
              "    PARAMS7.PARAMS2: 00000077\n"
              "    PARAMS7.PARAMS3: 0.5\n"
              "    PARAMS7.PARAMS4: -1\n"
              "    PARAMS7.FRAGMENT: SPRITE\n"
              "    PARAMS7.PARAMS5_0: 00000001 00000002 00000003\n"
              "    PARAMS7.PARAMS5_1: 00000004 00000005 00000006\n"
              "    PARAMS7.PARAMS5_2: 00000007 00000008 00000009\n"
              "    PARAMS7.SIZE1: 2\n"
              "    PARAMS7.0000 41 42 43 44 00 01 20 7E ABCD...~\n"
              "    PARAMS7.0001 30 31 32 33 34 35 36 37 01234567\n"
              "    SIZE1: 2\n"
              "    0000 PARAMS1: 10\n"
              "    0000 FLAGS: 80000000\n"
              "    0000 SIZE1: 1\n"
              "    0000 0000 PARAMS1: 20\n"
              "    0000 0000 0000 FRAGMENT: TARGET\n"
              "    0000 0000 0001 FRAGMENT: (null)\n"
              "    0001 PARAMS1: 11\n"
              "    0001 FLAGS: 00000000\n"
              "    0001 SIZE1: 0\n"
              "END_DATA_06\n");

    // Without flags the fragment and its block print only their fixed lines.
    const auto plain = LoadBody(EmptyBlock(Head(0, 0, 0)));
    ASSERT_TRUE(plain.ok) << plain.Reason();
    EXPECT_EQ(DumpText(*plain.As<Data06>(2)),
              "DATA_06: \n"
              "    FLAGS: 00000000\n"
              "    SUB_SIZE1: 0\n"
              "    PARAMS1: 1.5 -2\n"
              "    FRAGMENT: (null)\n"
              "    PARAMS7.FLAGS: 00000000\n"
              "    PARAMS7.PARAMS1: 00000011\n"
              "    SIZE1: 0\n"
              "END_DATA_06\n");
}

}  // namespace
}  // namespace veldmark
