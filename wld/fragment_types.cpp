#include "wld/fragment_types.h"

#include <array>

#include "wld/fragments/data21.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

using Factory = std::unique_ptr<EQWldDataFragment> (*)(WldFile*);

template <typename T>
std::unique_ptr<EQWldDataFragment> Make(WldFile* file) {
    return std::make_unique<T>(file);
}

struct FragmentClass {
    std::string_view name;
    Factory make = nullptr;
};

// The fragment types with a class of their own; every other type decodes as DataWithName.
constexpr uint32_t kHighestType = 0x36;
constexpr std::array<FragmentClass, kHighestType + 1> kClasses = [] {
    std::array<FragmentClass, kHighestType + 1> classes{};
    classes[0x21] = {"Data21", Make<Data21>};
    return classes;
}();

}  // namespace

std::unique_ptr<EQWldDataFragment> CreateFragment(WldFile* file, uint32_t type) {
    if (type <= kHighestType && kClasses[type].make != nullptr) {
        return kClasses[type].make(file);
    }
    return std::make_unique<DataWithName>(file, type);
}

std::string_view FragmentClassName(uint32_t type) {
    if (type <= kHighestType && kClasses[type].make != nullptr) {
        return kClasses[type].name;
    }
    return "DataWithName";
}

}  // namespace veldmark
