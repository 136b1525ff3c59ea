/*
 * Builds a hand-written body for each of a range of fragment types and wraps one in a small file.
 * FragmentSamples writes the fields in file order with BodyWriter and pairs each body with the
 * offsets of its counts; SampleFile then places such a body behind the fragments it refers to. The
 * offsets are literals counted from the start of the body, name reference included, so inserting,
 * removing or resizing a field means correcting the offset of every count after it.
 */
#include "tools/fragment_samples.h"

namespace veldmark {
namespace {

constexpr int32_t kFirst = 1;  // the reference to fragment 1

// A sample without `counts` has no count field to alter. The sample owns its bytes, so the builder
// may be a temporary.
FragmentSample Sample(uint32_t type, const BodyWriter& body,
                      std::vector<FragmentSample::Count> counts = {}) {
    return {type, body.bytes(), std::move(counts)};
}

}  // namespace

std::vector<FragmentSample> FragmentSamples() {
    std::vector<FragmentSample> samples;

    // 0x03: two names, each a 16-bit length and scrambled bytes with their NUL.
    samples.push_back(Sample(0x03,
                             BodyWriter()
                                 .I32(0)
                                 .U32(1)
                                 .U16(6)
                                 .Scrambled(std::string_view("A.BMP\0", 6))
                                 .U16(2)
                                 .Scrambled(std::string_view("B\0", 2))
                                 .Pad4(),
                             {{4, 4}, {8, 2}, {16, 2}}));
    // 0x04: both parameters and two references.
    samples.push_back(Sample(
        0x04, BodyWriter().I32(0).U32(0xC).U32(2).U32(7).U32(9).I32(kFirst).I32(kFirst), {{8, 4}}));
    // Name, reference and one plain word, with no list and so no counts.
    samples.push_back(Sample(0x05, BodyWriter().I32(0).I32(kFirst).U32(0x50)));

    // 0x06: PARAMS2 and PARAMS3, one entry of one item of one reference, and a parameter block
    // with everything.
    {
        // The name and flags take 8 bytes, which puts the two list counts at 8 and 12. The entry
        // starts at 44 with its own word, and its item count at 48 shares the word with a set top
        // bit: 0x80000001 is one item. The nine words run from 84 to 119, so the last count is at
        // 120, followed by eight bytes.
        BodyWriter body;
        body.I32(0).U32(0x81).U32(1).U32(1).F32(1.5f).F32(-2.0f).I32(kFirst);
        body.F32(0.25f).Words({1, 2, 3});
        body.U32(5).U32(0x80000001).U32(6).I32(kFirst);
        body.U32(7).U32(0x3F).U32(8).F32(0.5f).F32(2.5f).I32(kFirst);
        body.Words({1, 2, 3, 4, 5, 6, 7, 8, 9});
        body.U32(1).Bytes({1, 2, 3, 4, 5, 6, 7, 8});
        samples.push_back(Sample(0x06, body, {{8, 4}, {12, 4}, {48, 4}, {120, 4}}));
    }
    // These four types share one layout of 12 bytes: name, reference and a word.
    for (uint32_t type : {0x07u, 0x11u, 0x27u, 0x2Du}) {
        samples.push_back(Sample(type, BodyWriter().I32(0).I32(kFirst).U32(0)));
    }

    // 0x10: every optional field, one entry of one word, and one element in the second list.
    samples.push_back(Sample(0x10,
                             BodyWriter()
                                 .I32(0)
                                 .U32(0x20203)
                                 .U32(1)
                                 .I32(kFirst)
                                 .Words({1, 2, 3, 4})
                                 .I32(0)
                                 .U32(0x10)
                                 .I32(kFirst)
                                 .I32(0)
                                 .U32(1)
                                 .U32(0xABCD)
                                 .U32(1)
                                 .I32(kFirst)
                                 .U32(0x1234),
                             {{8, 4}, {48, 4}, {56, 4}}));
    // The count at 8 is 1, and its one element takes four words.
    samples.push_back(
        Sample(0x12, BodyWriter().I32(0).U32(0x8).U32(1).Words({1, 2, 3, 4}), {{8, 4}}));
    samples.push_back(Sample(0x13, BodyWriter().I32(0).I32(kFirst).U32(1).U32(0x77)));

    // 0x14: both parameters, FRAGMENT2, one entry of one pair, one reference and a text.
    samples.push_back(Sample(0x14,
                             BodyWriter()
                                 .I32(0)
                                 .U32(0x3)
                                 .I32(kFirst)
                                 .U32(1)
                                 .U32(1)
                                 .I32(kFirst)
                                 .U32(0x11)
                                 .Words({1, 2, 3, 4, 5, 6, 7})
                                 .U32(1)
                                 .U32(9)
                                 .F32(0.5f)
                                 .I32(kFirst)
                                 .U32(3)
                                 .Scrambled("ABC"),
                             {{12, 4}, {16, 4}, {56, 4}, {72, 4}}));
    // The first two counts stand together at 8 and 12, ahead of the data. The third comes after a
    // word, a float and 12 zero bytes: 16 + 4 + 4 + 12 = 36.
    samples.push_back(Sample(
        0x17,
        BodyWriter().I32(0).U32(1).U32(1).U32(1).U32(0x22).F32(0.75f).Zeros(12).U32(1).U32(0x33),
        {{8, 4}, {12, 4}, {36, 4}}));
    samples.push_back(Sample(0x18, BodyWriter().I32(0).I32(kFirst).U32(1).F32(0.5f)));
    // One node in the layout of BspTreeBody: normal (1, 0, 0), distance -4, region 1, and 0 for
    // both front and back.
    samples.push_back(
        Sample(0x21, BodyWriter().I32(0).U32(1).F32(1).F32(0).F32(0).F32(-4).U32(1).U32(0).U32(0),
               {{4, 4}}));

    // 0x22: every optional field and one entry in each list; the list-4 entry is of type 12.
    {
        BodyWriter body;
        // The reference at 8 is followed by eight words from 12 to 43. Six of them are counts;
        // those at 20 and 32, holding 0x10 and 0x20, are parameters and stay out of the list
        // below.
        body.I32(0).U32(0x1C7).I32(kFirst);
        body.Words({1, 1, 0x10, 1, 1, 0x20, 1, 1});
        // One element of 12 bytes and one of 8, which brings the offset to 64.
        body.Zeros(12).Zeros(8);
        body.U32(2).U32(1).U32(0x44).Words({1, 2, 3}).U32(4);
        // The entry's text length is at 116. Its two characters end at 122, so the fields from
        // here on are no longer aligned to 4 bytes.
        body.U32(4).U32(0x55).U32(12).Words({7, 8, 9}).U32(2).Scrambled("XY");
        body.Words({1, 2, 3, 4, 5, 6, 7});
        // A 16-bit count at 122 + 28 = 150 and its single byte. The odd length moves the floats to
        // 153 and the next text length to 177.
        body.U16(1).U8(0x66);
        body.F32(1).F32(2).F32(3).F32(4).U32(0x77).U32(0x88);
        body.U32(2).Scrambled("R1");
        // The fields end at 191, and the padding makes the body 192 bytes long.
        body.I32(kFirst).I32(kFirst).Pad4();
        samples.push_back(Sample(0x22, body,
                                 {{12, 4},
                                  {16, 4},
                                  {24, 4},
                                  {28, 4},
                                  {36, 4},
                                  {40, 4},
                                  {68, 4},
                                  {116, 4},
                                  {150, 2},
                                  {177, 4}}));
    }
    samples.push_back(Sample(0x26, BodyWriter().I32(0).U32(0).I32(kFirst).U32(0x99)));

    // 0x2C: every optional list and parameter group, one record in each list.
    {
        BodyWriter body;
        // The seven words are the counts at 8 to 32, kept apart from their lists.
        body.I32(0).U32(0x3A03).Words({1, 1, 1, 1, 1, 1, 1});
        body.I32(kFirst).I32(0).U32(0).I32(0);
        body.Words({1, 2, 3}).U32(0x3F800000);
        // 68 bytes of zeros from offset 68, so the next count is at 136. The three after that are
        // count and value pairs, 8 bytes apart.
        body.Zeros(12 + 8 + 12 + 4 + 16 + 12 + 4);
        body.U32(1).U32(8).U32(1).U32(9).U32(1).U32(10);
        body.Words({4, 5, 6});
        samples.push_back(Sample(0x2C, body,
                                 {{8, 4},
                                  {12, 4},
                                  {16, 4},
                                  {20, 4},
                                  {24, 4},
                                  {28, 4},
                                  {32, 4},
                                  {136, 4},
                                  {144, 4},
                                  {152, 4}}));
    }
    samples.push_back(Sample(0x30, BodyWriter()
                                       .I32(0)
                                       .U32(0x2)
                                       .U32(0x80000001)
                                       .U32(0x004E4E4E)
                                       .F32(0.75f)
                                       .F32(0)
                                       .I32(kFirst)
                                       .U32(3)
                                       .F32(1.5f)));
    samples.push_back(Sample(0x31, BodyWriter().I32(0).U32(0).U32(1).I32(kFirst), {{8, 4}}));
    {
        // Fixed layout of 8 + 76 + 24 + 24 bytes, then the reference at 132; it holds no counts.
        BodyWriter body;
        body.I32(0).U32(7).Zeros(76).Words({1, 2, 3, 4, 5, 6}).Words({7, 8, 9, 10, 11, 12});
        samples.push_back(Sample(0x34, body.I32(kFirst)));
    }

    // 0x36: every optional field, and one element in each list, list 9 included.
    {
        BodyWriter body;
        body.I32(0).U32(0x14203).I32(kFirst).I32(0).I32(0).I32(0);
        body.F32(1).F32(2).F32(3).Words({1, 2, 3}).F32(9);
        body.F32(-1).F32(-1).F32(-1).F32(1).F32(1).F32(1);
        // Nine 16-bit counts from 76 to 92, in the order that MeshBody writes them: three
        // vertices, then one element in each other list. The 8 at 94 is the scale shift, not a
        // count.
        body.U16(3).U16(1).U16(1).U16(1).U16(1).U16(1).U16(1).U16(1).U16(1).U16(8);
        body.I16(256).I16(-512).I16(0).I16(0).I16(256).I16(0).I16(0).I16(0).I16(256);
        // One element each of lists 2, 3 and 4, of 4, 3 and 4 bytes.
        body.Zeros(4 + 3 + 4);
        // The one triangle: its polygon word, then corners 0, 1 and 2, which the three vertices
        // above cover.
        body.U16(0).U16(0).U16(1).U16(2);
        // Lists 6 to 8 take 4 bytes each and list 9 takes 6. The fields end at 151, so one byte of
        // padding follows.
        body.U16(1).U16(0).U16(3).U16(0).Zeros(4).Zeros(6).Pad4();
        samples.push_back(Sample(
            0x36, body,
            {{76, 2}, {78, 2}, {80, 2}, {82, 2}, {84, 2}, {86, 2}, {88, 2}, {90, 2}, {92, 2}}));
    }
    return samples;
}

WldBuilder SampleFile(uint32_t type, const std::vector<uint8_t>& body) {
    WldBuilder wld;
    // The order of these calls sets the fragment numbers. This one must come first, because the
    // sample bodies refer to fragment 1.
    wld.Fragment(0x15, BodyWriter().I32(wld.String("FIRST")));
    wld.Fragment(0x15, BodyWriter().I32(0));
    wld.Fragment(type, body);
    return wld;
}

}  // namespace veldmark
