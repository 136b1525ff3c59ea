#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veldmark::cli {

// A size as the limits take it: a whole number of bytes, or with a unit in any case (K, KB or
// KiB for 1024 bytes; M, G and T likewise; B for bytes), at least 1 and at most 2^64 - 1.
// None, with the reason in `why` ("is negative: give a size of at least 1 byte"), otherwise.
std::optional<uint64_t> ParseSize(const std::string& text, std::string& why);

}  // namespace veldmark::cli
