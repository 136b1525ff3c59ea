#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>

namespace veldmark::fuzz {

// A stream that takes every dump line and keeps none.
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

// Where the writers' text goes: the whole path runs, and nothing piles up in memory.
inline std::FILE* Discarded() {
    static std::FILE* file = std::fopen("/dev/null", "wb");
    return file;
}

// A broken promise between two parts of the code: stop here, so the fuzzer keeps the input.
#define VELDMARK_FUZZ_CHECK(condition) \
    do {                               \
        if (!(condition)) {            \
            __builtin_trap();          \
        }                              \
    } while (false)

}  // namespace veldmark::fuzz
