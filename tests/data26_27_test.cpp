/*
 * Checks the 16-byte Data26 body: a name, a reserved word that must be 0, a reference and one
 * parameter. Each body is loaded as fragment 2 behind the fragment it refers to, first to see
 * which lengths and words are refused, then to compare the decoded fields and the dump.
 */
#include "wld/fragments/data26_27.h"

#include "tests/test_support.h"

// The 12-byte body of 0x27 is tested with the other single-reference bodies in
// data07_2d_test.cpp.

namespace veldmark {
namespace {

using test::DumpText;
using ::testing::HasSubstr;

using test::kSelf;

// Fragment 1 is named "TARGET"; the body under test is fragment 2.
test::LoadedFile LoadBody(const BodyWriter& body) {
    return test::LoadAfterTarget(Data26::kType, body);
}

TEST(Data26Test, ReservedWordBeforeTheReference) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
    };
    // The swapped case has the right length, so the reserved word alone gives the mistake away.
    // The 12-byte body ends where the parameter should start, and the 20-byte one has a word too
    // many.
    const Case cases[] = {
        {"16 bytes", BodyWriter().Words({kSelf, 0, 1, 0x77}), nullptr},
        {"empty reference", BodyWriter().Words({kSelf, 0, 0, 0x77}), nullptr},
        {"reserved word and reference swapped", BodyWriter().Words({kSelf, 1, 0, 0x77}),
         "reserved word at body offset 4 is 1, not 0"},
        {"12 bytes", BodyWriter().Words({kSelf, 0, 1}), "needs 4 bytes, 0 left"},
        {"20 bytes", BodyWriter().Words({kSelf, 0, 1, 0x77, 0}), "4 bytes left over"},
    };
    for (const Case& c : cases) {
        const auto loaded = LoadBody(c.body);
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
        }
        // Holds for the failed bodies too: the fragment exists even if decoding stopped early.
        ASSERT_NE(loaded.As<Data26>(2), nullptr) << c.what;
    }
}

TEST(Data26Test, FieldsAndDump) {
    const auto loaded = LoadBody(BodyWriter().Words({kSelf, 0, 1, 0xBEEF}));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Data26& data = *loaded.As<Data26>(2);
    EXPECT_EQ(data.fragment1.target, loaded.file->fragments[1].get());
    EXPECT_EQ(data.params1, 0xBEEFu);
    EXPECT_EQ(DumpText(data),
              "DATA_26: SELF\n"
              "    FRAGMENT1: TARGET\n"
              "    PARAMS1: 0000BEEF\n"
              "END_DATA_26\n");

    // A reference of 0 is valid here and prints as (null), and the zero parameter still gets its
    // line.
    const auto empty = LoadBody(BodyWriter().Words({kSelf, 0, 0, 0}));
    ASSERT_TRUE(empty.ok) << empty.Reason();
    EXPECT_EQ(DumpText(*empty.As<Data26>(2)),
              "DATA_26: SELF\n    FRAGMENT1: (null)\n    PARAMS1: 00000000\nEND_DATA_26\n");
}

}  // namespace
}  // namespace veldmark
