#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/image_bytes.h"

namespace veldmark {

// Why a file's bytes could not be had.
enum class ReadError {
    kNone,
    kCannotOpen,   // the file cannot be opened
    kCannotRead,   // reading it failed
    kTooLarge,     // it is larger than the limit
    kChanged,      // it shrank, grew or was written while it was read
    kOutOfMemory,  // no memory for its bytes
};

// What a read found of the file besides its bytes.
struct ReadFacts {
    // The size of a regular file when it was opened; none for a pipe and the like.
    std::optional<uint64_t> size;
};
// The failure's message says what went wrong without the path, which the caller puts in
// front: "the file changed while it was read".
using FileRead = Result<ReadFacts, ReadError>;

struct ReadRequest {
    // Read first; the rest only when `wanted` takes them (and the file's size, when it has
    // one), so that a large file of another kind is refused without being read.
    size_t headBytes = 0;
    std::function<bool(std::span<const uint8_t> head, std::optional<uint64_t> size)> wanted;
    // A file of more bytes is refused: a regular file before anything is allocated, anything
    // else once this many bytes have come.
    uint64_t maxBytes = UINT64_MAX;
};

// Reads the file at `path` into `bytes`, opening it once and reading each byte once, so that a
// pipe, a FIFO or /dev/stdin is read as well as a file. A regular file is read whole at the
// size it had when it was opened; should it end sooner, go on past it, or be written meanwhile
// (its size or modification time differ afterwards), the read fails with kChanged. Every file
// read so is recorded among the process's inputs (see input_files.h), which no output may
// replace. After a failure, or when `wanted` refuses, `bytes` holds what was read of the head.
FileRead ReadFileBytes(const std::filesystem::path& path, const ReadRequest& request,
                       std::vector<uint8_t>& bytes);
// The same into memory for a file's whole image (see image_bytes.h).
FileRead ReadFileBytes(const std::filesystem::path& path, const ReadRequest& request,
                       ImageBytes& bytes);

// "1073741824 bytes"
std::string ByteCount(uint64_t bytes);

}  // namespace veldmark
