/*
 * Decodes hand-made bodies of the fragment types 0x03, 0x04 and 0x05 and checks the fields, the
 * reason for a failure and the dump text. Each body is built with BodyWriter and loaded through
 * the fixture, where it becomes fragment 2; fragment 1 is a target named TARGET that references
 * can point to. A body that fails still leaves its fragment in the file, so the tests fetch it
 * first and then compare the outcome with the one expected.
 */
#include "wld/fragments/data03_04_05.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using namespace std::string_literals;
using test::DumpText;
using ::testing::HasSubstr;

using Fixture = test::TargetFile;

// A 0x03 body: the name field, the count word, then the names as given.
BodyWriter Names(uint32_t countWord) {
    // The count word is one less than the number of names: 0 means one name, 2 means three, and
    // 0xFFFFFFFF wraps round to none. The name list starts at body offset 8, after these two
    // words.
    return BodyWriter().I32(0).U32(countWord);
}

TEST(Data03Test, NamesAndTheirPadding) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
        std::vector<std::string> names = {};
    };
    // Each name is a 16-bit length and that many scrambled bytes, any final NUL included. For
    // "ABC\0" that makes 8 + 2 + 4 = 14 bytes, which Pad4 brings to 16. A length of 9 at offset 8
    // puts the name at 10, with 4 of the 14 bytes left. The count word 0xFFFFFFFE means 4294967295
    // names of at least 2 bytes each, hence the 8589934590 bytes in the message, a product that
    // does not fit in 32 bits.
    const Case cases[] = {
        {"one name ending at 14, padded to 16",
         Names(0).U16(4).Scrambled("ABC\0"s).Pad4(),
         nullptr,
         {"ABC\0"s}},
        {"one name ending at 14, body of 14", Names(0).U16(4).Scrambled("ABC\0"s),
         "padding bytes after offset"},
        {"one name and a word more", Names(0).U16(4).Scrambled("ABC\0"s).Pad4().U32(0),
         "4 bytes left over"},
        {"two equal names, each from key byte 0",
         Names(1).U16(3).Scrambled("AB\0"s).U16(3).Scrambled("AB\0"s).Pad4(),
         nullptr,
         {"AB\0"s, "AB\0"s}},
        {"a name of length 0 and one without a NUL",
         Names(1).U16(0).U16(2).Scrambled("XY").Pad4(),
         nullptr,
         {"", "XY"}},
        {"count word 0xFFFFFFFF: no names", Names(0xFFFFFFFF), nullptr, {}},
        {"count word 0xFFFFFFFF and a word more", Names(0xFFFFFFFF).U32(0), "4 bytes left over"},
        {"name longer than the body", Names(0).U16(9).Scrambled("ABC\0"s),
         "name 0 at body offset 10 needs 9 bytes, 4 left"},
        {"more names than the body can hold", Names(0xFFFFFFFE).U16(0).Pad4(),
         "name list of 4294967295 entries at body offset 8 needs at least 8589934590 bytes, 4 "
         "left"},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        const auto loaded = fixture.Load(Data03::kType, c.body);
        const auto* data = loaded.As<Data03>(2);
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        // The names of a failed body are not compared, which is why the failing rows leave them
        // out.
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
            continue;
        }
        EXPECT_EQ(data->size1, c.names.size()) << c.what;
        EXPECT_EQ(data->names, c.names) << c.what;
    }
}

// The names keep all their bytes when decoded; only the dump cuts them, so "D\0E" prints as D, and
// "FG", without a zero byte, prints whole. The s suffix matters: a plain literal turned into a
// std::string would already end at its first zero byte. SIZE1 shows the number of names, 3, and
// not the count word, 2.
TEST(Data03Test, DumpShowsEachNameUpToItsFirstZeroByte) {
    Fixture fixture;
    const auto loaded = fixture.Load(Data03::kType, Names(2)
                                                        .U16(4)
                                                        .Scrambled("ABC\0"s)
                                                        .U16(3)
                                                        .Scrambled("D\0E"s)
                                                        .U16(2)
                                                        .Scrambled("FG")
                                                        .Pad4());
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    EXPECT_EQ(DumpText(*loaded.As<Data03>(2)),
              "DATA_03: \n"
              "    SIZE1: 3\n"
              "    0000 NAME: ABC\n"
              "    0001 NAME: D\n"
              "    0002 NAME: FG\n"
              "END_DATA_03\n");
}

// A 0x04 body up to and including the count; the caller adds parameters and references.
BodyWriter References(uint32_t flags, uint32_t count) {
    // Unlike in 0x03, the count here is the number itself. These fields take 12 bytes; flag 0x4
    // adds PARAM1 and flag 0x8 adds PARAM2, a word each, so the references start at 12, 16 or 20.
    return BodyWriter().I32(0).U32(flags).U32(count);
}

TEST(Data04Test, ParametersAndReferences) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;
        uint32_t param1 = 0;
        uint32_t param2 = 0;
        uint32_t size1 = 0;
    };
    // Failing rows state fields too, since what was read before the failure stays. With FLAGS 0x8
    // and the references 1 and 0, PARAM2 is at 12 and the references at 16 and 20: the second one
    // fails, and size1 is 1, not the declared 2. 0xF3 sets every bit of the low byte except 0x4
    // and 0x8. The largest count needs 4294967295 * 4 = 17179869180 bytes, which again is past 32
    // bits.
    const Case cases[] = {
        {"FLAGS 0x8, two references: 24 bytes", References(0x8, 2).Words({7, 1, 1}), nullptr, 0, 7,
         2},
        {"FLAGS 0x4", References(0x4, 1).Words({5, 1}), nullptr, 5, 0, 1},
        {"FLAGS 0xC: PARAM1 before PARAM2", References(0xC, 0).Words({5, 7}), nullptr, 5, 7, 0},
        {"other flag bits read nothing", References(0xF3, 0), nullptr},
        {"no references", References(0, 0), nullptr},
        {"FLAGS 0x8, reference missing", References(0x8, 1).Words({7}),
         "reference list of 1 entries at body offset 16 needs at least 4 bytes, 0 left", 0, 7},
        {"a word left over", References(0, 1).Words({1, 0}), "4 bytes left over", 0, 0, 1},
        {"second reference 0", References(0x8, 2).Words({7, 1, 0}),
         "reference 1 at body offset 20 is empty", 0, 7, 1},
        {"reference to a later fragment", References(0, 1).Words({3}),
         "reference 0 at body offset 12 is empty"},
        {"count beyond the body", References(0, 0xFFFFFFFF).Words({1}),
         "reference list of 4294967295 entries at body offset 12 needs at least 17179869180 "
         "bytes, 4 left"},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        const auto loaded = fixture.Load(Data04::kType, c.body);
        const auto* data = loaded.As<Data04>(2);
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
        }
        EXPECT_EQ(data->param1, c.param1) << c.what;
        EXPECT_EQ(data->param2, c.param2) << c.what;
        EXPECT_EQ(data->size1, c.size1) << c.what;
        // Every reference that was kept must point to fragment 1 itself, also in the rows that
        // fail later.
        for (uint32_t i = 0; i < data->size1; ++i) {
            EXPECT_EQ(data->references[i].target, loaded.file->fragments[1].get()) << c.what;
        }
    }
}

TEST(Data04Test, Dump) {
    Fixture fixture;
    // Three kinds of reference: 1 is the named target, 2 is this very fragment, whose name field
    // of 0 prints as an empty name, and loose is a name with no fragment behind it, printed in
    // parentheses.
    const auto with = fixture.Load(Data04::kType,
                                   References(0xC, 3).Words({0xAB, 0xCD, 1, 2}).I32(fixture.loose));
    ASSERT_TRUE(with.ok) << with.Reason();
    EXPECT_EQ(DumpText(*with.As<Data04>(2)),
              "DATA_04: \n"
              "    FLAGS: C\n"
              "    PARAM1: AB\n"
              "    PARAM2: CD\n"
              "    SIZE1: 3\n"
              "    0000 FRAGMENT1: TARGET\n"
              "    0001 FRAGMENT1: \n"
              "    0002 FRAGMENT1: (LOOSE)\n"
              "END_DATA_04\n");

    // Without their flag bits the parameters have no line in the dump at all, rather than a line
    // with 0.
    const auto without = fixture.Load(Data04::kType, References(0x3, 0));
    ASSERT_TRUE(without.ok) << without.Reason();
    EXPECT_EQ(DumpText(*without.As<Data04>(2)),
              "DATA_04: \n    FLAGS: 3\n    SIZE1: 0\nEND_DATA_04\n");
}

// The body holds the name field, the reference and then the flags, but the dump prints the flags
// first. A reference of 0 is accepted here and shown as (null), where 0x04 fails on it.
TEST(Data05Test, TwelveBytesWithAnyReference) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;
        const char* dump = nullptr;
    };
    // Made before the table, because a row needs the fixture's loose name; all the rows then load
    // through this one fixture.
    Fixture fixture;
    const Case cases[] = {
        {"empty reference", BodyWriter().Words({0, 0, 0x1A}), nullptr,
         "DATA_05: \n    FLAGS: 1A\n    FRAGMENT1: (null)\nEND_DATA_05\n"},
        {"named target", BodyWriter().Words({0, 1, 0}), nullptr,
         "DATA_05: \n    FLAGS: 0\n    FRAGMENT1: TARGET\nEND_DATA_05\n"},
        {"loose name", BodyWriter().Words({0}).I32(fixture.loose).U32(2), nullptr,
         "DATA_05: \n    FLAGS: 2\n    FRAGMENT1: (LOOSE)\nEND_DATA_05\n"},
        {"16 bytes", BodyWriter().Words({0, 1, 0, 0}), "4 bytes left over"},
        {"8 bytes", BodyWriter().Words({0, 1}), "needs 4 bytes, 0 left"},
        {"positive name field", BodyWriter().Words({1, 1, 0}), "not a string reference"},
    };
    for (const Case& c : cases) {
        const auto loaded = fixture.Load(Data05::kType, c.body);
        const auto* data = loaded.As<Data05>(2);
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        // Failing rows have a null dump, and comparing a std::string with a null pointer is
        // undefined, so they must leave the loop before the comparison.
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
            continue;
        }
        EXPECT_EQ(DumpText(*data), c.dump) << c.what;
    }
}

}  // namespace
}  // namespace veldmark
