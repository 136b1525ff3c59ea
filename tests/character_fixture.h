#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "characters/build_characters.h"
#include "tests/test_support.h"
#include "tools/character_bodies.h"
#include "tools/geometry_bodies.h"
#include "tools/object_bodies.h"

namespace veldmark::test {

// One bone of a fixture's model: its part ("" for the root, "PE", "R_POINT"), the rest frame of
// its own track and its children. It is named CODE + part + "_DAG", its track CODE + part +
// "_TRACK", as the real files name them.
struct FixtureBone {
    std::string part;
    ShortFrame rest{};
    std::vector<uint32_t> children{};
};

// A character file written by hand: one material palette, and models of skeletons with their
// tracks, skin meshes and actors.
class CharacterFixture {
public:
    CharacterFixture() {
        material = WriteMaterial(wld, "SKIN0001", 0x80000001, {});
        palette = wld.Fragment(
            0x31, PaletteBody(wld.String("SKIN_MP"), {static_cast<int32_t>(material)}));
    }

    // The tracks of the bones, the meshes (each naming the palette unless it names another
    // FRAGMENT1) and their 0x2D, the skeleton CODE_HS_DEF, its 0x11 and CODE_ACTORDEF. Returns
    // the skeleton's fragment number; `skeleton` may be changed by the caller first through
    // `edit`.
    template <typename Edit>
    uint32_t Model(const std::string& code, const std::vector<FixtureBone>& bones,
                   std::vector<MeshFields> meshes, Edit&& edit) {
        SkeletonFields skeleton;
        skeleton.name = wld.String(code + "_HS_DEF");
        for (const FixtureBone& bone : bones) {
            BoneFields fields;
            fields.name = wld.String(code + bone.part + "_DAG");
            fields.track =
                static_cast<int32_t>(WriteTrack(wld, code + bone.part + "_TRACK", {bone.rest}));
            fields.children = bone.children;
            skeleton.bones.push_back(fields);
        }
        for (MeshFields& mesh : meshes) {
            if (mesh.fragment1 == 0) {
                mesh.fragment1 = static_cast<int32_t>(palette);
            }
            const uint32_t data = wld.Fragment(0x36, MeshBody(mesh));
            skeleton.skins.push_back(
                static_cast<int32_t>(wld.Fragment(0x2D, UseBody(static_cast<int32_t>(data)))));
        }
        edit(skeleton);
        const uint32_t number = wld.Fragment(0x10, SkeletonBody(skeleton));
        Actor(code, number);
        return number;
    }
    uint32_t Model(const std::string& code, const std::vector<FixtureBone>& bones,
                   std::vector<MeshFields> meshes = {}) {
        return Model(code, bones, std::move(meshes), [](SkeletonFields&) {});
    }

    // The 0x11 naming `skeleton` and the actor CODE_ACTORDEF naming it.
    uint32_t Actor(const std::string& code, uint32_t skeleton) {
        const uint32_t use = wld.Fragment(0x11, UseBody(static_cast<int32_t>(skeleton)));
        return wld.Fragment(0x14,
                            ModelBody(wld.String(code + "_ACTORDEF"), static_cast<int32_t>(use)));
    }

    // An animation track NAME (as "L01ORCPE_TRACK") with its definition.
    uint32_t Track(const std::string& name, const std::vector<ShortFrame>& frames,
                   std::optional<uint32_t> sleepMs = 100) {
        return WriteTrack(wld, name, frames, sleepMs);
    }

    CharacterResult Build(const CharacterOptions& options = {}) const {
        file = std::make_unique<WldFile>();
        loaded = file->Load(wld.Build());
        return BuildCharacters(*file, NoTextures(), options);
    }

    WldBuilder wld;
    uint32_t material = 0;
    uint32_t palette = 0;
    mutable std::unique_ptr<WldFile> file;
    mutable bool loaded = false;
};

// A mesh of one triangle per three vertices given, at the centre (0, 0, 0) with divisor 1,
// normals along +x, and every triangle of the palette's material 0. `runs` are its bone runs
// {count, bone}.
inline MeshFields BoneMesh(const std::string& name, WldBuilder& wld,
                           const std::vector<std::array<int16_t, 3>>& vertices,
                           const std::vector<std::array<uint16_t, 2>>& runs) {
    MeshFields mesh;
    mesh.name = wld.String(name);
    mesh.vertices = vertices;
    for (size_t v = 0; v < vertices.size(); ++v) {
        mesh.list3.insert(mesh.list3.end(), {127, 0, 0});
    }
    for (uint16_t v = 0; size_t{v} + 2 < vertices.size(); v += 3) {
        mesh.triangles.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
    }
    AddRun(mesh.list7, static_cast<uint16_t>(mesh.triangles.size()), 0);
    for (const auto& [count, bone] : runs) {
        AddRun(mesh.list6, count, bone);
    }
    return mesh;
}

// A frame turned by a quarter about +z (w = z = cos 45 degrees, 11585 / 16384), with a
// translation in 1/256.
inline ShortFrame QuarterTurnZ(std::array<int16_t, 3> translation = {}) {
    return {{11585, 0, 0, 11585}, translation, 256};
}
inline ShortFrame Moved(std::array<int16_t, 3> translation, int16_t scale = 256) {
    return {{16384, 0, 0, 0}, translation, scale};
}

}  // namespace veldmark::test
