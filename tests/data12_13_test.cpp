/*
 * Tests two fragment types whose flags decide how long the body is. For Data12 one bit picks the
 * size of every record, and Records builds bodies with numbered words so that a misplaced row is
 * visible in the dump. For Data13 one bit adds a single trailing word. LoadBody takes the type
 * number, so both groups of tests use it to place their body as fragment 2 behind a named target.
 */
#include "wld/fragments/data12_13.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using test::DumpText;
using ::testing::HasSubstr;

using test::kSelf;

// Fragment 1 is named "TARGET"; the body under test is fragment 2.
test::LoadedFile LoadBody(uint32_t type, const BodyWriter& body) {
    // Returns the load result even when decoding fails, so callers must look at ok before they
    // rely on the fields.
    return test::LoadAfterTarget(type, body);
}

// Record word w of record r holds 0xRR0000WW.
BodyWriter Records(uint32_t flags, uint32_t count, uint32_t words) {
    BodyWriter body;
    // Three words, 12 bytes, come before the records, which explains offset 12 in the messages.
    body.Words({kSelf, flags, count});
    // The word count is separate from the record count, so a test can announce more records than
    // it supplies.
    for (uint32_t w = 0; w < words; ++w) {
        // The shift is applied before the OR. Word 5 of a short list is in record 5 / 4 = 1 and
        // becomes 0x01000005; in a long list it is in record 0 and stays 0x00000005.
        body.U32((w / ((flags & Data12::kShortRecords) ? 4 : 8)) << 24 | w);
    }
    return body;
}

// A record has 16 bytes with bit 3 set and 32 without it, whatever the other flag bits are.
TEST(Data12Test, RecordSizeFollowsFlagBit3) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
    };
    // Two short records take 12 + 32 = 44 bytes and two long ones 12 + 64 = 76. Swapping the flag
    // makes the first fall 32 bytes short and the second leave 32 over. The huge count times 16 is
    // 68719476720, which does not fit in 32 bits.
    const Case cases[] = {
        {"no records", Records(0, 0, 0), nullptr},
        {"two short records, 44 bytes", Records(0x8, 2, 8), nullptr},
        {"two long records, 76 bytes", Records(0, 2, 16), nullptr},
        {"two long records in 44 bytes", BodyWriter().Words({kSelf, 0, 2}).Zeros(32),
         "record list at body offset 12 needs 64 bytes, 32 left"},
        {"two short records in 76 bytes", BodyWriter().Words({kSelf, 0x8, 2}).Zeros(64),
         "32 bytes left over"},
        {"every flag but bit 3: long records", Records(0xFFFFFFF7, 2, 16), nullptr},
        {"huge count", Records(0x8, 0xFFFFFFFF, 4),
         "record list at body offset 12 needs 68719476720 bytes, 16 left"},
    };
    for (const Case& c : cases) {
        const auto loaded = LoadBody(Data12::kType, c.body);
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        // The object must exist after a failure too. Below, its count is widened to 64 bits before
        // it is multiplied by the record size, so the product cannot wrap and match the byte list
        // by accident.
        const Data12* data = loaded.As<Data12>(2);
        ASSERT_NE(data, nullptr) << c.what;
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
        }
        // The count never claims more records than the list holds.
        EXPECT_EQ(uint64_t{data->size1} * data->RecordBytes(), data->list1.size()) << c.what;
    }
}

TEST(Data12Test, DumpShowsOneRowPerRecord) {
    // The second row must begin with 01000004. A decoder that took the records as long ones would
    // want twice the bytes and fail.
    const auto shortRecords = LoadBody(Data12::kType, Records(0x8, 2, 8));
    ASSERT_TRUE(shortRecords.ok) << shortRecords.Reason();
    EXPECT_EQ(DumpText(*shortRecords.As<Data12>(2)),
              "DATA_12: SELF\n"
              "    FLAGS: 8\n"
              "    SIZE1: 2\n"
              "    0000 00000000 00000001 00000002 00000003\n"
              "    0001 01000004 01000005 01000006 01000007\n"
              "END_DATA_12\n");

    // Flag 0x10 leaves bit 3 clear, so the eight words form one long record and are printed in a
    // single row.
    const auto longRecord = LoadBody(Data12::kType, Records(0x10, 1, 8));
    ASSERT_TRUE(longRecord.ok) << longRecord.Reason();
    EXPECT_EQ(DumpText(*longRecord.As<Data12>(2)),
              "DATA_12: SELF\n"
              "    FLAGS: 10\n"
              "    SIZE1: 1\n"
              "    0000 00000000 00000001 00000002 00000003 00000004 00000005 00000006 "
              "00000007\n"
              "END_DATA_12\n");

    // With a count of 0 the body ends right after the header, and the dump has no rows.
    const auto none = LoadBody(Data12::kType, Records(0, 0, 0));
    ASSERT_TRUE(none.ok) << none.Reason();
    EXPECT_EQ(DumpText(*none.As<Data12>(2)),
              "DATA_12: SELF\n    FLAGS: 0\n    SIZE1: 0\nEND_DATA_12\n");
}

// The stored order is name, reference, flags and then, if bit 0 is set, one more word.
TEST(Data13Test, ReferenceThenFlagsThenOptionalParameter) {
    struct Case {
        const char* what;
        BodyWriter body;
        bool ok;
    };
    // Both mismatches are covered: bit 0 set with no word to read, and a fourth word present while
    // bit 0 is clear. The latter has to fail because a body must be used up completely.
    const Case cases[] = {
        {"12 bytes, empty reference", BodyWriter().Words({kSelf, 0, 0}), true},
        {"12 bytes with bit 0", BodyWriter().Words({kSelf, 0, 1}), false},
        {"16 bytes with bit 0", BodyWriter().Words({kSelf, 1, 1, 0xCAFE}), true},
        {"16 bytes without bit 0", BodyWriter().Words({kSelf, 1, 0, 0xCAFE}), false},
        {"8 bytes", BodyWriter().Words({kSelf, 1}), false},
    };
    for (const Case& c : cases) {
        const auto loaded = LoadBody(Data13::kType, c.body);
        EXPECT_EQ(loaded.ok, c.ok) << c.what << ": " << loaded.Reason();
        ASSERT_NE(loaded.As<Data13>(2), nullptr) << c.what;
    }

    // Bit 1 is set as well and adds nothing to the length, so 16 bytes still fit.
    const auto loaded = LoadBody(Data13::kType, BodyWriter().Words({kSelf, 1, 0x3, 0xCAFE}));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Data13& data = *loaded.As<Data13>(2);
    EXPECT_EQ(data.reference.target, loaded.file->fragments[1].get());
    EXPECT_EQ(data.flags, 0x3u);
    EXPECT_EQ(data.params1, 0xCAFEu);
    // The dump prints the flags ahead of the reference, the reverse of their order in the body.
    EXPECT_EQ(DumpText(data),
              "DATA_13: SELF\n"
              "    FLAGS: 3\n"
              "    FRAGMENT1: TARGET\n"
              "    PARAMS1: 0000CAFE\n"
              "END_DATA_13\n");
}

TEST(Data13Test, DumpWithoutParameterOrReference) {
    // 0x10 does not include bit 0, so the PARAMS1 line is missing. The reference line stays and
    // shows "(null)".
    const auto loaded = LoadBody(Data13::kType, BodyWriter().Words({kSelf, 0, 0x10}));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    EXPECT_EQ(DumpText(*loaded.As<Data13>(2)),
              "DATA_13: SELF\n    FLAGS: 10\n    FRAGMENT1: (null)\nEND_DATA_13\n");
}

}  // namespace
}  // namespace veldmark
