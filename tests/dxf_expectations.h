// What a drawing of a zone model should hold, and a zone model with objects placed by hand, for
// the tests of the DXF writer and its readers.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/zone_model.h"

namespace veldmark::test {

// The faces that each layer should have for `meshes` of the model: their finite triangles of
// each material, passable or not, the invisible ones all together, those of a material the
// model does not hold on layer 0. The names are the materials' as they are, which holds for
// files whose names need no change for DXF.
inline std::map<std::string, uint64_t> FacesByLayer(const ZoneModel& model,
                                                    const std::vector<Mesh>& meshes) {
    std::map<std::string, uint64_t> counts;
    auto finite = [](const Vec3& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    for (const Mesh& mesh : meshes) {
        for (const Primitive& primitive : mesh.primitives) {
            const Material* material = primitive.material < model.materials.size()
                                           ? &model.materials[primitive.material]
                                           : nullptr;
            for (size_t t = 0; t < primitive.passable.size(); ++t) {
                const uint32_t* corners = &primitive.indices[3 * t];
                if (!finite(mesh.positions[corners[0]]) || !finite(mesh.positions[corners[1]]) ||
                    !finite(mesh.positions[corners[2]])) {
                    continue;
                }
                ++counts[material == nullptr          ? "0"
                         : !material->visible()       ? "INVISIBLE"
                         : primitive.passable[t] != 0 ? material->name + "_PASSABLE"
                                                      : material->name];
            }
        }
    }
    return counts;
}

// The zone's faces on each layer.
inline std::map<std::string, uint64_t> FacesByLayer(const ZoneModel& model) {
    return FacesByLayer(model, model.meshes);
}

// A material of the given name and method, with a picture of one colour when `colour` is set.
inline Material MaterialOf(ZoneModel& model, std::string name, RenderMethod method,
                           std::optional<std::array<uint8_t, 4>> colour = std::nullopt) {
    Material material;
    material.name = std::move(name);
    material.method = method;
    if (colour) {
        RgbaImage image{2, 1, {}, {}, {}};
        for (int pixel = 0; pixel < 2; ++pixel) {
            image.rgba.insert(image.rgba.end(), colour->begin(), colour->end());
        }
        image.rgba[7] = 0;  // a transparent pixel, which the mean leaves out
        image.rgba[4] = 0;
        material.frames.push_back(static_cast<uint32_t>(model.textures.size()));
        model.textures.push_back({"X.BMP", false, std::move(image)});
    }
    return material;
}

inline Placement PlacementOf(Vec3 position, float heading, float pitch = 0, float roll = 0,
                             float scale = 1) {
    Placement placement;
    placement.position = position;
    placement.heading = heading;
    placement.pitch = pitch;
    placement.roll = roll;
    placement.scale = scale;
    return placement;
}

// Puts objects in a zone model by hand, their materials after the zone's as the zone model
// puts an object model's:
//   PINE_ACTORDEF: a triangle of bark, two passable ones of needles and an invisible one;
//   pine_actordef: a triangle of bark (its block's name is taken, ignoring case);
//   UNUSED_ACTORDEF: placed nowhere, no block;
//   ODD/NAME_ACTORDEF: a triangle of a material the model does not hold, one that is not finite.
// The placements: upright, tilted both ways of the Arbitrary Axis Algorithm, mirrored, of scale
// 0 and 10^30, at no finite position, of a model that is not there, turned 10^8 degrees.
inline void PlaceObjects(ZoneModel& model) {
    const auto bark = static_cast<uint32_t>(model.materials.size());
    model.materials.push_back(MaterialOf(model, "BARK_MDF", RenderMethod::kOpaque,
                                         std::array<uint8_t, 4>{120, 80, 40, 255}));
    model.materials.push_back(MaterialOf(model, "NEEDLES_MDF", RenderMethod::kMasked,
                                         std::array<uint8_t, 4>{20, 90, 30, 255}));
    model.materials.push_back(MaterialOf(model, "BOUND_MDF", RenderMethod::kInvisible));
    const uint32_t needles = bark + 1, bound = bark + 2;
    auto add = [&](std::string name, std::vector<Vec3> positions,
                   std::vector<Primitive> primitives) {
        ObjectModel object;
        object.name = std::move(name);
        Mesh mesh;
        mesh.positions = std::move(positions);
        mesh.primitives = std::move(primitives);
        object.meshes.push_back(std::move(mesh));
        model.objectModels.push_back(std::move(object));
    };
    add("PINE_ACTORDEF", {{0, 0, 0}, {4, 0, 0}, {0, 1, 2}, {1, 1, 8}},
        {{bark, {0, 1, 2}, {0}}, {needles, {1, 3, 2, 0, 3, 1}, {1, 1}}, {bound, {0, 2, 3}, {0}}});
    add("pine_actordef", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{bark, {0, 1, 2}, {0}}});
    add("UNUSED_ACTORDEF", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{bark, {0, 1, 2}, {0}}});
    add("ODD/NAME_ACTORDEF", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {NAN, 0, 0}},
        {{999, {0, 1, 2}, {0}}, {bark, {0, 3, 2}, {0}}});
    const Placement placements[] = {
        PlacementOf({1, 2, 3}, 90, 0, 0, 1.5f),
        PlacementOf({5, -3, 2}, 40, 30, 20, 0.8f),
        PlacementOf({-7, 4, 1}, 123.75f, 0.703125f),
        PlacementOf({3, 3, 3}, 200, 0, 0, -2),
        PlacementOf({3, 3, 3}, 0, 0, 0, 0),
        PlacementOf({0, 0, 0}, 60, 0, 0, 1e30f),
        PlacementOf({2, 2, 2}, -30),
        PlacementOf({0, 0, 5}, 0),
        PlacementOf({NAN, 0, 0}, 0),
        PlacementOf({1, 1, 1}, 0),
        PlacementOf({1, 1, 1}, 1e8f),
    };
    const uint32_t models[] = {0, 0, 0, 0, 0, 0, 1, 3, 0, 99, 0};
    for (size_t p = 0; p < std::size(placements); ++p) {
        Placement placement = placements[p];
        placement.model = models[p];
        placement.fragment = static_cast<uint32_t>(100 + p);
        model.placements.push_back(placement);
    }
}

// The placements of PlaceObjects that a drawing has an insert for, in order.
inline constexpr uint32_t kPlacementsDrawn[] = {0, 1, 2, 3, 5, 6, 7, 10};

}  // namespace veldmark::test
