#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "characters/character_model.h"
#include "gltf/asset_parts.h"

namespace veldmark::gltf {

// A model with animations: what its animations name of its nodes.
struct AnimatedModel {
    const CharacterModel* model = nullptr;
    int64_t modelNode = 0;  // the bones' nodes follow it in bone order
};

// The animations of the models, in their order, with their key times and poses as accessors
// and views of an asset's parts after those it holds. For each animation a LINEAR channel of
// translation, rotation and scale for every bone that some animation of its model moves from
// the rest pose: the bone's keys, or its rest pose where the animation has none; rotations of
// each bone with their signs chosen so that each key is the nearer of the two to the one
// before. Lists of key times that are alike share one accessor.
//
// The models are prepared, each on whatever thread takes it (the models with the most keys
// first), then numbered in turn and written, each on one of several threads. What a model's
// preparation reads is the model alone: it may run while the models' nodes are still being
// written (their modelNode is read by Write).
class AnimationWriter {
public:
    // `models` stay where they are until Write has returned.
    explicit AnimationWriter(const std::vector<AnimatedModel>& models);
    ~AnimationWriter();
    AnimationWriter(const AnimationWriter&) = delete;
    AnimationWriter& operator=(const AnimationWriter&) = delete;

    // Prepares models that no thread has taken until none is left; on any number of threads
    // at once.
    void Prepare();
    // Prepares what no thread has taken, on up to `threads` threads, then writes every model's
    // animations into `animations` and their accessors, views and bytes into `parts`.
    void Write(AssetParts& parts, Section& animations, unsigned threads);

private:
    struct Models;
    std::unique_ptr<Models> models_;
};

// The animations of the models written at once (AnimationWriter).
void WriteAnimations(const std::vector<AnimatedModel>& models, AssetParts& parts,
                     Section& animations, unsigned threads);

}  // namespace veldmark::gltf
