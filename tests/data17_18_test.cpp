/*
 * Checks how Data17 and Data18 bodies decode and how they print. Each body is built word by word
 * and loaded as fragment 2 behind a fragment named TARGET, then judged by the load result, the
 * decoded fields and the dump. The Data17 tests vary two counts that size a record list and a list
 * of variable-length entries; the Data18 tests vary the flag bit that announces a last parameter.
 * A body must be used up exactly, so leftover bytes fail like missing ones.
 */
#include "wld/fragments/data17_18.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using test::DumpText;
using ::testing::HasSubstr;

using test::kSelf;

// Fragment 1 is named "TARGET"; the body under test is fragment 2.
test::LoadedFile LoadBody(uint32_t type, const BodyWriter& body) {
    return test::LoadAfterTarget(type, body);
}

// The 24 bytes before the records: name, flags, both counts, params1 and the stored params2.
BodyWriter Head(uint32_t flags, uint32_t size1, uint32_t size2, float params2 = 2.5f) {
    // Five words put params2 at body offset 20 and the records at 24, the offsets that the failure
    // texts name. The default 2.5 differs from the fallback 1.0, so a test can tell which one was
    // taken.
    return BodyWriter().Words({kSelf, flags, size1, size2, 0x1234}).F32(params2);
}

TEST(Data17Test, BodyFollowsTheCounts) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
    };
    // A record takes 12 bytes; an entry is a size word plus that many words, so {2, 7, 8, 0} is an
    // entry holding 7 and 8, then an empty one. 0xFFFFFFFF * 12 = 51539607540 does not fit 32
    // bits, so the length check must be done in 64. The entry count is held against the least it
    // can take, 4 bytes each: 3 entries need 12, and 8 are left.
    const Case cases[] = {
        {"no records or entries", Head(0, 0, 0), nullptr},
        {"params2 is stored without bit 0 too", BodyWriter().Words({kSelf, 0, 0, 0, 0}),
         "field at body offset 20 needs 4 bytes, 0 left"},
        {"two records", Head(0, 2, 0).Zeros(24), nullptr},
        {"records cut short", Head(0, 2, 0).Zeros(20),
         "record list at body offset 24 needs 24 bytes, 20 left"},
        {"huge record count", Head(0, 0xFFFFFFFF, 0).Zeros(12),
         "record list at body offset 24 needs 51539607540 bytes, 12 left"},
        {"two entries", Head(1, 0, 2).Words({2, 7, 8, 0}), nullptr},
        {"entry words cut short", Head(1, 0, 1).Words({2, 7}),
         "entry word list at body offset 28 needs 8 bytes, 4 left"},
        {"entry count beyond the body", Head(0, 0, 3).Words({0, 0}),
         "entry list of 3 entries at body offset 24 needs at least 12 bytes, 8 left"},
        {"huge entry count", Head(0, 0, 0xFFFFFFFF).Words({0}),
         "entry list of 4294967295 entries at body offset 24 needs at least 17179869180 bytes, "
         "4 left"},
        {"bytes left over", Head(0, 0, 0).Zeros(4), "4 bytes left over"},
    };
    for (const Case& c : cases) {
        const auto loaded = LoadBody(Data17::kType, c.body);
        EXPECT_EQ(loaded.ok, c.failure == nullptr) << c.what << ": " << loaded.Reason();
        if (c.failure != nullptr) {
            EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure)) << c.what;
        }
        // The fragment can be fetched even when its body failed, so the checks below also cover
        // what a failed decode leaves behind.
        const Data17* data = loaded.As<Data17>(2);
        ASSERT_NE(data, nullptr) << c.what;
        // Counts never claim more than the lists hold.
        EXPECT_EQ(uint64_t{data->size1} * 12, data->list1.size()) << c.what;
        EXPECT_EQ(data->size2, data->entries.size()) << c.what;
        for (const Data17Entry& entry : data->entries) {
            EXPECT_EQ(entry.size, entry.words.size()) << c.what;
        }
    }
}

TEST(Data17Test, Params2IsOneUnlessFlagBit0) {
    // 0xFFFFFFFE sets every bit but bit 0, which shows that no other bit makes the stored 2.5
    // count.
    for (uint32_t flags : {0u, 1u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        const auto loaded = LoadBody(Data17::kType, Head(flags, 0, 0, 2.5f));
        ASSERT_TRUE(loaded.ok) << loaded.Reason();
        const Data17& data = *loaded.As<Data17>(2);
        EXPECT_EQ(data.params1, 0x1234u);
        EXPECT_EQ(data.params2, (flags & 1) ? 2.5f : 1.0f) << std::hex << flags;
        EXPECT_EQ(DumpText(data).find("PARAMS2") != std::string::npos, (flags & 1) != 0);
    }
}

TEST(Data17Test, Dump) {
    // In the text column the space and the zero byte both become dots, while 0x7F, 0x80 and 0xFF
    // come through unchanged. Entry words carry two indexes, entry then word; the empty second
    // entry prints just its SIZE line.
    const auto loaded = LoadBody(
        Data17::kType, Head(1, 2, 2)
                           .Bytes({'L', 'A', 'D', 'D', 'E', 'R', ' ', 0, 0x41, 0x7F, 0x80, 0xFF})
                           .Zeros(12)
                           .Words({2, 7, 0xDEADBEEF, 0}));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    EXPECT_EQ(DumpText(*loaded.As<Data17>(2)),
              "DATA_17: SELF\n"
              "    FLAGS: 00000001\n"
              "    PARAMS1: 00001234\n"
              "    PARAMS2: 2.5\n"
              "    SIZE1: 2\n"
              "    0000 4C 41 44 44 45 52 20 00 41 7F 80 FF LADDER..A\x7F\x80\xFF\n"
              "    0001 00 00 00 00 00 00 00 00 00 00 00 00 ............\n"
              "    SIZE2: 2\n"
              "        0000  SIZE: 2\n"
              "    0000 0000 00000007\n"
              "    0000 0001 DEADBEEF\n"
              "        0001  SIZE: 0\n"
              "END_DATA_17\n");
}

TEST(Data18Test, ReferenceThenFlagsThenOptionalParameter) {
    struct Case {
        const char* what;
        BodyWriter body;
        bool ok;
    };
    // Bit 0 and the length must agree: 12 bytes without the bit, 16 with it. The two mismatches
    // fail for opposite reasons, a missing parameter and 4 bytes left over.
    const Case cases[] = {
        {"12 bytes, empty reference", BodyWriter().Words({kSelf, 0, 0}), true},
        {"12 bytes with bit 0", BodyWriter().Words({kSelf, 0, 1}), false},
        {"16 bytes with bit 0", BodyWriter().Words({kSelf, 1, 1}).F32(0.25f), true},
        {"16 bytes without bit 0", BodyWriter().Words({kSelf, 1, 0}).F32(0.25f), false},
        {"8 bytes", BodyWriter().Words({kSelf, 1}), false},
    };
    for (const Case& c : cases) {
        const auto loaded = LoadBody(Data18::kType, c.body);
        EXPECT_EQ(loaded.ok, c.ok) << c.what << ": " << loaded.Reason();
        ASSERT_NE(loaded.As<Data18>(2), nullptr) << c.what;
    }

    // Bit 1 is set too, to show that an extra flag bit is kept and does not change the layout.
    const auto loaded = LoadBody(Data18::kType, BodyWriter().Words({kSelf, 1, 0x3}).F32(0.25f));
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    const Data18& data = *loaded.As<Data18>(2);
    EXPECT_EQ(data.fragment1.target, loaded.file->fragments[1].get());
    EXPECT_EQ(data.flags, 0x3u);
    EXPECT_EQ(data.params1, 0.25f);
    EXPECT_EQ(DumpText(data),
              "DATA_18: SELF\n"
              "    FLAGS: 3\n"
              "    FRAGMENT1: TARGET\n"
              "    PARAMS1: 0.250000\n"
              "END_DATA_18\n");

    // An empty reference still prints its line, as (null), while the absent parameter prints none.
    const auto bare = LoadBody(Data18::kType, BodyWriter().Words({kSelf, 0, 0}));
    ASSERT_TRUE(bare.ok) << bare.Reason();
    EXPECT_EQ(DumpText(*bare.As<Data18>(2)),
              "DATA_18: SELF\n    FLAGS: 0\n    FRAGMENT1: (null)\nEND_DATA_18\n");
}

}  // namespace
}  // namespace veldmark
