#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/build_model.h"
#include "tests/test_support.h"
#include "tools/geometry_bodies.h"

namespace veldmark::test {

// A zone of meshes with materials, written by hand: a palette of the materials the test adds,
// and one region for each mesh.
class ModelFixture {
public:
    // A material with its chain (see WriteMaterial); returns its palette index.
    uint16_t Material(const std::string& name, uint32_t renderBits,
                      const std::vector<std::string>& files = {},
                      std::optional<uint32_t> delay = {}) {
        materials.push_back(
            static_cast<int32_t>(WriteMaterial(wld, name, renderBits, files, delay)));
        return static_cast<uint16_t>(materials.size() - 1);
    }
    // Writes the palette of the materials added so far; meshes added after it name it.
    uint32_t Palette() {
        palette = wld.Fragment(0x31, PaletteBody(wld.String("ZONE_MP"), materials));
        return palette;
    }
    // A mesh and the region that places it; the mesh names the palette unless it names
    // another FRAGMENT1 itself.
    uint32_t Mesh(MeshFields mesh) {
        if (mesh.fragment1 == 0) {
            mesh.fragment1 = static_cast<int32_t>(palette);
        }
        const uint32_t number = wld.Fragment(0x36, MeshBody(mesh));
        RegionFields region;
        region.mesh = static_cast<int32_t>(number);
        wld.Fragment(0x22, RegionBody(region));
        return number;
    }

    ModelResult Build(const ModelOptions& options = {},
                      const TextureSource& textures = NoTextures()) const {
        file = std::make_unique<WldFile>();
        loaded = file->Load(wld.Build());
        return BuildZoneModel(*file, textures, options);
    }

    WldBuilder wld;
    std::vector<int32_t> materials;
    uint32_t palette = 0;
    mutable std::unique_ptr<WldFile> file;
    mutable bool loaded = false;
};

// A square of two triangles on z = 0, its corners (0,0), (s,0), (s,s), (0,s) with texture
// coordinates from the corner, normals up, and both triangles in one run of `material`.
inline MeshFields Square(int16_t side, uint16_t material) {
    MeshFields mesh;
    mesh.vertices = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
    // Stored against the normals, as real files have them: clockwise seen from above.
    mesh.triangles = {{0, 2, 1}, {0, 3, 2}};
    for (const auto& v : mesh.vertices) {
        for (int16_t c : {v[0], v[1]}) {
            const auto raw = static_cast<uint16_t>(c * 64);
            mesh.list2.push_back(static_cast<uint8_t>(raw));
            mesh.list2.push_back(static_cast<uint8_t>(raw >> 8));
        }
        mesh.list3.insert(mesh.list3.end(), {0, 0, 127});
    }
    AddRun(mesh.list7, 2, material);
    AddRun(mesh.list8, 4, material);
    return mesh;
}

}  // namespace veldmark::test

namespace veldmark::test {

// A model made by hand for the writers: a material of each way of drawing, textures of 2 x 2
// pixels, and four meshes:
//   GROUND (region 1): a square of GRASS, and one WALL triangle over it;
//   TREE (region 2): one passable triangle of LEAVES;
//   HIDDEN (region 3): WALL only;
//   FX (region 5): a triangle each of GLOW, SKY and WATER, with vertex colours.
inline ZoneModel SmallModel() {
    ZoneModel model;
    auto texture = [&model](const char* file, bool keyed, uint8_t shade) {
        RgbaImage image{2, 2, std::vector<uint8_t>(16, shade), {}, {}};
        model.textures.push_back({file, keyed, image});
        return static_cast<uint32_t>(model.textures.size() - 1);
    };
    const uint32_t grass = texture("GRASS.BMP", false, 100);
    const uint32_t leaves = texture("LEAVES.BMP", true, 150);
    const uint32_t water1 = texture("WATER1.BMP", false, 200);
    const uint32_t water2 = texture("WATER2.BMP", false, 210);
    model.materials = {
        {"GRASS_MDF", 0x80000001, RenderMethod::kOpaque, 1.0f, {grass}, 0, {"GRASS.BMP"}},
        {"LEAVES_MDF", 0x80000013, RenderMethod::kMasked, 1.0f, {leaves}, 0, {"LEAVES.BMP"}},
        {"WATER_MDF",
         0x80000005,
         RenderMethod::kTransparent,
         0.5f,
         {water1, water2},
         500,
         {"WATER1.BMP", "WATER2.BMP"}},
        {"WALL_MDF", 0, RenderMethod::kInvisible, 1.0f, {}, 0, {}},
        {"GLOW_MDF", 0x8000000B, RenderMethod::kAdditive, 1.0f, {}, 0, {}},
        {"SKY_MDF", 0x8000000D, RenderMethod::kSky, 1.0f, {}, 0, {}},
    };
    auto mesh = [&model](const char* name, uint32_t region, std::vector<Vec3> positions) {
        Mesh built;
        built.name = name;
        built.region = region;
        for (size_t i = 0; i < positions.size(); ++i) {
            built.normals.push_back({0, 0, 1});
            built.uvs.push_back({0.5f * static_cast<float>(i), 0.25f * static_cast<float>(i)});
        }
        built.positions = std::move(positions);
        model.meshes.push_back(std::move(built));
        return &model.meshes.back();
    };
    Mesh* ground = mesh("GROUND", 1, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    ground->primitives = {{0, {0, 1, 2, 0, 2, 3}, {0, 0}}, {3, {0, 1, 3}, {0}}};
    Mesh* tree = mesh("TREE", 2, {{1, 1, 2}, {2, 1, 2}, {1, 2, 3}});
    tree->primitives = {{1, {0, 1, 2}, {1}}};
    Mesh* hidden = mesh("HIDDEN", 3, {{0, 0, 9}, {1, 0, 9}, {0, 1, 9}});
    hidden->primitives = {{3, {0, 1, 2}, {0}}};
    Mesh* fx = mesh("FX", 5, {{5, 5, 1}, {6, 5, 1}, {5, 6, 1}, {6, 6, 1}});
    fx->colours = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {1, 2, 3, 4}};
    fx->primitives = {{4, {0, 1, 2}, {0}}, {5, {1, 3, 2}, {0}}, {2, {0, 1, 3}, {0}}};
    return model;
}

// An object model of one triangle that points along its own +x, for the writers: WEDGE_ACTORDEF,
// corners (0, 0, 0), (4, 0, 0), (0, 1, 2), a primitive of SmallModel's GRASS_MDF and one of its
// WALL_MDF (never drawn).
inline ObjectModel WedgeModel() {
    ObjectModel wedge;
    wedge.name = "WEDGE_ACTORDEF";
    wedge.fragment = 7;
    Mesh mesh;
    mesh.name = "WEDGE_DMSPRITEDEF";
    mesh.positions = {{0, 0, 0}, {4, 0, 0}, {0, 1, 2}};
    mesh.normals = {{1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
    mesh.uvs = {{0, 0}, {1, 0}, {0, 1}};
    mesh.primitives = {{0, {0, 1, 2}, {0}}, {3, {0, 2, 1}, {0}}};
    wedge.meshes.push_back(mesh);
    return wedge;
}

}  // namespace veldmark::test
