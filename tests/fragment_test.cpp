/*
 * Loads small files made with WldBuilder and checks how fragments resolve their name and reference
 * fields, then how FragmentRef and DataWithName keep and print the result. In a reference field a
 * positive value is a fragment number, counted from 1, and a negative one points to a name in the
 * string table. The reference fixture loads four fragments once per test, and its Read passes a
 * single field through ReadReference of the fourth.
 */
#include "wld/fragment.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace veldmark {
namespace {

using test::DumpText;
using test::Load;

TEST(ReadNameTest, NameFieldValues) {
    struct Case {
        uint32_t field;
        // Empty where the field is invalid: the load must then fail and the fragment must have no
        // name, which differs from the valid empty name of field 0.
        std::optional<std::string> name;
    };
    WldBuilder wld;
    wld.String("MESH");  // at offset 1
    // The table is a NUL, "MESH" and a closing NUL. A negative field is a negated offset into it,
    // so -1 starts at the M and -3 at the S. Negated, the two 0xFF... values also lie far outside
    // the table, yet they load, both under the same fixed text.
    const Case cases[] = {
        {0, ""},
        {static_cast<uint32_t>(-1), "MESH"},
        {static_cast<uint32_t>(-3), "SH"},
        {0xFF000000, "0xFF000000"},
        {0xFF191919, "0xFF000000"},
        {1, std::nullopt},
        {static_cast<uint32_t>(-6), std::nullopt},  // beyond the 6-byte table
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the fragment under test is number 1 and the string table
        // stays the same.
        WldBuilder one = wld;
        one.Fragment(0x15, BodyWriter().U32(c.field));
        const auto loaded = Load(one);
        EXPECT_EQ(loaded.ok, c.name.has_value()) << std::hex << c.field;
        EXPECT_EQ(loaded.file->fragments[1]->name, c.name) << std::hex << c.field;
    }
}

// Reads reference fields on behalf of fragment 4 ("SELF") of a file whose fragments 1 to 3 are
// named "NAMED", "" and "NAMED".
class ReadReferenceTest : public ::testing::Test {
protected:
    // String returns the value to store in a name field, and the order of the Fragment calls gives
    // the numbers 1 to 4. "NOBODY" goes into the string table without any fragment bearing it,
    // which makes a name that cannot be resolved.
    void SetUp() override {
        named_ = wld_.String("NAMED");
        self_ = wld_.String("SELF");
        nobody_ = wld_.String("NOBODY");
        wld_.Fragment(0x15, BodyWriter().I32(named_));
        wld_.Fragment(0x15, BodyWriter().I32(0));
        wld_.Fragment(0x15, BodyWriter().I32(named_));
        wld_.Fragment(0x15, BodyWriter().I32(self_));
        loaded_ = Load(wld_);
        ASSERT_TRUE(loaded_.ok);
    }

    FragmentRef Read(int32_t value) {
        // A named variable, because the cursor works on a pointer to these four bytes and they
        // must outlive it.
        const BodyWriter field = BodyWriter().I32(value);
        ReadCursor cursor(field.bytes().data(), 4);
        return self()->ReadReference(cursor);
    }
    EQWldDataFragment* self() { return loaded_.file->fragments[4].get(); }
    // Takes the fragment number as it stands in the file, from 1. The loaded file keeps ownership,
    // so the pointer is good while the fixture lives.
    EQWldDataFragment* fragment(int n) { return loaded_.file->fragments[n].get(); }

    WldBuilder wld_;
    int32_t named_ = 0;
    int32_t self_ = 0;
    int32_t nobody_ = 0;
    test::LoadedFile loaded_;
};

TEST_F(ReadReferenceTest, ZeroAndLaterNumbersAreEmpty) {
    for (int32_t value : {0, 5, 1000}) {
        const FragmentRef ref = Read(value);
        EXPECT_TRUE(ref.IsEmpty()) << value;
        EXPECT_EQ(ref.DisplayText(), nullptr) << value;
    }
}

// The limit includes the reading fragment: 4 resolves to itself, while 5 in the test above is
// already empty.
TEST_F(ReadReferenceTest, OwnNumberTargetsItself) {
    EXPECT_EQ(Read(4).target, self());
}

TEST_F(ReadReferenceTest, NamedTargetNeedsNoText) {
    const FragmentRef ref = Read(1);
    EXPECT_EQ(ref.target, fragment(1));
    EXPECT_FALSE(ref.text.has_value());
    ASSERT_NE(ref.DisplayText(), nullptr);
    EXPECT_EQ(*ref.DisplayText(), "NAMED");
}

// The reference keeps a text because the target's name is empty, but DisplayText still prefers the
// target's name over that text.
TEST_F(ReadReferenceTest, TargetWithEmptyNameGetsARelativeNumber) {
    const FragmentRef ref = Read(2);
    EXPECT_EQ(ref.target, fragment(2));
    EXPECT_EQ(ref.text, "FRG(-2)");
    ASSERT_NE(ref.DisplayText(), nullptr);
    EXPECT_EQ(*ref.DisplayText(), "") << "an empty name still counts as the target's name";
}

// Fragments 1 and 3 share a name and the lower number wins. A name in the table that no fragment
// bears leaves the target null and is kept in parentheses, while an offset outside the table
// leaves no text either.
TEST_F(ReadReferenceTest, NameReferences) {
    const FragmentRef byName = Read(named_);
    EXPECT_EQ(byName.target, fragment(1)) << "the first fragment with that name";
    EXPECT_FALSE(byName.text.has_value());

    EXPECT_EQ(Read(self_).target, self());

    const FragmentRef nobody = Read(nobody_);
    EXPECT_EQ(nobody.target, nullptr);
    EXPECT_EQ(nobody.text, "(NOBODY)");
    EXPECT_EQ(*nobody.DisplayText(), "(NOBODY)");

    EXPECT_TRUE(Read(-10000).IsEmpty()) << "outside the string table";
}

TEST(FragmentRefTest, UnresolvedNameKeepsItsTextWhole) {
    // 300 characters, so a text cut to a short fixed length would show up in the comparisons.
    const std::string longName(300, 'N');
    WldBuilder wld;
    const int32_t ref = wld.String(longName);
    wld.Fragment(0x15, BodyWriter().I32(0));
    const auto loaded = Load(wld);
    const BodyWriter field = BodyWriter().I32(ref);
    ReadCursor cursor(field.bytes().data(), 4);
    const FragmentRef result = loaded.file->fragments[1]->ReadReference(cursor);
    EXPECT_EQ(result.target, nullptr);
    EXPECT_EQ(result.text, "(" + longName + ")");
    EXPECT_FALSE(result.IsEmpty());
    EXPECT_EQ(*result.DisplayText(), "(" + longName + ")");
}

TEST(FragmentRefTest, CopiesOwnTheirTextAndShareTheTarget) {
    DataWithName target(nullptr, 0x15, "T");
    FragmentRef ref;
    ref.SetText("(A)");
    ref.SetTarget(&target);
    // Copied before the text changes to "(B)", so the copy must still read "(A)" while it points
    // to the same target object.
    FragmentRef copy = ref;
    ref.SetText("(B)");
    EXPECT_EQ(copy.text, "(A)");
    EXPECT_EQ(copy.target, &target);
    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());
    // A text without a target is enough to make a reference non-empty, as for an unresolved name.
    FragmentRef onlyText;
    onlyText.SetText("x");
    EXPECT_FALSE(onlyText.IsEmpty());
}

TEST(DataWithNameTest, KeepsTheBodyAfterTheNameAndDumpsIt) {
    WldBuilder wld;
    const int32_t name = wld.String("AMBIENT");
    wld.Fragment(0x35, BodyWriter().I32(name).Bytes({0x20, 0x20, 0x41, 0x00}));
    wld.Fragment(0x15, BodyWriter().I32(0));
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok);

    const auto* ambient = loaded.As<DataWithName>(1);
    EXPECT_EQ(ambient->rawSize, 4u);
    // rawSize leaves out the four bytes of the name field. In the character column the spaces and
    // the NUL appear as dots, and 0x41 as A.
    EXPECT_EQ(DumpText(*ambient), "RDATA_35: AMBIENT\n    0004 20 20 41 00 ..A.\nREND_DATA_35\n");

    const auto* bare = loaded.As<DataWithName>(2);
    EXPECT_EQ(bare->rawSize, 0u);
    // With nothing after the name field there is no data line. The empty name still puts a colon
    // and a space in the header, unlike the fragment without a name in the next test.
    EXPECT_EQ(DumpText(*bare), "RDATA_15: \nREND_DATA_15\n");
}

TEST(FragmentTest, BaseWriteAndHeaderWithoutName) {
    DataWithName fragment(nullptr, 0x15);
    WriteBuffer buffer;
    // The qualified call runs the base class's Write without virtual dispatch. It writes four
    // bytes even though this fragment has neither a file nor a name.
    fragment.EQWldDataFragment::Write(buffer);
    EXPECT_EQ(buffer.size, 4u);
    EXPECT_EQ(DumpText(fragment), "RDATA_15\nREND_DATA_15\n");
}

}  // namespace
}  // namespace veldmark
