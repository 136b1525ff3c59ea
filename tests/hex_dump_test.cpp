/*
 * Checks the exact text of the hex dump, captured in a string, for byte and word rows. The start
 * argument selects the row labels: a byte offset, a row number for zero, or a word index for
 * kHexDumpWordIndex. Count is in words of wordSize, while the row length is in bytes.
 */
#include "wld/dump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace veldmark {
namespace {

std::string Dump(const std::vector<uint8_t>& bytes, uint32_t count, uint32_t rowBytes,
                 uint32_t wordSize, uint32_t start, const char* prefix = "    ") {
    std::ostringstream out;
    HexDump(out, bytes.data(), count, rowBytes, wordSize, start, prefix);
    return out.str();
}

// The default starts at 'A', so the ASCII column stays readable; values wrap past 255.
std::vector<uint8_t> Counting(size_t n, uint8_t first = 0x41) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

TEST(HexDumpTest, NothingForNoWords) {
    EXPECT_EQ(Dump({}, 0, 16, 1, 4), "");
}

TEST(HexDumpTest, ByteRowsLabelledByOffsetFromStart) {
    // 20 bytes from offset 4: a full row and a short one whose ASCII column holds its 4 bytes.
    EXPECT_EQ(Dump(Counting(20), 20, 16, 1, 4),
              "    0004 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP\n"
              "    0014 51 52 53 54 QRST\n");
}

TEST(HexDumpTest, StartZeroNumbersTheRows) {
    // With offsets the second row would be 0004.
    EXPECT_EQ(Dump(Counting(8), 8, 4, 1, 0),
              "    0000 41 42 43 44 ABCD\n    0001 45 46 47 48 EFGH\n");
}

TEST(HexDumpTest, WordIndexLabelsAndNoAsciiColumnForWords) {
    std::vector<uint8_t> words(28);
    for (uint32_t i = 0; i < 7; ++i) {
        // Only the low byte is set, so the words print as 1 to 7 if read little-endian.
        words[i * 4] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_EQ(Dump(words, 7, 28, 4, kHexDumpWordIndex, "    PARAMS2:"),
              "    PARAMS2:0000 00000001 00000002 00000003 00000004 00000005 00000006 00000007\n");

    // Nineteen words, four to a row: rows 0000, 0004, 0008, 000C and 0010.
    std::vector<uint8_t> nineteen(19 * 4);
    // Four full rows and three words left over; the last label is 16 in hex, its first word's
    // index.
    std::string dump = Dump(nineteen, 19, 16, 4, kHexDumpWordIndex, "P.");
    EXPECT_EQ(dump.substr(0, 7), "P.0000 ");
    EXPECT_NE(dump.find("\nP.000C "), std::string::npos);
    EXPECT_NE(dump.find("\nP.0010 00000000 00000000 00000000\n"), std::string::npos);

    EXPECT_EQ(Dump({0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00}, 3, 16, 2, kHexDumpWordIndex, ""),
              "0000 1234 ABCD 0001\n");
}

TEST(HexDumpTest, AsciiColumnShowsControlsAsDotsAndHighBytesAsThey) {
    // The space, 0x20, also shows as a dot.
    EXPECT_EQ(Dump({0x20, 0x41, 0x00, 0x21, 0xE9}, 5, 16, 1, 0, ""),
              "0000 20 41 00 21 E9 .A.!\xE9\n");
}

}  // namespace
}  // namespace veldmark
