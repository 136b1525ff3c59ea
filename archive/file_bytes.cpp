#include "archive/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/text.h"

namespace veldmark {
namespace {

constexpr size_t kReadChunk = size_t{1} << 20;

struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool ReadFileBytes(const std::filesystem::path& path, size_t headerBytes,
                   const std::function<bool(std::span<const uint8_t>)>& wanted,
                   std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    const std::unique_ptr<std::FILE, Close> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = Format("cannot open the file: %s", std::strerror(errno));
        return false;
    }
    bytes.resize(headerBytes);
    // A file shorter than the header keeps the bytes it has, and `wanted` is then not asked.
    bytes.resize(std::fread(bytes.data(), 1, headerBytes, file.get()));
    if (bytes.size() == headerBytes && wanted(bytes)) {
        // One read of the size the file has now, then steps until it ends (a file that grows,
        // or one that is not regular).
        std::error_code unknown;
        const auto expected = std::filesystem::file_size(path, unknown);
        // The extra byte makes the read come up short at the end of the file, which ends the loop
        // in one pass: a file of 100 bytes with a header of 12 asks for 89 and gets 88.
        size_t step = !unknown && expected > headerBytes ? expected - headerBytes + 1 : kReadChunk;
        for (;;) {
            const size_t had = bytes.size();
            bytes.resize(had + step);
            const size_t got = std::fread(bytes.data() + had, 1, step, file.get());
            bytes.resize(had + got);
            if (got < step) {
                break;
            }
            step = kReadChunk;
        }
    }
    // A short read can mean the end of the file or a failure; the stream's error flag tells them
    // apart.
    if (std::ferror(file.get()) != 0) {
        error = Format("cannot read the file: %s", std::strerror(errno));
        bytes.clear();
        return false;
    }
    return true;
}

}  // namespace veldmark
