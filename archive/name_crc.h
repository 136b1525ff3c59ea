#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace veldmark {

// The CRC with which a PFS index names its entries: polynomial 0x04C11DB7, most significant
// bit first, initial value 0, no final XOR.
uint32_t PfsCrc(std::span<const uint8_t> bytes);

// The CRC that the index gives an entry of this name: over the name in lower case and its
// terminating NUL.
uint32_t NameCrc(std::string_view name);

}  // namespace veldmark
