#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace veldmark {

class EQWldDataFragment;
class WldFile;

// The object that decodes fragments of `type`: the class of that type, or DataWithName.
std::unique_ptr<EQWldDataFragment> CreateFragment(WldFile* file, uint32_t type);

// The name of the class that decodes `type` ("Data36", or "DataWithName").
std::string_view FragmentClassName(uint32_t type);

}  // namespace veldmark
