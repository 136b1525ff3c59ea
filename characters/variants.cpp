#include "characters/variants.h"

#include <map>
#include <string_view>
#include <unordered_set>

#include "characters/build_context.h"
#include "model/materials.h"
#include "wld/fragments/data30_31.h"

namespace veldmark {
namespace {

constexpr std::string_view kMaterialSuffix = "_MDF";
constexpr size_t kDigits = 4;  // VV PP

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The name of the variant's base ("BATHE0001_MDF" of "BATHE0101_MDF"); empty when the name has
// not that form or is a base itself.
std::string BaseOf(const std::string& name) {
    if (name.size() < kDigits + kMaterialSuffix.size() + 1 || !name.ends_with(kMaterialSuffix)) {
        return {};
    }
    const size_t digits = name.size() - kMaterialSuffix.size() - kDigits;
    for (size_t i = digits; i < digits + kDigits; ++i) {
        if (!IsDigit(name[i])) {
            return {};
        }
    }
    if (name[digits] == '0' && name[digits + 1] == '0') {
        return {};
    }
    std::string base = name;
    base[digits] = '0';
    base[digits + 1] = '0';
    return base;
}

}  // namespace

std::vector<MaterialVariants> FindMaterialVariants(const WldFile& file,
                                                   const std::vector<Material>& materials) {
    std::unordered_set<const EQWldDataFragment*> inPalette;
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        if (const auto* palette = As<Data31>(file.fragments[i].get())) {
            for (const FragmentRef& reference : palette->references) {
                inPalette.insert(reference.target);
            }
        }
    }
    std::map<std::string, uint32_t> byName;
    for (uint32_t m = 0; m < materials.size(); ++m) {
        byName.emplace(UpperCase(materials[m].name), m);
    }
    std::map<uint32_t, std::vector<std::string>> variants;
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        const auto* material = As<Data30>(file.fragments[i].get());
        if (material == nullptr || !material->name || inPalette.contains(material)) {
            continue;
        }
        const std::string base = BaseOf(UpperCase(*material->name));
        if (const auto found = byName.find(base); !base.empty() && found != byName.end()) {
            variants[found->second].push_back(*material->name);
        }
    }
    std::vector<MaterialVariants> list;
    for (auto& [material, names] : variants) {
        list.push_back({material, std::move(names)});
    }
    return list;
}

}  // namespace veldmark
