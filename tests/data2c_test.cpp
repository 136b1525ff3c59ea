/*
 * Checks the reading, dumping and writing of Data2C, a mesh body of 68 fixed bytes followed by
 * seven lists sized in the head, then by up to three more lists and a parameter triple that flag
 * bits announce. Bodies come from a helper whose defaults form the smallest valid mesh, so each
 * test states just what it changes. They are loaded as fragment 2 behind a named target. Writing
 * is checked both against the input bytes and by reading the result again.
 */
#include "wld/fragments/data2c.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using test::DumpText;
using ::testing::HasSubstr;

struct Fixture : test::TargetFile {
    test::LoadedFile Load(const BodyWriter& body) const { return Load(body.bytes()); }
    // These overloads hide the Load of the base, so the call must name TargetFile. The BodyWriter
    // form ends here too, which lets a test load written bytes and built bodies the same way.
    test::LoadedFile Load(const std::vector<uint8_t>& body) const {
        return TargetFile::Load(Data2C::kType, body);
    }
};

// The default for fragment1 is 1 because an empty FRAGMENT1 is refused; the other references may
// be 0. Designated initializers must follow the order of these fields.
struct Head {
    uint32_t flags = 0;
    std::array<uint32_t, 7> sizes{};
    int32_t fragment1 = 1;
    int32_t fragment2 = 0;
    uint32_t reserved = 0;
    int32_t fragment3 = 0;
};

// The 68 bytes up to the lists: PARAMS1 holds 0xA, 0xB, 0xC and PARAMS2 0xD whatever the flags.
BodyWriter Mesh(const Head& head) {
    BodyWriter body;
    // Name, flags and seven sizes take 36 bytes, so FRAGMENT1 is at 36, FRAGMENT2 at 40, the
    // reserved word at 44, FRAGMENT3 at 48 and the parameters at 52 to 67.
    body.I32(0).U32(head.flags);
    for (uint32_t size : head.sizes) {
        body.U32(size);
    }
    body.I32(head.fragment1).I32(head.fragment2).U32(head.reserved).I32(head.fragment3);
    return body.Words({0xA, 0xB, 0xC, 0xD});
}

std::vector<uint8_t> Written(const Data2C& fragment) {
    WriteBuffer buffer;
    fragment.Write(buffer);
    return {buffer.Bytes().begin(), buffer.Bytes().end()};
}

TEST(Data2CTest, BodyLengthFollowsFlagsAndCounts) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
    };
    const Fixture fixture;
    // Bits 9, 11 and 12 each add a count word and that many 4-byte records; bit 13 adds three
    // words at the end. The count word is due even when it is 0. A reference to a later fragment
    // counts as empty, so FRAGMENT1 = 3 fails like 0, while a name that matches no fragment is
    // accepted. The huge counts need 64-bit lengths: list5 has 16-byte records, and 0xFFFFFFFF *
    // 16 = 68719476720.
    const Case cases[] = {
        {"no lists, 68 bytes", Mesh({}), nullptr},
        {"bit 13 at 68 bytes", Mesh({.flags = 0x2000}), "needs 4 bytes, 0 left"},
        {"bit 13 at 80 bytes", Mesh({.flags = 0x2000}).Words({1, 2, 3}), nullptr},
        {"bit 9, SIZE8 0", Mesh({.flags = 0x200}).U32(0), nullptr},
        {"bits 9, 11, 12 with a record each",
         Mesh({.flags = 0x1A00}).Words({1, 0x11, 1, 0x22, 1, 0x33}), nullptr},
        {"a word left over", Mesh({}).U32(0), "4 bytes left over"},
        {"FRAGMENT1 0", Mesh({.fragment1 = 0}), "FRAGMENT1 at body offset 36 is empty"},
        {"FRAGMENT1 a later fragment", Mesh({.fragment1 = 3}),
         "FRAGMENT1 at body offset 36 is empty"},
        {"FRAGMENT1 by a loose name", Mesh({.fragment1 = fixture.loose}), nullptr},
        {"FRAGMENT2 and FRAGMENT3 0", Mesh({.fragment2 = 0, .fragment3 = 0}), nullptr},
        {"reserved word 1", Mesh({.reserved = 1}), "reserved word at body offset 44 is 1, not 0"},
        {"list1 missing", Mesh({.sizes = {1}}), "list1 at body offset 68 needs 12 bytes, 0 left"},
        {"list5 beyond the body", Mesh({.sizes = {0, 0, 0, 0, 0xFFFFFFFF}}).Zeros(16),
         "list5 at body offset 68 needs 68719476720 bytes, 16 left"},
        {"list9 beyond the body", Mesh({.flags = 0x800}).U32(0xFFFFFFFF),
         "list9 at body offset 72 needs 17179869180 bytes, 0 left"},
        {"positive name field", BodyWriter().U32(1).Zeros(64), "not a string reference"},
    };
    for (const Case& c : cases) {
        const auto loaded = fixture.Load(c.body);
        ASSERT_NE(loaded.As<Data2C>(2), nullptr) << c.what;
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
        }
    }
}

TEST(Data2CTest, Params1AndParams2AreTakenOnlyWithTheirFlags) {
    const Fixture fixture;
    const auto without = fixture.Load(Mesh({}));
    ASSERT_TRUE(without.ok) << without.Reason();
    // The body holds 0xA to 0xD in both halves of this test. Without bits 0 and 1 those words are
    // passed over and the fields keep their defaults, so the flags decide what is taken, not the
    // length.
    EXPECT_EQ(without.As<Data2C>(2)->params1, (std::array<uint32_t, 3>{}));
    EXPECT_EQ(without.As<Data2C>(2)->params2, 0x3F800000u);

    const auto with = fixture.Load(Mesh({.flags = 0x3}));
    ASSERT_TRUE(with.ok) << with.Reason();
    EXPECT_EQ(with.As<Data2C>(2)->params1, (std::array<uint32_t, 3>{0xA, 0xB, 0xC}));
    EXPECT_EQ(with.As<Data2C>(2)->params2, 0xDu);
}

// Lists of different counts and record sizes, every optional part present.
BodyWriter FullMesh() {
    // The seven lists have records of 12, 8, 12, 4, 16, 12 and 4 bytes, which makes 36 + 40 + 12 +
    // 8 + 16 + 12 + 8 = 132 bytes. Each byte holds its own offset from 0 to 131, so a list cut at
    // the wrong place shows in its first or last byte.
    BodyWriter body = Mesh({.flags = 0x3A03, .sizes = {3, 5, 1, 2, 1, 1, 2}});
    for (int i = 0; i < 3 * 12 + 5 * 8 + 12 + 2 * 4 + 16 + 12 + 2 * 4; ++i) {
        body.U8(static_cast<uint8_t>(i));
    }
    body.Words({1, 0x81, 0, 2, 0xA1, 0xA2});  // list8 of 1, list9 of 0, list10 of 2
    return body.Words({0x31, 0x32, 0x33});
}

TEST(Data2CTest, ListsKeepTheirOwnCounts) {
    const Fixture fixture;
    const auto loaded = fixture.Load(FullMesh());
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const auto* data = loaded.As<Data2C>(2);
    EXPECT_EQ(data->list1.size(), 36u);
    EXPECT_EQ(data->list2.size(), 40u);
    // list1 takes bytes 0 to 35, so list2 must begin with 36.
    EXPECT_EQ(data->list2.front(), 36);
    EXPECT_EQ(data->list5.size(), 16u);
    EXPECT_EQ(data->list7.size(), 8u);
    EXPECT_EQ(data->list7.back(), 131);
    EXPECT_EQ(data->size8, 1u);
    // Records are kept as raw bytes, so the word 0x81 appears low byte first.
    EXPECT_EQ(data->list8, (std::vector<uint8_t>{0x81, 0, 0, 0}));
    EXPECT_EQ(data->size9, 0u);
    EXPECT_TRUE(data->list9.empty());
    EXPECT_EQ(data->size10, 2u);
    EXPECT_EQ(data->list10.size(), 8u);
    EXPECT_EQ(data->params3, (std::array<uint32_t, 3>{0x31, 0x32, 0x33}));
}

TEST(Data2CTest, WriteZeroesNameAndReferences) {
    const Fixture fixture;
    for (const BodyWriter& body :
         {Mesh({.flags = 0x3, .fragment2 = 1, .fragment3 = 1}), FullMesh()}) {
        const auto loaded = fixture.Load(body);
        ASSERT_TRUE(loaded.ok) << loaded.Reason();
        std::vector<uint8_t> expected = body.bytes();
        std::fill_n(expected.begin(), 4, 0);
        // These 16 bytes span the three references and the reserved word between them, which is 0
        // already.
        std::fill_n(expected.begin() + 36, 16, 0);
        EXPECT_EQ(Written(*loaded.As<Data2C>(2)), expected);
    }
}

TEST(Data2CTest, WrittenBodyReadsBack) {
    const Fixture fixture;
    const BodyWriter bodies[] = {
        Mesh({}),  // PARAMS1 and PARAMS2 are not taken, and still written
        Mesh({.flags = 0x1}),
        Mesh({.flags = 0x2000}).Words({1, 2, 3}),
        FullMesh(),
    };
    for (const BodyWriter& body : bodies) {
        const auto loaded = fixture.Load(body);
        ASSERT_TRUE(loaded.ok) << loaded.Reason();
        const auto& original = *loaded.As<Data2C>(2);
        std::vector<uint8_t> written = Written(original);
        // Also makes sure that offset 36, patched next, exists. Setting its low byte to 1 gives
        // reference 1, the target that the built bodies use, so the two dumps can match.
        ASSERT_EQ(written.size(), body.size());
        // The references are written as zero words; FRAGMENT1 must name a fragment to read.
        written[36] = 1;
        const auto again = fixture.Load(written);
        ASSERT_TRUE(again.ok) << again.Reason();
        const auto& copy = *again.As<Data2C>(2);
        EXPECT_EQ(copy.flags, original.flags);
        EXPECT_EQ(copy.params1, original.params1);
        EXPECT_EQ(copy.params2, original.params2);
        EXPECT_EQ(copy.params3, original.params3);
        EXPECT_EQ(copy.list1, original.list1);
        EXPECT_EQ(copy.list10, original.list10);
        EXPECT_EQ(DumpText(copy), DumpText(original));
    }
}

TEST(Data2CTest, Dump) {
    const Fixture fixture;
    // 0x2803 has bits 0, 1, 11 and 13, so list9 is printed and SIZE8 and SIZE10 get no line at
    // all. The seven fixed sizes are printed even when 0. An empty FRAGMENT3 has no line, and a
    // reference by a loose name prints in parentheses.
    const auto full = fixture.Load(
        Mesh({.flags = 0x2803, .sizes = {1}, .fragment2 = fixture.loose, .fragment3 = 0})
            .Bytes("ABCDEFGHIJKL", 12)
            .U32(2)
            .Bytes("wxyz1234", 8)
            .Words({1, 2, 3}));
    ASSERT_TRUE(full.ok) << full.Reason();
    EXPECT_EQ(DumpText(*full.As<Data2C>(2)),
              "DATA_2C: \n"
              "    FLAGS: 2803\n"
              "    FRAGMENT1: TARGET\n"
              "    FRAGMENT2: (LOOSE)\n"
              "    PARAMS1: 0000000A 0000000B 0000000C\n"
              "    PARAMS2: 0000000D\n"
              "    PARAMS3: 00000001 00000002 00000003\n"
              "    SIZE1: 1\n"
              "    0000 41 42 43 44 45 46 47 48 49 4A 4B 4C ABCDEFGHIJKL\n"
              "    SIZE2: 0\n"
              "    SIZE3: 0\n"
              "    SIZE4: 0\n"
              "    SIZE5: 0\n"
              "    SIZE6: 0\n"
              "    SIZE7: 0\n"
              "    SIZE9: 2\n"
              "    0000 77 78 79 7A wxyz\n"
              "    0001 31 32 33 34 1234\n"
              "END_DATA_2C\n");

    // The opposite choice: bits 9 and 12 bring SIZE8 and SIZE10, and SIZE8 is printed although it
    // is 0. The stored parameters are not printed, because bits 0 and 1 are clear.
    const auto sparse = fixture.Load(Mesh({.flags = 0x1200, .sizes = {0, 0, 0, 1}, .fragment3 = 1})
                                         .Bytes("abcd", 4)
                                         .U32(0)
                                         .U32(1)
                                         .Bytes("WXYZ", 4));
    ASSERT_TRUE(sparse.ok) << sparse.Reason();
    EXPECT_EQ(DumpText(*sparse.As<Data2C>(2)),
              "DATA_2C: \n"
              "    FLAGS: 1200\n"
              "    FRAGMENT1: TARGET\n"
              "    FRAGMENT3: TARGET\n"
              "    SIZE1: 0\n"
              "    SIZE2: 0\n"
              "    SIZE3: 0\n"
              "    SIZE4: 1\n"
              "    0000 61 62 63 64 abcd\n"
              "    SIZE5: 0\n"
              "    SIZE6: 0\n"
              "    SIZE7: 0\n"
              "    SIZE8: 0\n"
              "    SIZE10: 1\n"
              "    0000 57 58 59 5A WXYZ\n"
              "END_DATA_2C\n");
}

}  // namespace
}  // namespace veldmark
