#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace veldmark {

// Reads the first `headerBytes` bytes of the file at `path` (fewer when it is shorter), and
// the rest only when `wanted(header)` says so, so that a large file of another kind is refused
// without being read. False, with the system's words in `error`, when the file cannot be
// opened or read.
bool ReadFileBytes(const std::filesystem::path& path, size_t headerBytes,
                   const std::function<bool(std::span<const uint8_t>)>& wanted,
                   std::vector<uint8_t>& bytes, std::string& error);

}  // namespace veldmark
