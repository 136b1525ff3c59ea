#pragma once

#include <cstdint>
#include <ostream>

namespace veldmark {

// The `start` that labels each row with the index of its first word.
constexpr uint32_t kHexDumpWordIndex = 0xFFFFFFFF;

// Prints `count` words of `wordSize` bytes (1, 2 or 4) from `data`, `rowBytes` bytes to a
// row. Each row opens with `prefix` and a four-digit label: the row number when `start` is 0,
// the first word's index when it is kHexDumpWordIndex, and otherwise the first word's offset
// counted from `start` in words. Byte rows end with an ASCII column in which bytes below '!'
// show as '.'.
void HexDump(std::ostream& out, const void* data, uint32_t count, uint32_t rowBytes,
             uint32_t wordSize, uint32_t start, const char* prefix);

}  // namespace veldmark
