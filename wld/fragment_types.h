#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wld/fragment.h"

namespace veldmark {

class WldFile;

// The object that decodes fragments of `type`: the class of that type, or DataWithName. It is
// made in the file's arena while the file is loaded, otherwise on the heap.
FragmentPtr CreateFragment(WldFile* file, uint32_t type);

// The bytes an object of the class that decodes `type` takes in an arena.
size_t FragmentObjectBytes(uint32_t type);

// The name of the class that decodes `type` ("Data36", or "DataWithName").
std::string_view FragmentClassName(uint32_t type);

}  // namespace veldmark
