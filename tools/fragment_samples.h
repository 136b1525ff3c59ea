#pragma once

#include <cstdint>
#include <vector>

#include "tools/wld_builder.h"

namespace veldmark {

// One well-formed body of each fragment type that has a class of its own, with every optional
// field and list present, and the places of its count fields. The fuzzers start from them, and
// the hostile-file tests turn each count into the largest value its field holds.
struct FragmentSample {
    struct Count {
        uint32_t offset;  // in the body
        uint32_t width;   // 2 or 4 bytes
    };
    uint32_t type;
    std::vector<uint8_t> body;
    std::vector<Count> counts;
};

// Bodies name themselves with the empty text at string offset 0 and refer to fragment 1, which
// SampleFile puts before them.
std::vector<FragmentSample> FragmentSamples();

// A file of three records: fragment 1, a DataWithName named "FIRST"; fragment 2, one without a
// name of its own (the empty text); and `body` as fragment 3 of `type`.
WldBuilder SampleFile(uint32_t type, const std::vector<uint8_t>& body);

}  // namespace veldmark
