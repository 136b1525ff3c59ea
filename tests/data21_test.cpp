/*
 * Checks that a Data21 body, a name and a node count followed by 28-byte node records, is accepted
 * only at the exact length the count implies. One helper builds the bodies, and the tests then
 * load them, compare the dump and write them back. The name is the one part that writing does not
 * give back.
 */
#include "wld/fragments/data21.h"

#include "tests/test_support.h"

namespace veldmark {
namespace {

using test::DumpText;
using test::Load;

// The announced count and the number of records written are separate, so a test can make them
// disagree. Only the first record has 0 in its fifth word, the later ones 7, and the sixth counts
// up from 2, which keeps the dumped columns apart.
BodyWriter Tree(int32_t name, uint32_t count, uint32_t records, uint32_t extraBytes = 0) {
    BodyWriter body;
    body.I32(name).U32(count);
    for (uint32_t i = 0; i < records; ++i) {
        body.F32(1.0f).F32(-0.5f).F32(0.0f).F32(-1234.5f).U32(i == 0 ? 0 : 7).U32(i + 2).U32(0);
    }
    return body.Zeros(extraBytes);
}

TEST(Data21Test, BodyLengthMustMatchTheNodeCount) {
    struct Case {
        const char* what;
        BodyWriter body;
        bool ok;
    };
    // One node needs 8 + 28 = 36 bytes; the cut case offers 8 + 24 = 32.
    const Case cases[] = {
        {"no nodes, 8 bytes", Tree(0, 0, 0), true},
        {"one node, 36 bytes", Tree(0, 1, 1), true},
        {"one node and 4 bytes more", Tree(0, 1, 1, 4), false},
        {"one node cut to 32 bytes", BodyWriter(Tree(0, 1, 0)).Zeros(24), false},
    };
    for (const Case& c : cases) {
        WldBuilder wld;
        wld.Fragment(0x21, c.body);
        const auto loaded = Load(wld);
        EXPECT_EQ(loaded.ok, c.ok) << c.what << ": " << loaded.Reason();
        ASSERT_NE(loaded.As<Data21>(1), nullptr) << c.what;
    }
}

TEST(Data21Test, HugeNodeCountFailsBeforeAllocating) {
    WldBuilder wld;
    // 0xFFFFFFFF * 28 = 120259084260 must be computed in 64 bits. The failed decode leaves
    // nodeCount at 0, in step with the empty list.
    wld.Fragment(0x21, Tree(0, 0xFFFFFFFF, 1));
    const auto loaded = Load(wld);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.Reason(),
              "fragment 1 (type 0x21) at offset 29: node list at body offset 8 needs "
              "120259084260 bytes, 28 left");
    EXPECT_TRUE(loaded.As<Data21>(1)->nodes.empty());
    EXPECT_EQ(loaded.As<Data21>(1)->nodeCount, 0u);
}

TEST(Data21Test, DumpNumbersNodesFromOne) {
    WldBuilder wld;
    wld.Fragment(0x21, Tree(wld.String("WORLD"), 2, 2));
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(DumpText(*loaded.As<Data21>(1)),
              "DATA_21: WORLD\n"
              "    0001 INDEX: 0002 0000 PARAMS:  1.000000 -0.500000  0.000000   -1234.5 0000\n"
              "    0002 INDEX: 0003 0000 PARAMS:  1.000000 -0.500000  0.000000   -1234.5 0007\n"
              "END_DATA_21\n");
}

TEST(Data21Test, WriteReproducesTheBodyWithoutItsName) {
    for (bool named : {true, false}) {
        WldBuilder wld;
        // With name 0 the zeroing below changes nothing; the named round shows that Write puts 0
        // where the name was.
        const BodyWriter body = Tree(named ? wld.String("WORLD") : 0, 3, 3);
        wld.Fragment(0x21, body);
        const auto loaded = Load(wld);
        ASSERT_TRUE(loaded.ok);
        WriteBuffer buffer;
        loaded.As<Data21>(1)->Write(buffer);
        std::vector<uint8_t> expected = body.bytes();
        std::fill_n(expected.begin(), 4, 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes().begin(), buffer.Bytes().end()), expected);
    }
}

}  // namespace
}  // namespace veldmark
