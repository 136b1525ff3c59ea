#pragma once

#include <memory>
#include <string>
#include <vector>

#include "characters/build_context.h"

namespace veldmark {

class AnimationBuilder;

// Gives the models their animations. No fragment names an animation: a track (0x13) named
// CODE + the name of a bone's own track ("L01" + "ORCBI_TRACK") poses that bone in the
// animation CODE. A model with a lender also takes the lender's tracks, named with the lender's
// code in the place of its own ("L01GIABI_TRACK" for GOL's "GOLBI_TRACK"), for the codes it
// has none of its own for. The file's tracks are looked at first, then those of
// options.animationFiles in their order; of several tracks of one name the first poses the
// first bone whose own track has that name, the second the second such bone (UNI has two
// chains of one name), and the rest are ignored (WOL's L02 has two whole sets). A name with a
// second code and an underscore before the bone's track ("L02L01_WOL_TRACK") is read as the
// first code and the track ("L02WOL_TRACK").
//
// `allCodes` are the codes of every skeletal model of the file, kept or not, so that a track
// of a model left out by options.model is not taken for one without a skeleton.
//
// In steps that threads can share: Find finds the tracks of each model's animations; Decode
// reads their frames, a share of them on each thread that calls it at once, until none is left
// (a call before Find has ended does nothing: the thread of Find calls it after); Finish gives
// the models their animations once every Decode has ended. What is skipped is told in the
// order of the tracks, whichever thread read them.
class AnimationTracks {
public:
    AnimationTracks(CharacterContext& context, std::vector<CharacterModel>& models,
                    const std::vector<std::string>& allCodes);
    ~AnimationTracks();

    void Find();
    void Decode();
    void Finish();

private:
    std::unique_ptr<AnimationBuilder> builder_;
    const std::vector<std::string>& allCodes_;
};

}  // namespace veldmark
