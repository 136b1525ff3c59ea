/*
 * Prints binary data as rows of labelled hexadecimal text. HexDump gathers each row in `line`,
 * with the characters of byte data in `ascii`, and endRow sends the row out and clears both for
 * the next.
 */
#include "wld/dump.h"

#include <cstring>
#include <string>

namespace veldmark {
namespace {

// Appends `value` as upper-case hexadecimal with at least `minDigits` digits, as "%0*X" would.
void AppendHex(std::string& line, uint32_t value, int minDigits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    int length = 0;
    // Runs at least once, so 0 still gives a digit. Digits come lowest first and are copied
    // backwards: 0x1A3 with four digits becomes 01A3.
    do {
        digits[length++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int pad = length; pad < minDigits; ++pad) {
        line += '0';
    }
    while (length > 0) {
        line += digits[--length];
    }
}

}  // namespace

void HexDump(std::ostream& out, const void* data, uint32_t count, uint32_t rowBytes,
             uint32_t wordSize, uint32_t start, const char* prefix) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t perRow = wordSize != 0 && rowBytes >= wordSize ? rowBytes / wordSize : 1;
    // `offset` counts bytes, and this unit turns it into the label. For 16-byte rows of single
    // bytes, start 0 gives 0000, 0001, while start 4 gives 0004, 0014.
    const uint32_t labelUnit =
        start != 0 ? (wordSize != 0 ? wordSize : 1) : (rowBytes != 0 ? rowBytes : 1);
    uint32_t offset = start == kHexDumpWordIndex ? 0 : start;
    std::string line;
    std::string ascii;

    auto endRow = [&] {
        if (wordSize == 1) {
            line += ' ';
            line += ascii;
        }
        ascii.clear();
        line += '\n';
        out << line;
        line.clear();
    };

    for (uint32_t i = 0; i < count; ++i) {
        if (i % perRow != 0) {
            line += ' ';
        } else {
            line += prefix;
            AppendHex(line, offset / labelUnit, 4);
            line += ' ';
        }
        offset += wordSize;

        if (wordSize == 2) {
            uint16_t word;
            std::memcpy(&word, bytes + size_t{i} * 2, sizeof word);
            AppendHex(line, word, 4);
        } else if (wordSize == 4) {
            uint32_t word;
            std::memcpy(&word, bytes + size_t{i} * 4, sizeof word);
            AppendHex(line, word, 8);
        } else {
            const uint8_t byte = bytes[i];
            AppendHex(line, byte, 2);
            ascii += byte >= '!' ? static_cast<char>(byte) : '.';
        }

        if (i % perRow == perRow - 1) {
            endRow();
        }
    }
    // Flushes a short last row; a full one has already gone out.
    if (count % perRow != 0) {
        endRow();
    }
}

}  // namespace veldmark
