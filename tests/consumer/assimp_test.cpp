// assimp, the importer behind many modelling programs, reads what the writers make.
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "gltf/gltf_writer.h"
#include "tests/consumer/consumer_support.h"
#include "wavefront/obj_writer.h"

namespace veldmark {
namespace {

struct Counts {
    uint64_t triangles = 0;
    uint32_t materials = 0;  // those the file has, not the importer's default one
    uint32_t textured = 0;   // materials with a diffuse texture
    uint32_t embedded = 0;   // pictures inside the file that a material shows
};

std::optional<Counts> Import(const std::filesystem::path& file, std::string& error) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.string(), 0);
    if (scene == nullptr) {
        error = importer.GetErrorString();
        return std::nullopt;
    }
    Counts counts;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        for (unsigned f = 0; f < scene->mMeshes[i]->mNumFaces; ++f) {
            counts.triangles += scene->mMeshes[i]->mFaces[f].mNumIndices == 3;
        }
    }
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const aiMaterial& material = *scene->mMaterials[i];
        // glTF's default material comes without a name, OBJ's as DefaultMaterial.
        const aiString name = material.GetName();
        if (name.length != 0 && name != aiString(AI_DEFAULT_MATERIAL_NAME)) {
            ++counts.materials;
        }
        counts.textured += material.GetTextureCount(aiTextureType_DIFFUSE) > 0;
    }
    counts.embedded = scene->mNumTextures;
    return counts;
}

// What the writers wrote, as assimp reads it back.
void ExpectImported(const ModelResult& result, uint64_t triangles, uint32_t materials,
                    uint32_t textured) {
    const TextureFiles files = EncodeTextures(result.model);
    test::TempDir folder;
    ASSERT_TRUE(WriteGltf(result.model, files, folder / "zone.glb", {}).ok());
    ASSERT_TRUE(WriteObj(result.model, files, folder / "zone.obj", {}).ok());
    std::string error;
    const auto glb = Import(folder / "zone.glb", error);
    ASSERT_TRUE(glb) << error;
    EXPECT_EQ(glb->triangles, triangles);
    EXPECT_EQ(glb->materials, materials);
    EXPECT_EQ(glb->textured, textured);
    EXPECT_EQ(glb->embedded, textured);
    const auto obj = Import(folder / "zone.obj", error);
    ASSERT_TRUE(obj) << error;
    EXPECT_EQ(obj->triangles, triangles);
    EXPECT_EQ(obj->materials, materials);
    EXPECT_EQ(obj->textured, textured);
}

TEST(AssimpTest, SampleZone) {
    const ModelResult sample = test::SampleModel();
    ASSERT_TRUE(sample.report.skipped.empty()) << sample.report.Problems().front();
    // Six materials drawn, each with a texture.
    ExpectImported(sample, sample.report.visibleTriangles, 7, 7);
}

TEST(AssimpTest, RealZone) {
    const auto zone = test::RealZoneModel();
    if (!zone) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    ExpectImported(*zone, 73551, 32, zone->report.texturedMaterials);
}

// The nodes of the one named `name` below the root of the scene, or none.
const aiNode* Child(const aiNode* node, const char* name, int depth = 2) {
    if (node == nullptr || depth < 0) {
        return nullptr;
    }
    if (node->mName == aiString(name)) {
        return node;
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
        if (const aiNode* found = Child(node->mChildren[i], name, depth - 1)) {
            return found;
        }
    }
    return nullptr;
}

TEST(AssimpTest, RealZoneWithObjectsAndLights) {
    const auto zone = test::RealZoneWithObjects();
    if (!zone) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    const TextureFiles files = EncodeTextures(zone->model);
    test::TempDir folder;
    const Result<GltfReport, OutputError> glb =
        WriteGltf(zone->model, files, folder / "zone.glb", {});
    const Result<ObjReport, OutputError> obj =
        WriteObj(zone->model, files, folder / "zone.obj", {});
    ASSERT_TRUE(glb.ok());
    ASSERT_TRUE(obj.ok());

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile((folder / "zone.glb").string(), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    // Each model's mesh once, however often it is placed.
    uint64_t triangles = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        triangles += scene->mMeshes[i]->mNumFaces;
    }
    EXPECT_EQ(triangles, glb.value().triangles);
    EXPECT_EQ(scene->mNumLights, 140u);
    const aiNode* objects = Child(scene->mRootNode, "objects");
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->mNumChildren, 2799u);  // 30 are parked below the zone
    const aiNode* lights = Child(scene->mRootNode, "lights");
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->mNumChildren, 140u);

    // The OBJ has every placement's triangles where it stands.
    std::string error;
    const auto read = Import(folder / "zone.obj", error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->triangles, obj.value().triangles);
    EXPECT_EQ(obj.value().placements, 2799u);
}

}  // namespace
}  // namespace veldmark
