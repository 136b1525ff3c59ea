/*
 * Decodes bodies whose length depends on flag bits and on three kinds of count: entries, words
 * within an entry, and a second list. Head writes the four leading words and the tests append the
 * rest in stored order; LoadBody makes the result fragment 2 behind a named target. One test
 * checks lengths and failure reasons, one the decoded fields, and one the dumped text. After a
 * failure the counts must still match the lists that were kept.
 */
#include "wld/fragments/data10_11.h"

#include "tests/test_support.h"

// The 12-byte body of 0x11 is tested with the other single-reference bodies in
// data07_2d_test.cpp.

namespace veldmark {
namespace {

using test::DumpText;
using ::testing::HasSubstr;

using test::kSelf;
constexpr uint32_t kUnnamed = 1;  // a name field that gives no name

// Fragment 1 is named "TARGET"; the body under test is fragment 2.
test::LoadedFile LoadBody(const BodyWriter& body) {
    return test::LoadAfterTarget(Data10::kType, body);
}

// The name, flags and count words, and the word that holds fragment1 or is reserved.
BodyWriter Head(uint32_t flags, uint32_t size1, uint32_t fragment1 = 0) {
    // These 16 bytes come first in the body, so whatever a test appends starts at offset 16, the
    // figure seen in the list messages.
    return BodyWriter().Words({kSelf, flags, size1, fragment1});
}

// Covers the flag bits that add words (0, 1, 9 and 17 give meaning to parts of the body) and
// counts larger than the bytes that follow.
TEST(Data10Test, BodyFollowsTheFlagsAndCounts) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
    };
    // An entry has five fixed words: name, flags, two references and a word count. Its own words
    // so start at 16 + 20 = 36, and two entries need 40 bytes. Each place in the second list takes
    // a reference and a value, 8 bytes together, so 2 of them need 16. The list's count sits at
    // offset 16, which puts its data at 20.
    const Case cases[] = {
        {"no flags, no entries", Head(0, 0), nullptr},
        {"reserved word not 0 without bit 17", Head(0, 0, 1),
         "reserved word at body offset 12 is 1, not 0"},
        {"the same word as fragment1 with bit 17", Head(0x20000, 0, 1), nullptr},
        {"params1 and params2", Head(0x3, 0).Words({1, 2, 3, 4}), nullptr},
        {"params2 missing", Head(0x3, 0).Words({1, 2, 3}), "needs 4 bytes, 0 left"},
        {"one entry without words", Head(0, 1).Words({kUnnamed, 0, 0, 0, 0}), nullptr},
        {"one entry with two words", Head(0, 1).Words({kSelf, 0, 1, 1, 2, 7, 8}), nullptr},
        {"entry words cut short", Head(0, 1).Words({kSelf, 0, 1, 1, 2, 7}),
         "entry word list at body offset 36 needs 8 bytes, 4 left"},
        {"huge entry word count", Head(0, 1).Words({kSelf, 0, 1, 1, 0xFFFFFFFF}),
         "entry word list at body offset 36 needs 17179869180 bytes, 0 left"},
        {"entry count beyond the body", Head(0, 2).Words({kSelf, 0, 0, 0, 0, 0}),
         "entry list of 2 entries at body offset 16 needs at least 40 bytes, 24 left"},
        {"huge entry count", Head(0, 0xFFFFFFFF).Zeros(20),
         "entry list of 4294967295 entries at body offset 16 needs at least 85899345900 bytes, 20 "
         "left"},
        {"second list", Head(0x200, 0).Words({2, 1, 0, 5, 6}), nullptr},
        {"second list without its values", Head(0x200, 0).Words({2, 1, 0}),
         "second list of 2 entries at body offset 20 needs at least 16 bytes, 8 left"},
        {"huge second list", Head(0x200, 0).Words({0xFFFFFFFF, 0, 0}),
         "second list of 4294967295 entries"},
        {"second list without bit 9", Head(0, 0).Words({0}), "4 bytes left over"},
        {"positive own name", BodyWriter().Words({1, 0, 0, 0}), "not a string reference"},
    };
    for (const Case& c : cases) {
        // Every row is loaded into its own file, so a refused body cannot affect the next one.
        const auto loaded = LoadBody(c.body);
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
        }
        // The object is fetched for failing rows as well, since the count rules below matter most
        // there.
        const Data10* data = loaded.As<Data10>(2);
        ASSERT_NE(data, nullptr) << c.what;
        // Counts never claim more than the lists hold.
        EXPECT_EQ(data->size1, data->entries.size()) << c.what;
        // The second list has to keep the same rule, including when its count is 0xFFFFFFFF and
        // nothing can be read.
        EXPECT_EQ(data->size2, data->references.size()) << c.what;
        // An entry whose words are cut short announces 2 with one word left. If such an entry is
        // kept, its size has to agree with its vector.
        for (const Data10Entry& entry : data->entries) {
            EXPECT_EQ(entry.size, entry.words.size()) << c.what;
        }
    }
}

// Uses a different value in nearly every field, so a swapped or skipped word shows up as a wrong
// number.
TEST(Data10Test, FieldsOfAFullBody) {
    // 0x20203 sets bits 17, 9, 1 and 0, so every optional part is present. Entry 0 refers to
    // fragment 1 and has two words; entry 1 has no name, refers to fragment 2 and has no words.
    const auto loaded = LoadBody(Head(0x20203, 2, 1)
                                     .Words({0xA, 0xB, 0xC, 0xD})
                                     .Words({kSelf, 0x10, 1, 0, 2, 7, 8})
                                     .Words({kUnnamed, 0x20, 0, 2, 0})
                                     .Words({2, 1, 9, 0x55, 0x66}));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Data10& data = *loaded.As<Data10>(2);
    const EQWldDataFragment* target = loaded.file->fragments[1].get();
    EXPECT_EQ(data.name, "SELF");
    EXPECT_EQ(data.fragment1.target, target);
    EXPECT_EQ(data.params1, (std::array<uint32_t, 3>{0xA, 0xB, 0xC}));
    EXPECT_EQ(data.params2, 0xDu);
    ASSERT_EQ(data.entries.size(), 2u);
    // An entry's name field is looked up like the fragment's own, so the same word gives the same
    // text.
    EXPECT_EQ(data.entries[0].name, "SELF");
    EXPECT_EQ(data.entries[0].fragment1.target, target);
    EXPECT_TRUE(data.entries[0].fragment2.IsEmpty());
    EXPECT_EQ(data.entries[0].words, (std::vector<uint32_t>{7, 8}));
    // A positive name field leaves an entry without a name, whereas in the fragment's own name
    // field it makes the decoding fail.
    EXPECT_EQ(data.entries[1].name, std::nullopt);
    // Reference 2 is the body's own number, and it resolves although that fragment is still being
    // decoded.
    EXPECT_EQ(data.entries[1].fragment2.target, data.file->fragments[2].get());
    ASSERT_EQ(data.references.size(), 2u);
    EXPECT_EQ(data.references[0].target, target);
    EXPECT_TRUE(data.references[1].IsEmpty());  // fragment 9 comes later, if at all
    // The values are stored after the whole list of references, not paired with them: 2 is the
    // count, 1 and 9 the references, 0x55 and 0x66 the values.
    EXPECT_EQ(data.values, (std::vector<uint32_t>{0x55, 0x66}));
}

TEST(Data10Test, Dump) {
    // The same layout as in the field test, with 0xDEADBEEF as a word that fills all eight hex
    // digits.
    const auto full = LoadBody(Head(0x20203, 2, 1)
                                   .Words({0xA, 0xB, 0xC, 0xD})
                                   .Words({kSelf, 0x10, 1, 0, 2, 7, 0xDEADBEEF})
                                   .Words({kUnnamed, 0x20, 0, 2, 0})
                                   .Words({2, 1, 0, 0x55, 0x66}));
    ASSERT_TRUE(full.ok) << full.Reason();
    // The third PARAMS1 word is hex padded with spaces to eight columns, unlike the zero-padded
    // ones before it. In the second list the references are printed first and then the values, so
    // its row numbers start again at 0000.
    EXPECT_EQ(DumpText(*full.As<Data10>(2)),
              "DATA_10: SELF\n"
              "    FLAGS: 20203\n"
              "    FRAGMENT1: TARGET\n"
              "    PARAMS1: 0000000A 0000000B        C\n"
              "    PARAMS2: 0000000D\n"
              "    SIZE1: 2\n"
              "    0000 NAME: SELF\n"
              "    0000 FLAGS: 10\n"
              "    0000 FRAGMENT1: TARGET\n"
              "    0000 FRAGMENT2: (null)\n"
              "    0000 SIZE: 2\n"
              "    0000 0000 00000007\n"
              "    0000 0001 DEADBEEF\n"
              "    0001 NAME: (null)\n"
              "    0001 FLAGS: 20\n"
              "    0001 FRAGMENT1: (null)\n"
              "    0001 FRAGMENT2: SELF\n"
              "    0001 SIZE: 0\n"
              "    SIZE2: 2\n"
              "    0000 FRAGMENT1: TARGET\n"
              "    0001 FRAGMENT1: (null)\n"
              "    0000 PARAMS1: 00000055\n"
              "    0001 PARAMS1: 00000066\n"
              "END_DATA_10\n");

    // Without flags the FRAGMENT1 and PARAMS lines disappear. SIZE2 is still printed as 0,
    // although this body has no word for it.
    const auto bare = LoadBody(Head(0, 0));
    ASSERT_TRUE(bare.ok) << bare.Reason();
    EXPECT_EQ(DumpText(*bare.As<Data10>(2)),
              "DATA_10: SELF\n"
              "    FLAGS: 0\n"
              "    SIZE1: 0\n"
              "    SIZE2: 0\n"
              "END_DATA_10\n");
}

}  // namespace
}  // namespace veldmark
