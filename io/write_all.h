#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace veldmark {

// Writes `texts` to the descriptor `fd`, one after the other, in as few calls as the system
// takes (writev, at most IOV_MAX texts a call), going on where a call stopped short; for text
// made in pieces elsewhere, handed on without being copied into a buffer first. Returns 0, or
// the errno of the write that failed.
int WriteAll(int fd, std::span<const std::string_view> texts);

// Writes all of `bytes` at offset `at` of `fd` (pwrite), going on where a call stopped short;
// the descriptor's own offset does not move, so threads may write their parts at once. Returns
// 0, or the errno of the write that failed.
int WriteAllAt(int fd, std::span<const uint8_t> bytes, uint64_t at);

}  // namespace veldmark
