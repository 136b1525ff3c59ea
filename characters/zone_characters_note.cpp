#include "characters/zone_characters_note.h"

#include "base/text.h"
#include "wld/fragments/data10_11.h"
#include "wld/fragments/data21.h"

namespace veldmark {

std::optional<std::string> ZoneCharactersNote(const WldFile& file) {
    const uint32_t skeletons = CountOfType(file, Data10::kType);
    if (skeletons == 0 || CountOfType(file, Data21::kType) == 0) {
        return std::nullopt;
    }
    return Format(
        "the file holds a BSP tree and %u skeletons: the zone is written, without the characters",
        skeletons);
}

}  // namespace veldmark
