/*
 * Feeds hand-made 0x30 and 0x31 bodies to the loader and checks what is decoded, what is reported
 * and how the result dumps. Material and List write the bodies, and the fixture loads each one as
 * fragment 2 of a file whose fragment 1 is named TARGET. Failing cases are matched by part of the
 * reported reason, so the tables pin down its wording, offsets and byte counts. A reference that
 * leads nowhere is treated differently by the two types: a 0x30 body still decodes, with a null
 * target, while a 0x31 body fails.
 */
#include "wld/fragments/data30_31.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using test::DumpText;
using ::testing::HasSubstr;

using Fixture = test::TargetFile;

// A 0x30 body up to and including its reference; a DataPair may follow.
BodyWriter Material(uint32_t flags, int32_t reference) {
    // Seven words of 4 bytes give the 28 bytes that the cases count from. 0.5 and -1.25 are exact
    // in binary, so a test may compare them with EXPECT_EQ.
    return BodyWriter().I32(0).U32(flags).U32(0xAB).U32(0xCD).F32(0.5f).F32(-1.25f).I32(reference);
}

TEST(Data30Test, DataPairFollowsFlagBitOne) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
        bool targeted = false;
    };
    // 0xFD is 1111 1101 in binary, so a decoder that tested a neighbour of bit 1 would expect a
    // pair and fail the first case. The positive name case is 4 + 24 = 28 bytes long, which leaves
    // the name as its one fault.
    const Case cases[] = {
        {"28 bytes, bit 1 clear", Material(0xFD, 1), nullptr, true},
        {"36 bytes, bit 1 set", Material(0x2, 1).U32(7).F32(0.75f), nullptr, true},
        {"28 bytes, bit 1 set", Material(0x2, 1), "needs 4 bytes, 0 left"},
        {"36 bytes, bit 1 clear", Material(0, 1).U32(7).F32(0.75f), "8 bytes left over"},
        {"reference 0", Material(0, 0), nullptr},
        {"reference to a later fragment", Material(0, 3), nullptr},
        {"positive name field", BodyWriter().U32(1).Zeros(24), "not a string reference"},
    };
    const Fixture fixture;
    for (const Case& c : cases) {
        const auto loaded = fixture.Load(Data30::kType, c.body);
        const auto* data = loaded.As<Data30>(2);
        // The fragment object is there even when its body fails, so this holds for the failing
        // cases too.
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
            continue;
        }
        // Reference 1 leads to fragment 1. References 0 and 3 decode without complaint and leave
        // the target null.
        EXPECT_EQ(data->reference.target, c.targeted ? loaded.file->fragments[1].get() : nullptr)
            << c.what;
        EXPECT_EQ(data->params3[1], -1.25f) << c.what;
    }
}

TEST(Data30Test, Dump) {
    const Fixture fixture;
    const auto paired = fixture.Load(Data30::kType, Material(0x2, 1).U32(7).F32(0.75f));
    ASSERT_TRUE(paired.ok) << paired.Reason();
    EXPECT_EQ(DumpText(*paired.As<Data30>(2)),
              "DATA_30: \n"
              "    FLAGS: 00000002\n"
              "    PARAMS1: 000000AB\n"
              "    PARAMS2: 000000CD\n"
              "    PARAMS3: 0.500000 -1.250000\n"
              "    FRAGMENT1: TARGET\n"
              "    DATA_PAIR: 00000007 0.75\n"
              "END_DATA_30\n");

    // With bit 1 clear the DATA_PAIR line is left out altogether, while an empty reference keeps
    // its line and prints (null).
    const auto bare = fixture.Load(Data30::kType, Material(0xFD, 0));
    ASSERT_TRUE(bare.ok) << bare.Reason();
    EXPECT_EQ(DumpText(*bare.As<Data30>(2)),
              "DATA_30: \n"
              "    FLAGS: 000000FD\n"
              "    PARAMS1: 000000AB\n"
              "    PARAMS2: 000000CD\n"
              "    PARAMS3: 0.500000 -1.250000\n"
              "    FRAGMENT1: (null)\n"
              "END_DATA_30\n");
}

// A 0x31 body: the name field, the reserved word, the count and the reference words given.
BodyWriter List(uint32_t reserved, uint32_t count, std::initializer_list<uint32_t> references) {
    // The words stand at body offsets 0, 4 and 8, so reference i is at 12 + 4 * i, the offset that
    // the failure texts name.
    return BodyWriter().I32(0).U32(reserved).U32(count).Words(references);
}

TEST(Data31Test, ReferencesMustNotBeEmpty) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;
        uint32_t size1 = 0;
    };
    const Fixture fixture;
    const uint32_t loose = static_cast<uint32_t>(fixture.loose);
    // size1 counts the references taken before a failure: {1, 0, 1} stops at index 1, offset 12 +
    // 4 = 16, and leaves 1. A count that the body cannot hold is refused before any entry is
    // taken. For 0xFFFFFFFF entries the need is 4 * 4294967295 = 17179869180 bytes, which 32 bits
    // cannot hold.
    const Case cases[] = {
        {"no references, 12 bytes", List(0, 0, {}), nullptr},
        {"a number, the own number and a loose name", List(0, 3, {1, 2, loose}), nullptr, 3},
        {"second reference 0", List(0, 3, {1, 0, 1}), "reference 1 at body offset 16 is empty", 1},
        {"reference to a later fragment", List(0, 1, {3}),
         "reference 0 at body offset 12 is empty"},
        {"reserved word 1", List(1, 1, {1}), "reserved word at body offset 4 is 1, not 0"},
        {"a word left over", List(0, 1, {1, 1}), "4 bytes left over", 1},
        {"count beyond the body", List(0, 2, {1}),
         "reference list of 2 entries at body offset 12 needs at least 8 bytes, 4 left"},
        {"huge count", List(0, 0xFFFFFFFF, {}),
         "reference list of 4294967295 entries at body offset 12 needs at least 17179869180 "
         "bytes, 0 left"},
    };
    for (const Case& c : cases) {
        const auto loaded = fixture.Load(Data31::kType, c.body);
        const auto* data = loaded.As<Data31>(2);
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
        }
        EXPECT_EQ(data->size1, c.size1) << c.what;
    }
}

TEST(Data31Test, DumpKeepsBodyOrder) {
    const Fixture fixture;
    // The loose name comes first and prints in parentheses. Number 2 is the fragment itself, whose
    // name is empty, so its line ends after the colon.
    const auto loaded =
        fixture.Load(Data31::kType, List(0, 3, {static_cast<uint32_t>(fixture.loose), 1, 2}));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    EXPECT_EQ(DumpText(*loaded.As<Data31>(2)),
              "DATA_31: \n"
              "    SIZE1: 3\n"
              "    0000 FRAGMENT1: (LOOSE)\n"
              "    0001 FRAGMENT1: TARGET\n"
              "    0002 FRAGMENT1: \n"
              "END_DATA_31\n");

    const auto empty = fixture.Load(Data31::kType, List(0, 0, {}));
    ASSERT_TRUE(empty.ok) << empty.Reason();
    EXPECT_EQ(DumpText(*empty.As<Data31>(2)), "DATA_31: \n    SIZE1: 0\nEND_DATA_31\n");
}

}  // namespace
}  // namespace veldmark
