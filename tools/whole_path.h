#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <streambuf>
#include <vector>

namespace veldmark {

// A stream that takes every line and keeps none.
class NullStream : public std::ostream {
public:
    NullStream() : std::ostream(&buffer_) {}

private:
    struct Discard : std::streambuf {
        int overflow(int c) override { return c; }
        std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    };
    Discard buffer_;
};

// What the tool does with a file, from its bytes to both kinds of text: load, dump every
// fragment, build the tree and write it as ICAD script and as OBJ, to nowhere.
struct WholePathResult {
    bool treeBuilt = false;
    bool exportRootSet = false;
    bool scrWritten = false;
    bool objWritten = false;
    int32_t scrVertices = 0;
    int32_t objVertices = 0;
    uint32_t triangles = 0;  // as the build reports them
};
WholePathResult RunWholePath(std::span<const uint8_t> image);

// One record of a WLD file as it stands in the file.
struct WldRecord {
    uint32_t type = 0;
    std::span<const uint8_t> body;
};
// The records of a whole file, in file order, up to the declared count, the end marker or the
// first record that the file cuts short.
std::vector<WldRecord> WldRecords(std::span<const uint8_t> image);

}  // namespace veldmark
