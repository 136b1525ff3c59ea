#include "wld/fragments/data07_2d.h"

#include <typeinfo>

#include "base/text.h"
#include "tests/test_support.h"
#include "wld/fragments/data10_11.h"
#include "wld/fragments/data26_27.h"

// Fragments 0x07, 0x11, 0x27 and 0x2D share one 12-byte body (name, reference, reserved word);
// the cases below run against all four classes.

namespace veldmark {
namespace {

using test::DumpText;
using ::testing::HasSubstr;

// std::type_info cannot be copied, so the row holds a reference. The object behind a typeid
// expression lasts until the program ends.
struct ReferenceClass {
    uint32_t type;
    const std::type_info& kind;
};
// Both tests loop over this table, so a further class with the same body needs a row here and, if
// its reference lies elsewhere, a branch in ReferenceOf.
const ReferenceClass kClasses[] = {
    {Data07::kType, typeid(Data07)},
    {Data11::kType, typeid(Data11)},
    {Data27::kType, typeid(Data27)},
    {Data2D::kType, typeid(Data2D)},
};

// The reference each class keeps: `reference` for 0x07 and 0x2D, `fragment1` for 0x11 and 0x27.
const FragmentRef& ReferenceOf(const EQWldDataFragment& fragment) {
    // The pointer casts give null for other classes and fall through. The final cast is to a
    // reference, so a class without that base throws std::bad_cast instead of yielding a wrong
    // member.
    if (const auto* data11 = dynamic_cast<const Data11*>(&fragment)) {
        return data11->fragment1;
    }
    if (const auto* data27 = dynamic_cast<const Data27*>(&fragment)) {
        return data27->fragment1;
    }
    return dynamic_cast<const EQWldDataFragmentWithReference&>(fragment).reference;
}

// Fragment 1 is named "TARGET"; the body under test is fragment 2.
test::LoadedFile LoadBody(uint32_t type, const BodyWriter& body) {
    return test::LoadAfterTarget(type, body);
}

// Four classes times seven rows make 28 loads, each in a fresh file.
TEST(ReferenceBodyTest, TwelveBytesWithAZeroReservedWord) {
    struct Case {
        const char* what;
        BodyWriter body;
        const char* failure;  // null when the body decodes
        // True when the reference must resolve to fragment 1; read only for rows that decode.
        bool targeted = false;
    };
    // The name is at offset 0, the reference at 4 and the reserved word at 8. A third word of 1 is
    // therefore reported at offset 8, while a fourth word is left over.
    const Case cases[] = {
        {"empty reference", BodyWriter().Words({0, 0, 0}), nullptr},
        {"reference to fragment 1", BodyWriter().Words({0, 1, 0}), nullptr, true},
        {"reference by name", BodyWriter().Words({0, static_cast<uint32_t>(-1), 0}), nullptr, true},
        {"reserved word 1", BodyWriter().Words({0, 1, 1}),
         "reserved word at body offset 8 is 1, not 0"},
        {"16 bytes", BodyWriter().Words({0, 1, 0, 0}), "4 bytes left over"},
        {"8 bytes", BodyWriter().Words({0, 1}), "needs 4 bytes, 0 left"},
        {"positive name field", BodyWriter().Words({1, 1, 0}), "not a string reference"},
    };
    for (const ReferenceClass& kind : kClasses) {
        for (const Case& c : cases) {
            // The checks below do not name the class or the row, so the trace adds both to a
            // failure message.
            SCOPED_TRACE(::testing::Message()
                         << "type " << std::hex << kind.type << ": " << c.what);
            const auto loaded = LoadBody(kind.type, c.body);
            // Bound as the base class, so that typeid reports the class the loader really created
            // for this type number.
            const EQWldDataFragment& fragment = *loaded.file->fragments[2];
            EXPECT_EQ(typeid(fragment), kind.kind);
            EXPECT_EQ(fragment.type, kind.type);
            EXPECT_EQ(loaded.ok, c.failure == nullptr) << loaded.Reason();
            if (c.failure != nullptr) {
                EXPECT_THAT(loaded.Reason(), HasSubstr(c.failure));
                // A refused body has nothing further to promise about its reference.
                continue;
            }
            const FragmentRef& reference = ReferenceOf(fragment);
            EXPECT_EQ(reference.target, c.targeted ? loaded.file->fragments[1].get() : nullptr);
            EXPECT_EQ(reference.IsEmpty(), !c.targeted);
        }
    }
}

TEST(ReferenceBodyTest, DumpsOneFragmentLineUnderItsOwnType) {
    for (const ReferenceClass& kind : kClasses) {
        // A new builder per class keeps the numbering fixed: target 1, named body 2, empty body 3.
        WldBuilder wld;
        wld.Fragment(0x15, BodyWriter().I32(wld.String("TARGET")));
        wld.Fragment(kind.type, BodyWriter().I32(wld.String("SELF")).Words({1, 0}));
        wld.Fragment(kind.type, BodyWriter().Words({0, 0, 0}));
        const auto loaded = test::Load(wld);
        ASSERT_TRUE(loaded.ok) << loaded.Reason();
        // Two digits with a leading zero, so type 7 gives "DATA_07" and 0x2D gives "DATA_2D".
        const std::string type = Format("%02X", kind.type);
        // The line is labelled FRAGMENT1 for the four classes, including the two whose member is
        // called `reference`.
        EXPECT_EQ(DumpText(*loaded.file->fragments[2]),
                  "DATA_" + type + ": SELF\n    FRAGMENT1: TARGET\nEND_DATA_" + type + "\n");
        // The name at string offset 0 is the empty text; the empty reference shows as "(null)".
        EXPECT_EQ(DumpText(*loaded.file->fragments[3]),
                  "DATA_" + type + ": \n    FRAGMENT1: (null)\nEND_DATA_" + type + "\n");
    }
}

}  // namespace
}  // namespace veldmark
