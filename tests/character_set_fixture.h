#pragma once

#include <cmath>
#include <string>

#include "characters/character_model.h"

namespace veldmark::test {

// A quarter turn about z.
inline const Quaternion kQuarterZ{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};

// An arm of three bones: ROOT at (0, 0, 1) turned a quarter about z, TIP 2 along it, an
// attachment point R_POINT at the tip. Its mesh has a triangle on each of ROOT and TIP, put in
// the rest pose by hand: ROOT's corners at local (0,0,0), (1,0,0), (0,1,0) stand at (0,0,1),
// (0,1,1), (-1,0,1); TIP's at local (0,0,0), (1,0,0), (0,0,1) at (0,2,1), (0,3,1), (0,2,2).
// A head, ARMHE00, on TIP, and an alternate head ARMHE01. Its walk L01 turns TIP a quarter more
// about z at 0.1 s, and knows no other bone.
inline CharacterSet Arm(size_t extraBones = 0) {
    CharacterSet set;
    set.materials.resize(2);
    set.materials[0].name = "ARM_MDF";
    set.materials[1].name = "ARMHE_MDF";
    set.variants.push_back({1, {"ARMHE01_MDF"}});
    CharacterModel model;
    model.code = "ARM";
    model.name = "ARM_ACTORDEF";
    model.bones = {{"ARMROOT_DAG", -1, {{0, 0, 1}, kQuarterZ, 1}},
                   {"ARMTIP_DAG", 0, {{2, 0, 0}, {}, 1}},
                   {"ARMR_POINT_DAG", 1, {{0.5f, 0, 0}, {}, 1}, 0, true}};
    for (size_t i = 0; i < extraBones; ++i) {
        model.bones.push_back({"ARMX" + std::to_string(i) + "_DAG", 0, {}});
    }
    model.attachmentPoints = {2};
    auto mesh = [](const char* name, PooledVector<Vec3> positions, uint32_t material) {
        SkinnedMesh part;
        part.mesh.name = name;
        part.mesh.positions = std::move(positions);
        part.mesh.normals.assign(part.mesh.positions.size(), {0, 0, 1});
        part.mesh.uvs.assign(part.mesh.positions.size(), {});
        Primitive primitive{material, {}, {}};
        for (uint32_t i = 0; i < part.mesh.positions.size(); ++i) {
            primitive.indices.push_back(i);
        }
        part.mesh.primitives.push_back(primitive);
        return part;
    };
    SkinnedMesh body = mesh("ARM_DMSPRITEDEF",
                            {{0, 0, 1}, {0, 1, 1}, {-1, 0, 1}, {0, 2, 1}, {0, 3, 1}, {0, 2, 2}}, 0);
    body.joints = {0, 0, 0, 1, 1, 1};
    SkinnedMesh head = mesh("ARMHE00_DMSPRITEDEF", {{0, 2, 1}, {0, 3, 1}, {0, 2, 2}}, 1);
    head.joints = {1, 1, 1};
    SkinnedMesh other = head;
    other.mesh.name = "ARMHE01_DMSPRITEDEF";
    model.meshes = {body, head};
    model.alternateHeads = {other};
    Animation walk{"L01", "walk", "ARM", 2, 0.1f, {}};
    walk.bones.push_back({1, {0.0f, 0.1f}, {{{2, 0, 0}, {}, 1}, {{2, 0, 0}, kQuarterZ, 1}}});
    model.animations.push_back(walk);
    set.models.push_back(model);
    return set;
}

}  // namespace veldmark::test
