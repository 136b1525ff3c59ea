#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "model/build_model.h"
#include "tests/model_fixture.h"
#include "tools/bitmap_writer.h"
#include "tools/geometry_bodies.h"
#include "tools/object_bodies.h"

namespace veldmark::test {

// A source that has a bitmap of 2 x 2 pixels of every name.
inline TextureSource AnyBitmap() {
    return [](std::string_view) -> std::optional<std::vector<uint8_t>> {
        BmpFields bitmap;
        bitmap.width = bitmap.height = 2;
        bitmap.palette = {{0, 0, 0}, {90, 90, 90}};
        bitmap.pixels = {1, 1, 1, 1};
        return WriteBmp8(bitmap);
    };
}

// A zone's companions written by hand: a file of object models (each a mesh with a palette of
// its own), a file of placements and a file of lights, and a zone of one square to put them in.
class ObjectsFixture {
public:
    ObjectsFixture() {
        zone.Material("GROUND", 0x80000001, {"GROUND.BMP"});
        zone.Palette();
        zone.Mesh(Square(8, 0));
    }

    // A model NAME_ACTORDEF of `mesh`, whose one material NAME_MDF shows `files` (NAME.BMP
    // unless given); returns the model's fragment number.
    uint32_t Model(const std::string& name, MeshFields mesh, std::vector<std::string> files = {},
                   uint32_t renderBits = 0x80000001) {
        if (files.empty()) {
            files = {name + ".BMP"};
        }
        const auto material = static_cast<int32_t>(WriteMaterial(models, name, renderBits, files));
        const uint32_t palette =
            models.Fragment(0x31, PaletteBody(models.String(name + "_MP"), {material}));
        mesh.name = models.String(name + "_DMSPRITEDEF");
        mesh.fragment1 = static_cast<int32_t>(palette);
        const uint32_t number = models.Fragment(0x36, MeshBody(mesh));
        const uint32_t use = models.Fragment(0x2D, UseBody(static_cast<int32_t>(number)));
        return models.Fragment(
            0x14, ModelBody(models.String(name + "_ACTORDEF"), static_cast<int32_t>(use)));
    }

    // A placement of NAME_ACTORDEF; returns its fragment number.
    uint32_t Place(const std::string& model, std::array<float, 3> position,
                   std::array<float, 3> rotation = {}, float scale = 1) {
        PlacementFields fields;
        fields.model = placements.String(model + "_ACTORDEF");
        fields.position = position;
        fields.rotation = rotation;
        fields.boundingScale = fields.scale = scale;
        return placements.Fragment(0x15, PlacementBody(fields));
    }

    // A light with a source of its own; returns the light's fragment number.
    uint32_t Light(std::array<float, 3> position, float radius,
                   std::array<float, 3> colour = {1, 1, 1}, float level = 1) {
        LightSourceFields source;
        source.name = lights.String(Format("L%u_LDEF", lights.fragmentCount() / 3));
        source.levels = {level};
        source.colours = {colour};
        const auto number = static_cast<int32_t>(lights.Fragment(0x1B, LightSourceBody(source)));
        const auto use = static_cast<int32_t>(lights.Fragment(0x1C, LightUseBody(number)));
        return lights.Fragment(0x28, PointLightBody(use, position, radius));
    }

    // Loads every file and builds the zone with its companions.
    ModelResult Build(const ModelOptions& options = {},
                      const TextureSource& modelTextures = AnyBitmap(),
                      const TextureSource& zoneTextures = AnyBitmap()) {
        Load();
        ZoneObjects objects{{placementsFile.get(), "objects.wld"},
                            {modelsFile.get(), "models.wld"},
                            modelTextures,
                            {lightsFile.get(), "lights.wld"}};
        return BuildZoneModel(*zone.file, zoneTextures, objects, options);
    }

    void Load() {
        zone.Build();
        for (auto [builder, file] :
             {std::pair{&models, &modelsFile}, std::pair{&placements, &placementsFile},
              std::pair{&lights, &lightsFile}}) {
            *file = std::make_unique<WldFile>();
            EXPECT_TRUE((*file)->Load(builder->Build())) << (*file)->report().Describe();
        }
    }

    ModelFixture zone;
    WldBuilder models;
    WldBuilder placements;
    WldBuilder lights;
    std::unique_ptr<WldFile> modelsFile;
    std::unique_ptr<WldFile> placementsFile;
    std::unique_ptr<WldFile> lightsFile;
};

// A mesh of one triangle that points along its own +x: (0, 0, 0), (4, 0, 0), (0, 1, 0), about
// `centre`, normals up and one material run.
inline MeshFields Wedge(std::array<float, 3> centre = {}) {
    MeshFields mesh;
    mesh.centre = centre;
    mesh.vertices = {{0, 0, 0}, {4, 0, 0}, {0, 1, 0}};
    mesh.triangles = {{0, 2, 1}};
    mesh.list3 = {0, 0, 127, 0, 0, 127, 0, 0, 127};
    AddRun(mesh.list7, 1, 0);
    AddRun(mesh.list8, 3, 0);
    return mesh;
}

}  // namespace veldmark::test
