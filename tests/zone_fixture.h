#pragma once

#include <memory>
#include <vector>

#include "scene/scene.h"
#include "tests/test_support.h"
#include "tools/geometry_bodies.h"

namespace veldmark::test {

// A zone written by hand: meshes, regions and BSP trees in the order the test adds them.
class ZoneFixture {
public:
    // A mesh of the given raw vertices and triangles; returns its fragment number.
    uint32_t Mesh(std::vector<std::array<int16_t, 3>> vertices,
                  std::vector<std::array<uint16_t, 3>> triangles,
                  std::array<float, 3> centre = {0, 0, 0}, uint16_t scaleShift = 0) {
        MeshFields mesh;
        mesh.centre = centre;
        mesh.scaleShift = scaleShift;
        mesh.vertices = std::move(vertices);
        mesh.triangles = std::move(triangles);
        return wld.Fragment(0x36, MeshBody(mesh));
    }
    // A mesh of one triangle whose corners are (base, 0, 0), (0, base, 0) and (0, 0, base).
    uint32_t Triangle(int16_t base) {
        return Mesh({{base, 0, 0}, {0, base, 0}, {0, 0, base}}, {{0, 1, 2}});
    }

    // A region that names `mesh` (a fragment number, or a string reference), or no mesh.
    uint32_t Region(std::optional<int32_t> mesh) {
        RegionFields region;
        region.mesh = mesh;
        return wld.Fragment(0x22, RegionBody(region));
    }
    uint32_t Tree(const std::vector<BspNode>& nodes) {
        return wld.Fragment(0x21, BspTreeBody(0, nodes));
    }

    // Loads what was written and builds the tree.
    std::unique_ptr<Scene> Build(const BuildOptions& options = {}) const {
        auto scene = std::make_unique<Scene>();
        loaded = scene->loadedFile.Load(wld.Build());
        scene->BuildTree(options);
        return scene;
    }

    WldBuilder wld;
    mutable bool loaded = false;
};

inline BspNode Leaf(uint32_t region) {
    return BspNode{0, 0, 0, 0, region, 0, 0};
}
inline BspNode Inner(uint32_t front, uint32_t back, float nx = 0, float ny = 0, float nz = 0,
                     float distance = 0) {
    return BspNode{nx, ny, nz, distance, 0, front, back};
}

}  // namespace veldmark::test
