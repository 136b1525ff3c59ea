/*
 * Exercises WriteBuffer, in memory it grows itself and in fixed memory it is handed, and
 * ReadCursor, which reads typed fields from a body of known size. A write that does not fit is
 * dropped whole, and a read that does not fit puts the cursor in a lasting failed state with a
 * message giving the offset. The last test calls the write functions on a ReadCursor.
 */
#include "wld/memory_stream.h"

#include <gtest/gtest.h>

#include <array>

namespace veldmark {
namespace {

TEST(WriteBufferTest, GrowingBufferGrowsInWholeSteps) {
    WriteBuffer buffer;
    EXPECT_TRUE(buffer.mayGrow);
    buffer.PutU32(0x11223344);
    EXPECT_EQ(buffer.capacity, 1024u);
    EXPECT_EQ(buffer.size, 4u);
    EXPECT_EQ(buffer.data[0], 0x44);  // little-endian

    const std::vector<uint8_t> run(3000, 0xAB);
    // 4 + 3000 = 3004 bytes, rounded up to the next multiple of 1024, is 3072.
    buffer.Append(run.data(), static_cast<uint32_t>(run.size()));
    EXPECT_EQ(buffer.capacity, 3072u);  // one run may take several steps
    EXPECT_EQ(buffer.size, 3004u);
    EXPECT_EQ(buffer.data[3003], 0xAB);

    WriteBuffer alsoGrowing(static_cast<uint8_t*>(nullptr), 0);
    EXPECT_TRUE(alsoGrowing.mayGrow);
}

TEST(WriteBufferTest, FixedBufferDropsWhatDoesNotFitAndKeepsItsSize) {
    std::array<uint8_t, 16> memory{};
    WriteBuffer buffer(memory.data(), 16);
    EXPECT_FALSE(buffer.mayGrow);
    buffer.PutU32(1);
    EXPECT_EQ(buffer.position, 4u);
    // A fixed buffer's size is its full length from the start, where a growing one counts the
    // bytes written.
    EXPECT_EQ(buffer.size, 16u);

    buffer.position = 14;
    // Only bytes 14 and 15 are left. The four-byte write changes neither memory nor position, so
    // the two-byte write after it still fits exactly.
    EXPECT_FALSE(buffer.Ensure(4));
    buffer.PutU32(0xFFFFFFFF);
    EXPECT_EQ(buffer.position, 14u);
    EXPECT_EQ(memory[14], 0);
    buffer.PutU16(0xBEEF);
    EXPECT_EQ(buffer.position, 16u);
    EXPECT_EQ(memory[14], 0xEF);
    EXPECT_EQ(memory[15], 0xBE);
    EXPECT_EQ(buffer.capacity, 16u);
}

TEST(ReadCursorTest, ReadsLittleEndianFieldsAndAdvances) {
    const uint8_t body[] = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F};
    ReadCursor cursor(body, sizeof body);
    EXPECT_EQ(cursor.U32(), 0x04030201u);
    EXPECT_EQ(cursor.U16(), 0xFFFEu);
    // Bytes 00 00 80 3F are 0x3F800000, the float 1.0.
    EXPECT_EQ(cursor.F32(), 1.0f);
    EXPECT_TRUE(cursor.AtEnd());
}

TEST(ReadCursorTest, ReadPastTheEndFailsForGoodAndSaysWhere) {
    const uint8_t body[6] = {1, 0, 0, 0, 7, 7};
    ReadCursor cursor(body, sizeof body);
    EXPECT_EQ(cursor.U32(), 1u);
    EXPECT_EQ(cursor.U32(), 0u);  // two bytes left: nothing is read
    EXPECT_EQ(cursor.position, 4u);
    EXPECT_TRUE(cursor.Failed());
    EXPECT_EQ(cursor.Failure(), "field at body offset 4 needs 4 bytes, 2 left");
    EXPECT_EQ(cursor.U16(), 0u);  // would fit, but the body already failed
    EXPECT_FALSE(cursor.AtEnd());
}

TEST(ReadCursorTest, WholeBodyTestReportsLeftoverBytes) {
    const uint8_t body[8] = {};
    ReadCursor cursor(body, sizeof body);
    cursor.U32();
    EXPECT_FALSE(cursor.AtEnd());
    EXPECT_EQ(cursor.Failure(), "4 bytes left over after the last field at body offset 4");
}

TEST(ReadCursorTest, AlignedEndRoundsUpToFour) {
    struct Case {
        uint32_t bodySize;
        uint32_t consumed;
        bool atEnd;
    };
    // 6 bytes consumed round up to 8. That is the end of a body of 8, but overshoots one of 6 and
    // falls short of one of 12.
    for (const Case c : {Case{8, 6, true}, Case{8, 8, true}, Case{6, 6, false}, Case{12, 6, false},
                         Case{0, 0, true}}) {
        const std::vector<uint8_t> body(c.bodySize);
        ReadCursor cursor(body.data(), c.bodySize);
        cursor.Skip(c.consumed);
        EXPECT_EQ(cursor.AtEndAligned(), c.atEnd) << c.bodySize << " bytes, " << c.consumed;
    }
}

TEST(ReadCursorTest, CountsAreCheckedBeforeAnythingIsAllocated) {
    const uint8_t body[12] = {};
    ReadCursor cursor(body, sizeof body);
    EXPECT_TRUE(cursor.Fits(3, 4, "list"));
    // 4294967295 x 28 = 120259084260 does not fit in 32 bits. A wrapped product could pass for a
    // small list.
    EXPECT_FALSE(cursor.Fits(0xFFFFFFFF, 28, "node list"));
    EXPECT_EQ(cursor.Failure(),
              "node list of 4294967295 entries at body offset 0 needs at least 120259084260 "
              "bytes, 12 left");

    ReadCursor again(body, sizeof body);
    std::vector<uint32_t> words;
    // Four words need 16 bytes and the body has 12, so the list stays empty and the cursor does
    // not move.
    EXPECT_FALSE(again.TakeList(words, 4, "word list"));
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(again.position, 0u);
}

TEST(ReadCursorTest, ReadOnlyCursorTakesNoWrites) {
    const uint8_t body[8] = {};
    ReadCursor cursor(body, sizeof body);
    EXPECT_FALSE(cursor.Ensure(4));
    cursor.PutU32(5);
    EXPECT_EQ(cursor.position, 0u);
}

}  // namespace
}  // namespace veldmark
