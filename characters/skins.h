#pragma once

#include <optional>
#include <vector>

#include "characters/build_context.h"

namespace veldmark {

class Data10;
class Data36;
class MeshBuilder;

// The meshes of a model whose bones are built: the skin meshes that the skeleton's skin list
// names (0x2D -> 0x36), and the meshes that hang whole from one bone (an item's).
void BuildModelMeshes(CharacterContext& context, const Data10& skeleton, MeshBuilder& meshes,
                      CharacterModel& model);

// One skin mesh: each vertex's bone from the mesh's bone runs, its position and normal moved
// from that bone's space into the rest pose (`restWorld`, one per bone). A vertex that the runs
// leave without a valid bone is given bone 0, with a message.
SkinnedMesh BuildSkinnedMesh(CharacterContext& context, const Data36& data, MeshBuilder& meshes,
                             const CharacterModel& model,
                             const std::vector<BoneTransform>& restWorld);

// Marks the bones that hold no vertex, have no child and are named *_POINT (R_POINT_DAG,
// SHIELD_POINT_DAG ...) as attachment points, and lists them.
void FindAttachmentPoints(CharacterModel& model);

}  // namespace veldmark
