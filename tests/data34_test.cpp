/*
 * Checks that the low three flag bits decide which parts follow the fixed words of a 0x34 body,
 * and that the dump shows just those parts. Body writes the fixed 84 bytes and a run of counted
 * words, and LoadBody loads them as fragment 2. Since each word's value tells its position, a part
 * read from the wrong place shows up as a wrong number. The length table covers the flag
 * combinations, and the later tests look at decoded fields and dump text.
 */
#include "wld/fragments/data34.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using test::DumpText;

using test::kSelf;

// Fragment 1 is named "TARGET"; the body under test is fragment 2.
test::LoadedFile LoadBody(const BodyWriter& body) {
    return test::LoadAfterTarget(Data34::kType, body);
}

// The name, `flags` and the nineteen params1 words 0x100 to 0x112, then `words` more words
// counting on from 0x200.
BodyWriter Body(uint32_t flags, uint32_t words) {
    // The two words and the nineteen of params1 make 21 * 4 = 84 bytes.
    BodyWriter body;
    body.Words({kSelf, flags});
    for (uint32_t i = 0; i < 19; ++i) {
        body.U32(0x100 + i);
    }
    for (uint32_t i = 0; i < words; ++i) {
        body.U32(0x200 + i);
    }
    return body;
}

TEST(Data34Test, BodyLengthFollowsTheFlags) {
    struct Case {
        uint32_t flags;
        uint32_t words;  // after params1
        bool ok;
    };
    // Bit 0 adds 6 words, bit 1 another 6 and bit 2 a single one, so flags 7 need 6 + 6 + 1 = 13,
    // and 12 or 14 fail. Flags 0xF8 and 0xFFFFFFF8 need none, as the higher bits add nothing. In
    // the case {4, 1} the reference is 0x200, which names no fragment of this small file, and the
    // body still decodes.
    const Case cases[] = {
        {0, 0, true},   {0, 1, false},  {1, 6, true},           {1, 5, false},
        {2, 6, true},   {4, 1, true},   {4, 0, false},          {7, 13, true},
        {7, 12, false}, {7, 14, false}, {0xF8, 0, true},        {0xFFFFFFF8, 0, true},
        {3, 12, true},  {6, 7, true},   {0xFFFFFFFF, 13, true},
    };
    for (const Case& c : cases) {
        const auto loaded = LoadBody(Body(c.flags, c.words));
        EXPECT_EQ(loaded.ok, c.ok)
            << std::hex << c.flags << " " << c.words << ": " << loaded.Reason();
        ASSERT_NE(loaded.As<Data34>(2), nullptr);
    }
    // An 84-byte body with every flag clear.
    EXPECT_EQ(Body(0, 0).size(), 84u);
}

TEST(Data34Test, Params3FollowParams1WithoutParams2) {
    const auto loaded = LoadBody(Body(2, 6));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Data34& data = *loaded.As<Data34>(2);
    EXPECT_EQ(data.params1[18], 0x112u);
    // With bit 0 clear params2 keeps its zeros and takes no room: the first word after params1,
    // 0x200, goes to params3.
    EXPECT_EQ(data.params2, (std::array<Data34::Group, 2>{}));
    EXPECT_EQ(data.params3,
              (std::array<Data34::Group, 2>{{{0x200, 0x201, 0x202}, {0x203, 0x204, 0x205}}}));
    EXPECT_TRUE(data.fragment.IsEmpty());
    EXPECT_EQ(DumpText(data),
              "DATA_34: SELF\n"
              "    FLAGS: 00000002\n"
              "    PARAMS1.0000 00000100 00000101 00000102 00000103\n"
              "    PARAMS1.0004 00000104 00000105 00000106 00000107\n"
              "    PARAMS1.0008 00000108 00000109 0000010A 0000010B\n"
              "    PARAMS1.000C 0000010C 0000010D 0000010E 0000010F\n"
              "    PARAMS1.0010 00000110 00000111 00000112\n"
              "    PARAMS3_0: 00000200 00000201 00000202\n"
              "    PARAMS3_1: 00000203 00000204 00000205\n"
              "END_DATA_34\n");
}

TEST(Data34Test, DumpWithEveryPart) {
    // 0xF7 has the three low bits set and bit 3 clear. Twelve counted words fill both groups of
    // params2 and params3, and the thirteenth is written by hand so that it names a real fragment.
    BodyWriter body = Body(0xF7, 12);
    body.U32(1);  // the reference: fragment 1
    const auto loaded = LoadBody(body);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Data34& data = *loaded.As<Data34>(2);
    EXPECT_EQ(data.fragment.target, loaded.file->fragments[1].get());
    // The params1 rows hold four words each and are labelled with the hexadecimal index of their
    // first word. Nineteen words give four full rows and a last one, 0010, of three.
    EXPECT_EQ(DumpText(data),
              "DATA_34: SELF\n"
              "    FLAGS: 000000F7\n"
              "    PARAMS1.0000 00000100 00000101 00000102 00000103\n"
              "    PARAMS1.0004 00000104 00000105 00000106 00000107\n"
              "    PARAMS1.0008 00000108 00000109 0000010A 0000010B\n"
              "    PARAMS1.000C 0000010C 0000010D 0000010E 0000010F\n"
              "    PARAMS1.0010 00000110 00000111 00000112\n"
              "    PARAMS2_0: 00000200 00000201 00000202\n"
              "    PARAMS2_1: 00000203 00000204 00000205\n"
              "    PARAMS3_0: 00000206 00000207 00000208\n"
              "    PARAMS3_1: 00000209 0000020A 0000020B\n"
              "    FRAGMENT: TARGET\n"
              "END_DATA_34\n");
}

TEST(Data34Test, EmptyReferenceDumpsAsNull) {
    const auto loaded = LoadBody(Body(4, 0).U32(0));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const std::string dump = DumpText(*loaded.As<Data34>(2));
    // A set bit 2 with reference 0 still prints the FRAGMENT line, unlike a clear bit, which drops
    // it. The match runs on to the closing line, so it also fixes FRAGMENT as the last part.
    EXPECT_THAT(dump, ::testing::HasSubstr("\n    FRAGMENT: (null)\nEND_DATA_34\n"));
}

}  // namespace
}  // namespace veldmark
