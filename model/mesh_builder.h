#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/build_model.h"
#include "model/materials.h"

namespace veldmark {

class Data36;
class WldFile;

// Makes model meshes of a file's mesh fragments (0x36): positions, texture coordinates,
// normals, colours and triangles by material, the materials taken from `materials`. Region
// meshes and the meshes of object models are built alike; what a mesh gets wrong is reported
// with its place in `file`, and counted in the report's totals.
class MeshBuilder {
public:
    // Messages begin with `origin` ("zone_obj.wld: "), then the place in the file.
    MeshBuilder(const WldFile& file, const ModelOptions& options, MaterialTable& materials,
                ModelReport& report, std::string origin = {})
        : file_(file),
          options_(options),
          materials_(materials),
          report_(report),
          origin_(std::move(origin)) {}

    // What Build takes of the material table, which grows as meshes name its materials: the
    // mesh's palette (null, with a warning, when it has none) and the material of the polygons
    // whose material cannot be told. Found on one thread, in the order of the meshes.
    struct Materials {
        const std::vector<int32_t>* palette = nullptr;
        uint32_t fallback = 0;  // made only for a mesh that needs it
    };
    Materials MaterialsOf(const Data36& data);

    // False, with a warning, for a mesh whose centre is no finite point: it is left out.
    bool CentreIsFinite(const Data36& data);
    Mesh Build(const Data36& data, uint32_t region) {
        return Build(data, region, MaterialsOf(data));
    }
    // The same with the mesh's materials found before. It only reads the material table: builds
    // of meshes whose materials were found may run on several threads, each with a MeshBuilder
    // (and a report) of its own.
    Mesh Build(const Data36& data, uint32_t region, const Materials& materials);

private:
    template <typename Describe>
    void Skip(ModelSkipKind kind, Describe&& describe, uint64_t count = 1) {
        report_.skipped.Add(kind, count, std::forward<Describe>(describe));
    }

    std::string Where(const Data36& data) const;
    void ReadUvs(const Data36& data, Mesh& mesh);
    bool ReadNormals(const Data36& data, Mesh& mesh);
    void ReadColours(const Data36& data, Mesh& mesh);
    void WrongLength(ModelSkipKind kind, const Data36& data, const char* what, size_t has,
                     size_t vertices);
    const std::vector<int32_t>* PaletteOf(const Data36& data);
    void ReadTriangles(const Data36& data, const Materials& materials, Mesh& mesh);
    void FillNormals(Mesh& mesh, bool storedNormals);

    const WldFile& file_;
    const ModelOptions& options_;
    MaterialTable& materials_;
    ModelReport& report_;
    std::string origin_;
    std::vector<uint32_t> missingNormals_;  // zero normals of the mesh being built
};

}  // namespace veldmark
