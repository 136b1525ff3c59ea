/*
 * Decodes bodies that end in a stored text and checks how flags, two counted lists and the text
 * length set the total size. Actor writes the fixed part; the tests append optional words, entries
 * with their pairs, references, and finally the length and the text through Scrambled. Fixture
 * loads each body as fragment 2 behind a named target. The first test checks lengths and failure
 * reasons, the second a full and a minimal dump.
 */
#include "wld/fragments/data14.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using namespace std::string_literals;
using test::DumpText;
using ::testing::HasSubstr;

// "ACTOR" is a third text, which names no fragment either.
struct Fixture : test::TargetFile {
    // The inherited builder is ready by now, because a base class is initialised before the
    // members of the derived one.
    int32_t actor = wld.String("ACTOR");

    test::LoadedFile Load(const BodyWriter& body) const {
        // The base name is needed in this call: the one-argument Load hides the inherited one
        // inside this struct.
        return TargetFile::Load(Data14::kType, body);
    }
};

// The 24 bytes up to and including the fragment2 place; parameters, lists and text follow.
BodyWriter Actor(uint32_t flags, uint32_t size1, uint32_t size2, uint32_t fragment2Word,
                 int32_t name = 0) {
    // fragment1 is fixed at 1, the target. Six words make 24 bytes, so a body without lists has
    // its text length at offset 24 and its text at 28.
    return BodyWriter().I32(name).U32(flags).I32(1).U32(size1).U32(size2).U32(fragment2Word);
}

// Rows that decode have a text length of 0, so they end with a zero word. A second zero word after
// it is left over.
TEST(Data14Test, BodyLengthFollowsFlagsCountsAndText) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
    };
    // With bit 7 set the word at offset 20 is reserved and must be 0; with it clear the same word
    // is a reference, and 3 is accepted although the file has two fragments. An entry takes at
    // least its 4-byte pair count, and a pair takes 8 bytes, so 0xFFFFFFFF pairs need 34359738360.
    const Case cases[] = {
        {"bit 7, reserved 0, no text: 28 bytes", Actor(0x80, 0, 0, 0).U32(0), nullptr},
        {"bit 7, reserved 5", Actor(0x80, 0, 0, 5).U32(0),
         "reserved word at body offset 20 is 5, not 0"},
        {"bit 7 clear, reference 0", Actor(0, 0, 0, 0).U32(0), nullptr},
        {"bit 7 clear, later fragment", Actor(0, 0, 0, 3).U32(0), nullptr},
        {"bits 0 and 1", Actor(0x3, 0, 0, 0).Words({9, 1, 2, 3, 4, 5, 6, 7}).U32(0), nullptr},
        {"bit 1 without its words", Actor(0x2, 0, 0, 0).Words({1, 2, 3}).U32(0), "needs 4 bytes"},
        {"empty references in the list", Actor(0, 0, 2, 0).Words({0, 7}).U32(0), nullptr},
        {"a word after the length 0", Actor(0, 0, 0, 0).U32(0).U32(0), "4 bytes left over"},
        {"a byte after the text", Actor(0, 0, 0, 0).U32(2).Scrambled("A"s + '\0').U8(0),
         "1 bytes left over"},
        {"text beyond the body", Actor(0, 0, 0, 0).U32(5).Scrambled("ABC"),
         "text at body offset 28 needs 5 bytes, 3 left"},
        {"entry list beyond the body", Actor(0, 0xFFFFFFFF, 0, 0).U32(0),
         "entry list of 4294967295 entries at body offset 24 needs at least 17179869180 bytes, "
         "4 left"},
        {"pair list beyond the body", Actor(0, 1, 0, 0).U32(0xFFFFFFFF).U32(0),
         "pair list of entry 0 at body offset 28 needs 34359738360 bytes, 4 left"},
        {"reference list beyond the body", Actor(0, 0, 0xFFFFFFFF, 0).U32(0),
         "reference list of 4294967295 entries at body offset 24 needs at least 17179869180 "
         "bytes, 4 left"},
        {"positive name field", Actor(0x80, 0, 0, 0, 1).U32(0), "not a string reference"},
    };
    // Shared by every row, because Load is const and leaves the fixture as it was.
    const Fixture fixture;
    for (const Case& c : cases) {
        const auto loaded = fixture.Load(c.body);
        const auto* data = loaded.As<Data14>(2);
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
            // The fields of a refused body are not checked, since decoding may have stopped before
            // reaching them.
            continue;
        }
        EXPECT_EQ(data->fragment1.target, loaded.file->fragments[1].get()) << c.what;
        // A length of 0 leaves the text unset, which is not the same as an empty string.
        EXPECT_FALSE(data->text.has_value()) << c.what;
    }
}

TEST(Data14Test, Dump) {
    // The text offset 92 used below adds up from 24 fixed bytes, 4 and 28 for the optional words,
    // 4 for the empty entry, 20 for the entry with two pairs, 8 for the references and 4 for the
    // length.
    const Fixture fixture;
    // The text starts at body offset 92, so its key position must count from its own first
    // byte.
    const auto full = fixture.Load(Actor(0x3, 2, 2, 0, fixture.actor)
                                       .U32(0xABC)
                                       .Words({1, 2, 3, 4, 5, 6, 7})
                                       .U32(0)
                                       .U32(2)
                                       .U32(5)
                                       .F32(0.5f)
                                       .U32(6)
                                       .F32(-2.0f)
                                       .I32(1)
                                       .I32(fixture.loose)
                                       .U32(5)
                                       .Scrambled("HI\0XY"s));
    ASSERT_TRUE(full.ok) << full.Reason();
    const auto* data = full.As<Data14>(2);
    EXPECT_EQ(data->textLength, 5u);
    // The s suffix keeps the characters after the NUL; a plain literal would be cut to "HI" in the
    // comparison. The decoded text must hold all 5.
    EXPECT_EQ(data->text, "HI\0XY"s);
    // STRING stops at the NUL although the stored text goes on. A reference by a name that no
    // fragment has is shown in brackets, as in "(LOOSE)". Entry 0 has no pairs and prints just its
    // size.
    EXPECT_EQ(DumpText(*data),
              "DATA_14: ACTOR\n"
              "    FLAGS: 3\n"
              "    FRAGMENT1: TARGET\n"
              "    FRAGMENT2: (null)\n"
              "    PARAMS1: 00000ABC\n"
              "    PARAMS2:0000 00000001 00000002 00000003 00000004 00000005 00000006 00000007\n"
              "    SIZE1: 2\n"
              "    0000 SIZE: 0\n"
              "    0001 SIZE: 2\n"
              "    0001 0000 DATA_PAIR: 00000005 0.5\n"
              "    0001 0001 DATA_PAIR: 00000006 -2\n"
              "    SIZE2: 2\n"
              "    0000 FRAGMENT1: TARGET\n"
              "    0001 FRAGMENT1: (LOOSE)\n"
              "    STRING: HI\n"
              "END_DATA_14\n");

    // Bit 7: no FRAGMENT2 line. A text without a NUL is kept and shown whole.
    const auto plain = fixture.Load(Actor(0x80, 0, 0, 0).U32(3).Scrambled("ABC"));
    // The length 3 counts exactly "ABC", so a terminating NUL is not required for a text to be
    // accepted.
    ASSERT_TRUE(plain.ok) << plain.Reason();
    EXPECT_EQ(plain.As<Data14>(2)->text, "ABC");
    EXPECT_EQ(DumpText(*plain.As<Data14>(2)),
              "DATA_14: \n"
              "    FLAGS: 80\n"
              "    FRAGMENT1: TARGET\n"
              "    SIZE1: 0\n"
              "    SIZE2: 0\n"
              "    STRING: ABC\n"
              "END_DATA_14\n");
}

}  // namespace
}  // namespace veldmark
