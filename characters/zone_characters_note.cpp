#include "characters/zone_characters_note.h"

#include "base/text.h"
#include "wld/fragments/data10_11.h"
#include "wld/fragments/data21.h"

namespace veldmark {
namespace {

template <typename T>
uint32_t CountOf(const WldFile& file) {
    uint32_t count = 0;
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        if (file.fragments[i] && file.fragments[i]->type == T::kType) {
            ++count;
        }
    }
    return count;
}

}  // namespace

std::optional<std::string> ZoneCharactersNote(const WldFile& file) {
    const uint32_t skeletons = CountOf<Data10>(file);
    if (skeletons == 0 || CountOf<Data21>(file) == 0) {
        return std::nullopt;
    }
    return Format(
        "the file holds a BSP tree and %u skeletons: the zone is written, without the characters",
        skeletons);
}

}  // namespace veldmark
