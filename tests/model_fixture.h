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
    uint32_t Mesh(MeshBodySpec mesh) {
        if (mesh.fragment1 == 0) {
            mesh.fragment1 = static_cast<int32_t>(palette);
        }
        const uint32_t number = wld.Fragment(0x36, MeshBody(mesh));
        RegionBodySpec region;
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
inline MeshBodySpec Square(int16_t side, uint16_t material) {
    MeshBodySpec mesh;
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
