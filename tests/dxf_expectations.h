// What a drawing of a zone model should hold, for the tests of the DXF writer and its readers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "model/zone_model.h"

namespace veldmark::test {

// The faces that each layer of the drawing should have: the model's triangles of each
// material, passable or not, and the invisible ones all together. The names are the materials'
// as they are, which holds for files whose names need no change for DXF.
inline std::map<std::string, uint64_t> FacesByLayer(const ZoneModel& model) {
    std::map<std::string, uint64_t> counts;
    for (const Mesh& mesh : model.meshes) {
        for (const Primitive& primitive : mesh.primitives) {
            const Material& material = model.materials[primitive.material];
            for (const uint8_t passable : primitive.passable) {
                ++counts[!material.visible() ? "INVISIBLE"
                         : passable != 0     ? material.name + "_PASSABLE"
                                             : material.name];
            }
        }
    }
    return counts;
}

}  // namespace veldmark::test
