#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veldmark {

// The CRC with which a PFS index names its entries: polynomial 0x04C11DB7, most significant
// bit first, initial value 0, no final XOR.
uint32_t PfsCrc(std::span<const uint8_t> bytes);

// Names compare without regard to case, as the game's do: ASCII letters only.
inline char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
std::string LowerCase(std::string_view name);

// The CRC that the index gives an entry of this name: over the name in lower case and its
// terminating NUL.
uint32_t NameCrc(std::string_view name);

}  // namespace veldmark
