#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "characters/build_characters.h"
#include "wld/fragment.h"
#include "wld/fragments/data12_13.h"
#include "wld/wld_file.h"

namespace veldmark {

// What the steps of a character build share: the file, the options and the report that they
// add to. Messages begin with the file's place of the fragment.
struct CharacterContext {
    const WldFile& file;
    const CharacterOptions& options;
    CharacterReport& report;

    std::string Where(const EQWldDataFragment& fragment) const { return file.Locate(fragment); }
    template <typename Describe>
    void Skip(CharacterSkipKind kind, Describe&& describe, uint64_t count = 1) {
        report.skipped.Add(kind, count, std::forward<Describe>(describe));
    }
};

// The fragment as T when it is one; null otherwise.
template <typename T>
const T* As(const EQWldDataFragment* fragment) {
    return fragment != nullptr && fragment->type == T::kType ? dynamic_cast<const T*>(fragment)
                                                             : nullptr;
}

// Names for a message, the first `limit` of them: "A, B and C", "A, B, C and 140 more".
std::string ListedSome(const std::vector<std::string>& names, size_t limit = 8);

// A frame as a bone transform: the quaternion normalised; none when the quaternion is zero or
// not finite, the translation not finite or beyond 10^6, or the scale not within
// [10^-4, 10^4].
std::optional<BoneTransform> TransformOf(const TrackFrame& frame);

// The track definition (0x12) of a track (0x13); null when the track leads to none.
const Data12* DefinitionOf(const Data13& track);

}  // namespace veldmark
