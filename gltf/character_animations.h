#pragma once

#include <cstdint>
#include <vector>

#include "characters/character_model.h"
#include "gltf/asset_parts.h"

namespace veldmark::gltf {

// A model whose nodes are written: what its animations name of them.
struct AnimatedModel {
    const CharacterModel* model = nullptr;
    std::vector<BoneTransform> locals;  // each bone's rest pose, usable and y up
    int64_t modelNode = 0;              // the bones' nodes follow it in bone order
};

// Writes the animations of the models, in their order, into `animations`, with their key times
// and poses as accessors and views of `parts` after those it holds. For each animation a
// LINEAR channel of translation, rotation and scale for every bone that some animation of its
// model moves from the rest pose: the bone's keys, or its rest pose where the animation has
// none; rotations of each bone with their signs chosen so that each key is the nearer of the
// two to the one before. Lists of key times that are alike share one accessor.
//
// The models are prepared, then written, each on one of up to `threads` threads: only the
// numbering of what they write is done in turn.
void WriteAnimations(const std::vector<AnimatedModel>& models, AssetParts& parts,
                     Section& animations, unsigned threads);

}  // namespace veldmark::gltf
