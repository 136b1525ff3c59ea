/*
 * Answers lookups by id from one table that is borrowed, not copied, so the table must outlive the
 * templates and icons handed out.
 */
#include "app/toolkit/resources.h"

namespace veldmark::toolkit {
namespace {

const ResourceTable* resources = nullptr;

// The member pointer selects the map to search. With no table set, each id counts as unknown.
template <typename Map>
const typename Map::mapped_type* Find(const Map ResourceTable::*table, uint32_t id) {
    if (resources == nullptr) {
        return nullptr;
    }
    const Map& map = resources->*table;
    const auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}

}  // namespace

void AfxSetResourceHandle(const ResourceTable* table) {
    resources = table;
}

std::string LoadString(uint32_t id) {
    const std::string* text = Find(&ResourceTable::strings, id);
    return text ? *text : std::string();
}

const DialogTemplate* FindDialogTemplate(uint32_t id) {
    return Find(&ResourceTable::dialogs, id);
}

HICON LoadIcon(uint32_t id) {
    return Find(&ResourceTable::icons, id);
}

}  // namespace veldmark::toolkit
