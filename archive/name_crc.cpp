/*
 * Computes the CRCs of a PFS index one byte at a time, from a table built at compile time. NameCrc
 * lowers each letter as it goes, so it needs no copy of the name.
 */
#include "archive/name_crc.h"

#include <array>

namespace veldmark {
namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte << 24;
        for (int bit = 0; bit < 8; ++bit) {
            // Byte 1 reaches the top bit after seven shifts, and the eighth leaves the polynomial
            // alone, so table[1] is 0x04C11DB7.
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ kPolynomial : crc << 1;
        }
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Step(uint32_t crc, uint8_t byte) {
    return (crc << 8) ^ kTable[(crc >> 24) ^ byte];
}

}  // namespace

uint32_t PfsCrc(std::span<const uint8_t> bytes) {
    uint32_t crc = 0;
    for (const uint8_t byte : bytes) {
        crc = Step(crc, byte);
    }
    return crc;
}

std::string LowerCase(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) {
        c = LowerAscii(c);
    }
    return lowered;
}

uint32_t NameCrc(std::string_view name) {
    uint32_t crc = 0;
    for (const char c : name) {
        crc = Step(crc, static_cast<uint8_t>(LowerAscii(c)));
    }
    // The terminating NUL is a step of its own, so PfsCrc over the lowered name without it
    // generally gives another value.
    return Step(crc, 0);
}

}  // namespace veldmark
