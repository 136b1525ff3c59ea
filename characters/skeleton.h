#pragma once

#include "characters/build_context.h"

namespace veldmark {

class Data10;

// The bones of a skeleton (0x10) into model.bones, in the skeleton's order: names made unique,
// parents from the children lists (a link that would break the tree order is dropped), rest
// transforms from the first frame of each bone's own track. False, with a message, for a
// skeleton that cannot be a model's (no bones, or more than a joint index holds).
bool BuildBones(CharacterContext& context, const Data10& skeleton, CharacterModel& model);

}  // namespace veldmark
