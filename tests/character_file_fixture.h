#pragma once

#include <string>
#include <vector>

#include "tests/zone_fixture.h"
#include "tools/character_bodies.h"
#include "tools/geometry_bodies.h"
#include "tools/object_bodies.h"
#include "tools/wld_builder.h"

namespace veldmark::test {

// A character file written by hand: models of two bones, ROOT and TIP (TIP 2 along x from
// ROOT), and a mesh of two triangles, one on each bone, textured with CODE.BMP. `animated`
// models have a walk L01 of two frames (TIP turning a quarter about z) and a one-frame idle
// O01; the others have none of their own.
struct CharacterFileFixture {
    void Model(const std::string& code, bool animated) {
        const uint32_t material = WriteMaterial(wld, code + "_MDF", 0x80000001, {code + ".BMP"});
        const uint32_t palette = wld.Fragment(
            0x31, PaletteBody(wld.String(code + "_MP"), {static_cast<int32_t>(material)}));
        MeshFields mesh;
        mesh.name = wld.String(code + "_DMSPRITEDEF");
        mesh.fragment1 = static_cast<int32_t>(palette);
        mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
        mesh.triangles = {{0, 1, 2}, {3, 4, 5}};
        AddRun(mesh.list6, 3, 0);
        AddRun(mesh.list6, 3, 1);
        AddRun(mesh.list7, 2, 0);
        const uint32_t meshNumber = wld.Fragment(0x36, MeshBody(mesh));
        const uint32_t use = wld.Fragment(0x2D, UseBody(static_cast<int32_t>(meshNumber)));
        const uint32_t root = WriteTrack(wld, code + "ROOT_TRACK", {ShortFrame{}});
        ShortFrame along;
        along.translation = {512, 0, 0};
        const uint32_t tip = WriteTrack(wld, code + "TIP_TRACK", {along});
        SkeletonFields skeleton;
        skeleton.name = wld.String(code + "_HS_DEF");
        skeleton.bones = {{wld.String(code + "ROOT_DAG"), 0, static_cast<int32_t>(root), 0, {1}},
                          {wld.String(code + "TIP_DAG"), 0, static_cast<int32_t>(tip), 0, {}}};
        skeleton.skins = {static_cast<int32_t>(use)};
        const uint32_t skeletonNumber = wld.Fragment(0x10, SkeletonBody(skeleton));
        const uint32_t sprite = wld.Fragment(0x11, UseBody(static_cast<int32_t>(skeletonNumber)));
        wld.Fragment(0x14, ModelBody(wld.String(code + "_ACTORDEF"), static_cast<int32_t>(sprite)));
        if (animated) {
            ShortFrame turned = along;
            turned.rotation = {11585, 0, 0, 11585};
            WriteTrack(wld, "L01" + code + "ROOT_TRACK", {ShortFrame{}, ShortFrame{}}, 100);
            WriteTrack(wld, "L01" + code + "TIP_TRACK", {along, turned}, 100);
            WriteTrack(wld, "O01" + code + "TIP_TRACK", {along});
        }
    }

    // A model made of a mesh alone (0x14 -> 0x2D -> 0x36): one triangle.
    void Static(const std::string& code) {
        const uint32_t material = WriteMaterial(wld, code + "_MDF", 0x80000001, {code + ".BMP"});
        MeshFields mesh;
        mesh.name = wld.String(code + "_DMSPRITEDEF");
        mesh.fragment1 = static_cast<int32_t>(wld.Fragment(
            0x31, PaletteBody(wld.String(code + "_MP"), {static_cast<int32_t>(material)})));
        mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh.triangles = {{0, 1, 2}};
        AddRun(mesh.list7, 1, 0);
        const uint32_t use =
            wld.Fragment(0x2D, UseBody(static_cast<int32_t>(wld.Fragment(0x36, MeshBody(mesh)))));
        wld.Fragment(0x14, ModelBody(wld.String(code + "_ACTORDEF"), static_cast<int32_t>(use)));
    }

    std::vector<uint8_t> Build() const { return wld.Build(); }

    WldBuilder wld;
};

// A zone WLD whose BSP tree leads to one triangle, and a character ARM made of a skeleton.
inline std::vector<uint8_t> ZoneWithSkeletons() {
    CharacterFileFixture both;
    both.Model("ARM", true);
    const uint32_t material = WriteMaterial(both.wld, "GROUND_MDF", 0x80000001, {"ARM.BMP"});
    MeshFields mesh;
    mesh.fragment1 = static_cast<int32_t>(both.wld.Fragment(
        0x31, PaletteBody(both.wld.String("ZONE_MP"), {static_cast<int32_t>(material)})));
    AddRun(mesh.list7, 1, 0);
    mesh.vertices = {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}};
    mesh.triangles = {{0, 1, 2}};
    RegionFields region;
    region.mesh = static_cast<int32_t>(both.wld.Fragment(0x36, MeshBody(mesh)));
    both.wld.Fragment(0x22, RegionBody(region));
    both.wld.Fragment(0x21, BspTreeBody(0, {Leaf(1)}));
    return both.Build();
}

}  // namespace veldmark::test
