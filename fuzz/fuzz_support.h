#pragma once

namespace veldmark::fuzz {

// A broken promise between two parts of the code: stop here, so the fuzzer keeps the input.
#define VELDMARK_FUZZ_CHECK(condition) \
    do {                               \
        if (!(condition)) {            \
            __builtin_trap();          \
        }                              \
    } while (false)

}  // namespace veldmark::fuzz
