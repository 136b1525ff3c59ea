#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/skip_list.h"
#include "characters/character_model.h"
#include "model/build_model.h"

namespace veldmark {

class WldFile;

// Another character file whose tracks a build may use (the game's global character files),
// loaded, and the name that messages give it ("global_chr.s3d:global_chr.wld").
struct AnimationFile {
    const WldFile* file = nullptr;
    std::string name;
};

// A model that takes the animations of another: lender's tracks are named with its code where
// the borrower's bones have theirs ("L01GIABI_TRACK" poses GOL's bone "GOLBI_DAG").
struct AnimationSource {
    std::string model;   // "GOL"
    std::string source;  // "GIA"
};

// The pairs that the game's own files show: GOL moves as GIA, PIF as FAF.
const std::vector<AnimationSource>& BuiltInAnimationSources();

struct CharacterOptions {
    // Only the model of this name (in any case, "_ACTORDEF" optional); every model when empty.
    std::string model{};
    // Tracks of further files, looked for after the file's own, in this order.
    std::vector<AnimationFile> animationFiles{};
    // Pairs that add to the built-in ones; a model named here takes this source instead.
    std::vector<AnimationSource> animationSources{};
    bool textures = true;  // decode the bitmaps; otherwise materials keep frameFiles only
    uint64_t texturePixelBudget = ModelOptions{}.texturePixelBudget;
};

// The kinds of input that a character build leaves out or mends, in the order its report lists
// them.
enum class CharacterSkipKind {
    kNotACharacter,          // actors (0x14) made of a mesh or a sprite, not of a skeleton
    kSkeletonChainBroken,    // actors whose chain to a skeleton (0x11 -> 0x10) breaks
    kSkeletonTwice,          // actors naming a skeleton that an earlier actor has already
    kSkeletonWithoutActor,   // skeletons that no actor uses
    kModelNameTwice,         // actors named as an earlier actor
    kModelNotFound,          // CharacterOptions::model names no model of the file
    kChildBeyondBones,       // child numbers beyond the skeleton's bones
    kBoneTreeBroken,         // child links to an earlier bone or to a bone with a parent
    kBoneNameTwice,          // bones named as an earlier bone of their model: renamed
    kBoneWithoutTrack,       // bones whose track (0x13 -> 0x12) is missing: at the origin
    kTrackWithoutFrames,     // tracks whose definition has no frame
    kFrameInvalid,           // frames with a zero or non-finite quaternion, or a bad scale
    kSkinNotAMesh,           // skin and item references that lead to no mesh (0x36)
    kRunsWrongTotal,         // meshes whose bone runs do not cover their vertices exactly
    kRunBeyondBones,         // bone runs naming a bone beyond the skeleton
    kTrackWithoutSkeleton,   // animation tracks of models that are not in the file
    kTrackWithoutBone,       // animation tracks of bones that their model lacks
    kTrackNameRepeated,      // animation tracks whose name an earlier track has: ignored
    kTrackWithoutSleep,      // tracks of several frames without a frame time: 100 ms taken
    kModelWithoutAnimation,  // models that no track animates, their own or a lender's
};
const char* CountNoun(CharacterSkipKind kind);

struct CharacterReport {
    uint32_t models = 0;
    uint32_t bones = 0;
    uint32_t meshes = 0;  // skin meshes, item meshes and alternate heads
    uint64_t vertices = 0;
    uint64_t triangles = 0;
    uint32_t animations = 0;          // (model, code) pairs
    uint32_t borrowedAnimations = 0;  // of those, animations taken from another model
    uint32_t tracks = 0;              // animation tracks used
    SkipList<CharacterSkipKind> skipped;
    // What the zone's mesh and material code left out of the meshes (materials, bitmaps, lists).
    SkipList<ModelSkipKind> meshSkipped;

    // One line for each kind of input that was left out; none for a clean build.
    std::vector<std::string> Problems() const;
};

struct CharacterResult {
    CharacterSet set;
    CharacterReport report;
};

// The characters of a file: each actor made of a skeleton (0x14 -> 0x11 -> 0x10), with its
// bones and their rest pose, its skin meshes moved into the rest pose, its items, its alternate
// heads and the animations that tracks give it by name (its own, those of `animationFiles`,
// and a lender's), in the order of the actors in the file. Nothing in the file is trusted:
// what does not lead where it should is left out or mended and reported with its place.
CharacterResult BuildCharacters(const WldFile& file, const TextureSource& textures,
                                const CharacterOptions& options = {});

// "walk" for "L01", and the other codes known; empty for a code not known.
std::string DescribeAnimation(std::string_view code);

}  // namespace veldmark
