#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "model/zone_model.h"

namespace veldmark {

// The characters of a character file: skinned models with their skeletons and animations,
// free of the file's encoding. Coordinates are the file's model space, z up, as the zone's.
//
// A skeleton (0x10) is a tree of bones ("dags"). Each bone has a track (0x13 -> 0x12) whose
// first frame is its rest pose relative to its parent. A mesh's vertices are stored in the
// space of their bone; here they are moved into the rest pose of the whole model, with each
// vertex's bone kept, so that a writer needs only the rest pose and the inverse of each bone's
// rest transform to skin it.

// A bone's pose relative to its parent: a point p of the bone's space stands at
// translation + rotation (scale p) in its parent's space (T R S).
struct BoneTransform {
    Vec3 translation{};
    Quaternion rotation{};  // unit length
    float scale = 1.0f;     // uniform
};

struct Bone {
    std::string name;     // unique within its model: "ORCBI_DAG"
    int32_t parent = -1;  // an earlier bone of the model; -1 for the root
    BoneTransform rest;   // the first frame of the bone's own track
    uint32_t track = 0;   // the fragment number of that track (0x13); 0 for none
    // A leaf named *_POINT that holds no vertex: R_POINT, L_POINT, SHIELD_POINT, HEAD_POINT.
    bool attachmentPoint = false;
};

// The keys of one bone in one animation, at times frame x the track's sleep. A build takes
// their room from its model's `keyMemory`; lists made otherwise take it from the heap.
struct BoneKeys {
    uint32_t bone = 0;              // index into CharacterModel::bones
    std::pmr::vector<float> times;  // seconds, ascending, the first 0
    // One per time; rotations of unit length, their signs as the file gives them (a writer
    // that interpolates makes them continuous).
    std::pmr::vector<BoneTransform> poses;
};

// One animation of a model: the tracks named CODE + the bone's track name ("L01ORCBI_TRACK").
// A bone with no keys here keeps its rest pose.
struct Animation {
    std::string code;             // "L01"
    std::string description;      // "walk", where the code is known; empty otherwise
    std::string source;           // the model whose tracks these are: its own code, or the lender's
    uint32_t frames = 0;          // the most frames of any of its tracks
    float seconds = 0.0f;         // the length: the last key's time
    std::vector<BoneKeys> bones;  // in bone order
};

// A mesh of a character. Skinned: every vertex has one bone (`joints`, one per position), its
// position and normal in the model's rest pose. Attached: the whole mesh hangs from one bone
// (`attachedTo`), its positions in that bone's space, and `joints` is empty.
struct SkinnedMesh {
    Mesh mesh;  // its primitives name CharacterSet::materials
    std::vector<uint16_t> joints;
    int32_t attachedTo = -1;
    uint32_t fragment = 0;  // the mesh's fragment (0x36)
};

struct CharacterModel {
    std::string code;                         // "ORC": the actor's name without "_ACTORDEF"
    std::string name;                         // "ORC_ACTORDEF"
    uint32_t fragment = 0;                    // the actor definition (0x14)
    std::vector<Bone> bones;                  // in tree order: every parent before its children
    std::vector<SkinnedMesh> meshes;          // what the skeleton's skin list names: body, head
    std::vector<SkinnedMesh> alternateHeads;  // heads that nothing references ("ORCHE01")
    std::vector<uint32_t> attachmentPoints;   // indices into `bones`
    // The room of the animations' keys, taken in a few large blocks and given back at once:
    // thousands of tracks of two lists each cost thousands of allocations and frees otherwise.
    // Before the animations, which go first.
    std::shared_ptr<std::pmr::memory_resource> keyMemory;
    std::vector<Animation> animations;  // by code
};

// The texture variants of a material that no palette names ("BATHE0101_MDF" beside
// "BATHE0001_MDF"): the names of the variant materials.
struct MaterialVariants {
    uint32_t material = 0;  // index into CharacterSet::materials
    std::vector<std::string> variants;
};

struct CharacterSet {
    std::vector<Material> materials;
    std::vector<Texture> textures;  // Material::frames name these
    std::vector<MaterialVariants> variants;
    std::vector<CharacterModel> models;  // in the order of their actors in the file

    bool empty() const { return models.empty(); }
};

}  // namespace veldmark
